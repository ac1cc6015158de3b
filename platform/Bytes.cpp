/*
 * Turns bytes into hex text and back, the parser holding the first digit of each pair until the
 * second completes the byte.
 */
#include "Bytes.h"

#include <cctype>

#include "Exceptions.h"

namespace quenvar {

std::string ToHex(std::span<const std::uint8_t> bytes, THexCase letters) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) AppendHexByte(text, byte, letters);
    return text;
}

TBytes FromHex(std::string_view text) {
    TBytes bytes;
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int value;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        else throw EConvertError(std::string("'") + c + "' is not a hex digit");
        // high is -1 while no digit is pending: for "C0" it holds 12, then 12 * 16 + 0 gives 192.
        // A blank leaves it alone, so one may even split a pair.
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) throw EConvertError("odd number of hex digits");
    return bytes;
}

}  // namespace quenvar
