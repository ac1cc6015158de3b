#pragma once
// Byte buffers: every message, query, reply and record data is one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar {

using TBytes = std::vector<std::uint8_t>;

// Which letters hex digits take: dig writes most fields in lower case, some
// (DS digests, TLSA data, salts) in upper case.
enum class THexCase { Lower, Upper };

// The hex digit of a value's low four bits. Every hex text is written with
// this one table.
constexpr char HexDigit(unsigned value, THexCase letters = THexCase::Lower) {
    constexpr char Digits[] = "0123456789abcdef0123456789ABCDEF";
    return Digits[(value & 0xF) | (letters == THexCase::Upper ? 0x10 : 0)];
}

// Appends a byte's two hex digits, the high four bits first.
inline void AppendHexByte(std::string& out, std::uint8_t byte, THexCase letters = THexCase::Lower) {
    out += HexDigit(byte >> 4, letters);
    out += HexDigit(byte, letters);
}

// Hex of the bytes, no separators ("c0a80001", "C0A80001").
std::string ToHex(std::span<const std::uint8_t> bytes, THexCase letters = THexCase::Lower);

// Parses hex digits, ignoring blanks between them ("C0 A8 00 01"); throws
// EConvertError on any other character or an odd digit count.
TBytes FromHex(std::string_view text);

}  // namespace quenvar
