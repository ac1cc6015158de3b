#pragma once
// Base32 with the extended hex alphabet (RFC 4648, 7), as NSEC3 writes hashed
// owner names: its text sorts as the bytes it stands for.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Bytes.h"

namespace quenvar {

// Lower case, without padding.
std::string Base32HexEncode(std::span<const std::uint8_t> bytes);

// The bytes of unpadded text in either case; nothing for a character outside
// the alphabet, a length no byte count gives, or left-over bits that are not zero.
std::optional<TBytes> Base32HexDecode(std::string_view text);

}  // namespace quenvar
