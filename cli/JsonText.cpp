/*
 * Turns a run of bytes, valid UTF-8 or not, into a quoted JSON string. JsonString walks it from
 * front to back and asks Utf8SequenceLength about bytes from 0x80 up. Well-formed sequences are
 * copied, and bytes that belong to none are escaped one by one, so the result is itself valid
 * UTF-8.
 */
#include "JsonText.h"

#include <cstdint>

namespace quenvar::cli {

namespace {

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that starts at position, or 0
// when the byte there does not start one (RFC 3629, table 3-7 of Unicode).
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t position) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[position + i]); };
    const std::size_t available = bytes.size() - position;
    const std::uint8_t lead = at(0);

    std::size_t length;
    std::uint8_t secondMin = 0x80;
    std::uint8_t secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondMin = 0xA0;  // overlong
        if (lead == 0xED) secondMax = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondMin = 0x90;  // overlong
        if (lead == 0xF4) secondMax = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Checked before a further byte is read, so a sequence cut off by the end of the text is
    // refused without reading past it.
    if (available < length) return 0;
    // E0 80 80 fails here, because E0 needs at least A0 next.
    if (at(1) < secondMin || at(1) > secondMax) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!IsContinuation(at(i))) return 0;
    return length;
}

void AppendByteEscape(std::string& out, std::uint8_t byte) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u00";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    std::size_t position = 0;
    while (position < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[position]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++position;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++position;
        } else if (const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(bytes, position) : 0; length > 0) {
            out.append(bytes.substr(position, length));
            position += length;
        } else {
            AppendByteEscape(out, byte);
            ++position;
        }
    }
    out += '"';
    return out;
}

}  // namespace quenvar::cli
