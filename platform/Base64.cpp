/*
 * Both encoders share one routine and differ only in alphabet and padding, while decoding accepts
 * the standard alphabet alone. Encoding packs three bytes into four 6-bit digits; decoding shifts
 * digits into a bit buffer and takes a byte out whenever eight bits are there. Nothing is kept
 * between calls, and unacceptable text gives nullopt rather than an exception.
 */
#include "Base64.h"

#include <array>
#include <cstdint>

namespace quenvar {

namespace {

constexpr std::string_view StandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view UrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[group >> shift & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 0) return text;
    // One or two bytes remain, and a missing one counts as zero bits: the single byte 0x4D makes
    // the digits 19 and 16, "TQ", then "==" when padded.
    const std::uint32_t group = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    text += alphabet[group >> 18 & 0x3F];
    text += alphabet[group >> 12 & 0x3F];
    if (left == 2) text += alphabet[group >> 6 & 0x3F];
    if (pad) text.append(3 - left, '=');
    return text;
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) { return Encode(bytes, StandardAlphabet, true); }

std::string Base64UrlEncode(std::span<const std::uint8_t> bytes) { return Encode(bytes, UrlAlphabet, false); }

std::optional<TBytes> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // An "=" still among the digits, as in "====" where only two are stripped, is outside the
    // alphabet and fails the lookup below.
    const std::string_view digits = text.substr(0, text.size() - padding);

    TBytes bytes;
    bytes.reserve(digits.size() * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : digits) {
        const std::size_t value = StandardAlphabet.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        // Bits of bytes already taken out shift off the top; at most 6 pending bits still matter
        // here.
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount & 0xFF));
        }
    }
    // The bits that padding leaves over must be zero, so that each byte
    // string has exactly one text.
    if ((bits & ((1u << bitCount) - 1)) != 0) return std::nullopt;
    return bytes;
}

}  // namespace quenvar
