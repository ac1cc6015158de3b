#pragma once
// A TSIG key (RFC 8945): the name and algorithm both sides know it by, and
// its shared secret. The secret is never printed, logged or written out.

#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"

namespace quenvar {

enum class TTsigAlgorithm { HmacSha1, HmacSha224, HmacSha256, HmacSha384, HmacSha512 };

struct TTsigKey {
    std::string Name;  // a domain name, as the server's configuration names the key
    TTsigAlgorithm Algorithm = TTsigAlgorithm::HmacSha256;
    TBytes Secret;

    friend bool operator==(const TTsigKey&, const TTsigKey&) = default;
};

// The algorithm's name on the wire and in key files ("hmac-sha256"), and the
// algorithm for such a name in any case; none for a name not supported.
std::string TsigAlgorithmName(TTsigAlgorithm algorithm);
std::optional<TTsigAlgorithm> TsigAlgorithmFromName(const std::string& name);

// A key written as "[ALG:]NAME:SECRET" (dig's -y), the secret in base64.
// Raises EConvertError saying what is wrong, never quoting the secret.
TTsigKey TsigKeyFromText(const std::string& text);

// The key in a key file: BIND's `key "NAME" { algorithm ALG; secret "B64"; };`
// or Knot's `key:` section (`- id: NAME`, `algorithm: ALG`, `secret: B64`).
// Raises EConvertError for a file that cannot be read or holds no one key,
// never quoting the secret.
TTsigKey TsigKeyFromFile(const std::string& path);

}  // namespace quenvar
