/*
 * Checks type bit maps and turns them into type codes. Each window is read as its number, a byte
 * count and that many bytes, the highest bit of a byte standing for the lowest code.
 * TypesInBitMaps does not check, so AreValidTypeBitMaps must have accepted the bytes first.
 */
#include "TypeBitMaps.h"

#include "Exceptions.h"
#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::uint8_t MostBitMapBytes = 32;

}  // namespace

bool AreValidTypeBitMaps(std::span<const std::uint8_t> bitMaps) {
    TWireCursor cursor(bitMaps);
    int lastWindow = -1;
    try {
        while (!cursor.AtEnd()) {
            const std::uint8_t window = cursor.Byte();
            const std::uint8_t length = cursor.Byte();
            // The start at -1 lets window 0 come first. Length 0 must be refused here, since
            // back() below needs a byte.
            if (window <= lastWindow || length == 0 || length > MostBitMapBytes) return false;
            // Trailing zero bytes must be left out, so the last one holds a type.
            if (cursor.Bytes(length).back() == 0) return false;
            lastWindow = window;
        }
    } catch (const EIdException&) {
        return false;  // a window that runs past the end
    }
    return true;
}

std::vector<std::uint16_t> TypesInBitMaps(std::span<const std::uint8_t> bitMaps) {
    std::vector<std::uint16_t> types;
    TWireCursor cursor(bitMaps);
    while (!cursor.AtEnd()) {
        const std::uint8_t window = cursor.Byte();
        const std::span<const std::uint8_t> bits = cursor.Bytes(cursor.Byte());
        // In window 1, byte 0 with bit 0x40 gives 256 + 0 + 1 = 257.
        for (std::size_t byte = 0; byte < bits.size(); ++byte)
            for (int bit = 0; bit < 8; ++bit)
                if ((bits[byte] & (0x80 >> bit)) != 0)
                    types.push_back(static_cast<std::uint16_t>(window << 8 | (byte * 8 + static_cast<std::size_t>(bit))));
    }
    return types;
}

}  // namespace quenvar
