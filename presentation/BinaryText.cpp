/*
 * Turns bytes into hex, base64 or base32hex text, reserving the exact length of the result first;
 * no bytes give an empty text.
 */
#include "BinaryText.h"

#include <algorithm>

namespace quenvar {

std::string UpperHexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0xF];
    }
    return text;
}

std::string Base64Text(std::span<const std::uint8_t> bytes) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    // Each pass packs up to three bytes into 24 bits, missing ones staying zero, and writes count
    // + 1 digits before filling up with '='. The lone byte 0xFF makes 0xFF0000 and so "/w==".
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = std::uint32_t{bytes[at]} << 16;
        if (count > 1) group |= std::uint32_t{bytes[at + 1]} << 8;
        if (count > 2) group |= bytes[at + 2];
        for (std::size_t digit = 0; digit < 4; ++digit)
            text += digit <= count ? Alphabet[group >> (18 - 6 * digit) & 0x3F] : '=';
    }
    return text;
}

std::string Base32HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Alphabet[] = "0123456789abcdefghijklmnopqrstuv";
    std::string text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const std::uint8_t byte : bytes) {
        // Digits already written may shift out at the top: at most 12 low bits are still needed.
        buffer = buffer << 8 | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += Alphabet[buffer >> bits & 0x1F];
        }
    }
    // Left-over bits are filled with zeros on the right: 0xFF writes 'v', then 111 becomes 11100,
    // 's'.
    if (bits > 0) text += Alphabet[buffer << (5 - bits) & 0x1F];
    return text;
}

}  // namespace quenvar
