/*
 * Places integers in byte buffers and assembles them from bytes, low byte first.
 */
#include "IdGlobalProtocols.h"

namespace quenvar {

void StoreWordAt(std::uint16_t value, TBytes& buffer, int index) {
    const auto at = static_cast<std::size_t>(index);
    buffer[at] = static_cast<std::uint8_t>(value & 0xFF);
    buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t BytesToInt32(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    // Each byte is widened before its shift, so b3 cannot reach a sign bit.
    return std::uint32_t{b0} | std::uint32_t{b1} << 8 | std::uint32_t{b2} << 16 | std::uint32_t{b3} << 24;
}

}  // namespace quenvar
