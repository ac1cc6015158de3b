#pragma once
// Integers written into a message as DNS holds them: most significant byte
// first, whatever the host's own byte order.

#include <cstddef>
#include <cstdint>

#include "Bytes.h"

namespace quenvar {

// Overwrites the two bytes at index; the caller provides index + 2 bytes or more.
inline void PutWord(TBytes& message, std::size_t index, std::uint16_t value) {
    message[index] = static_cast<std::uint8_t>(value >> 8);
    message[index + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

inline void AppendWord(TBytes& message, std::uint16_t value) {
    message.push_back(static_cast<std::uint8_t>(value >> 8));
    message.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

inline void AppendDWord(TBytes& message, std::uint32_t value) {
    AppendWord(message, static_cast<std::uint16_t>(value >> 16));
    AppendWord(message, static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace quenvar
