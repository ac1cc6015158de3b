#include "BinaryText.h"

namespace quenvar {

std::string Base32HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Alphabet[] = "0123456789abcdefghijklmnopqrstuv";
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

}  // namespace quenvar
