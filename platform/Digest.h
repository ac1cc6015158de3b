#pragma once
// Plain message digests of the SHA family, as DNSSEC uses them: NSEC3's
// hashed owner names (RFC 5155) and DS records' digests (RFC 4509, 6605).
// The hashing is GnuTLS's, in the crypto module; this header keeps its names
// out of the code that uses it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Bytes.h"

namespace quenvar {

enum class TDigestHash { Sha1, Sha256, Sha384 };

// The length of the hash's output in bytes (20 for SHA-1, 32 for SHA-256, 48 for SHA-384).
std::size_t DigestSize(TDigestHash hash);

// The digest of data. The module is loaded with the first call; purpose
// names what needs it in the error raised when it is missing.
TBytes Digest(TDigestHash hash, std::span<const std::uint8_t> data, const char* purpose = "DNSSEC");

}  // namespace quenvar
