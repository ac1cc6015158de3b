#pragma once
// Byte buffers: every message, query, reply and record data is one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar {

using TBytes = std::vector<std::uint8_t>;

// Lower-case hex of the bytes, no separators ("c0a80001").
std::string ToHex(const TBytes& bytes);

// Parses hex digits, ignoring blanks between them ("C0 A8 00 01"); throws
// EConvertError on any other character or an odd digit count.
TBytes FromHex(std::string_view text);

}  // namespace quenvar
