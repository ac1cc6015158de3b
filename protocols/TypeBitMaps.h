#pragma once
// The type bit maps of NSEC, NSEC3 and CSYNC records (RFC 4034, 4.1.2): the
// TYPE codes present at a name, in windows of 256 codes.

#include <cstdint>
#include <span>
#include <vector>

namespace quenvar {

// Whether the bytes are well-formed bit maps: windows in increasing order,
// each of 1 to 32 bytes whose last is not zero. Empty bit maps are.
bool AreValidTypeBitMaps(std::span<const std::uint8_t> bitMaps);

// The codes whose bits are set, in increasing order; the bit maps must be valid.
std::vector<std::uint16_t> TypesInBitMaps(std::span<const std::uint8_t> bitMaps);

}  // namespace quenvar
