#pragma once
// Binary record data as zone files write it: hex, base64 (RFC 4648, 4) and
// base32 with the extended hex alphabet (RFC 4648, 7).

#include <cstdint>
#include <span>
#include <string>

namespace quenvar {

// Upper-case hex digits, two per byte, as DS digests and TLSA data are written.
std::string UpperHexText(std::span<const std::uint8_t> bytes);

// Base64 with padding, in one piece.
std::string Base64Text(std::span<const std::uint8_t> bytes);

// Base32hex in lower case without padding, as NSEC3 writes hashed names.
std::string Base32HexText(std::span<const std::uint8_t> bytes);

}  // namespace quenvar
