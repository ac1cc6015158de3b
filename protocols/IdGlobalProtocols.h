#pragma once
// Two wire helpers for integers in DNS messages.

#include <cstdint>

#include "Bytes.h"

namespace quenvar {

// Stores the value's low byte at index and its high byte at index + 1, with no
// bounds check: callers pass a network-order value and a buffer of index + 2 bytes
// or more, so the bytes land most significant first on this little-endian target.
void StoreWordAt(std::uint16_t value, TBytes& buffer, int index);

// The four bytes read as one 32-bit integer in host memory order; passing the
// result through NetworkToHost gives the big-endian value of the four bytes.
std::uint32_t BytesToInt32(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

}  // namespace quenvar
