#pragma once
// Two wire helpers for integers in DNS messages. Both put the low byte first;
// a value passed through the conversions of ByteOrder.h therefore comes out
// most significant byte first, as messages hold it, on any host.

#include <cstdint>

#include "Bytes.h"

namespace quenvar {

// Stores the value's low byte at index and its high byte at index + 1, with no
// bounds check: the caller provides a buffer of index + 2 bytes or more.
// StoreWordAt(HostToNetwork(v), ...) writes v most significant byte first.
void StoreWordAt(std::uint16_t value, TBytes& buffer, int index);

// The four bytes as one integer with b0 the least significant byte:
// b0 + b1 * 2^8 + b2 * 2^16 + b3 * 2^24. NetworkToHost of it is the value of
// the four message bytes read most significant first.
std::uint32_t BytesToInt32(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

}  // namespace quenvar
