#include "Base32Hex.h"

namespace quenvar {

namespace {

constexpr char Alphabet[] = "0123456789abcdefghijklmnopqrstuv";

// The value of one character, or -1.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'v') return c - 'a' + 10;
    if (c >= 'A' && c <= 'V') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Base32HexEncode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const std::uint8_t byte : bytes) {
        buffer = buffer << 8 | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += Alphabet[buffer >> bits & 0x1F];
        }
    }
    if (bits > 0) text += Alphabet[buffer << (5 - bits) & 0x1F];
    return text;
}

std::optional<TBytes> Base32HexDecode(std::string_view text) {
    TBytes bytes;
    bytes.reserve(text.size() * 5 / 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = DigitValue(c);
        if (value < 0) return std::nullopt;
        buffer = (buffer << 5 | static_cast<std::uint32_t>(value)) & 0xFFF;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    // Unpadded text ends within its last byte's character: at most 4 bits
    // over, all zero; 5 or more bits over is a length no byte count makes.
    if (bits >= 5 || (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return bytes;
}

}  // namespace quenvar
