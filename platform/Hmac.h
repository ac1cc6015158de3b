#pragma once
// HMAC (RFC 2104) over the SHA family, as TSIG signs with it. The hashing is
// GnuTLS's; this header keeps its names out of the code that uses it.

#include <cstddef>
#include <memory>
#include <span>

#include "Bytes.h"

namespace quenvar {

enum class THmacHash { Sha1, Sha224, Sha256, Sha384, Sha512 };

// The length of the hash's output in bytes (20 for SHA-1, 32 for SHA-256, ...).
std::size_t HmacSize(THmacHash hash);

// One MAC, its data given in as many pieces as come: Add them, then Finish.
class THmac {
public:
    THmac(THmacHash hash, const TBytes& key);
    ~THmac();
    THmac(const THmac&) = delete;
    THmac& operator=(const THmac&) = delete;

    void Add(std::span<const std::uint8_t> data);
    // The MAC of everything added; the object is spent afterwards.
    TBytes Finish();

private:
    struct TState;
    std::unique_ptr<TState> state_;
    std::size_t size_;
};

// Whether a and b hold the same bytes, in a time that depends on their
// lengths alone, so that a forged MAC learns nothing from how long the
// comparison took.
bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace quenvar
