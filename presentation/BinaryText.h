#pragma once
// Binary record data as zone files write it: base32 with the extended hex
// alphabet (RFC 4648, 7). Hex is ToHex (Bytes.h), base64 Base64Encode
// (Base64.h), as everywhere else.

#include <cstdint>
#include <span>
#include <string>

namespace quenvar {

// Base32hex in lower case without padding, as NSEC3 writes hashed names.
std::string Base32HexText(std::span<const std::uint8_t> bytes);

}  // namespace quenvar
