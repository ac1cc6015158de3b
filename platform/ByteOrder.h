#pragma once
// Wire order of 16- and 32-bit integers for the helpers StoreWordAt and
// BytesToInt32, which put a value's low byte first: the value with its bytes
// in reverse order, so that its most significant byte comes first in the
// message, as DNS wants. Defined on the value alone, they give the same bytes
// on every host; a socket address takes its port through htons, not these.

#include <cstdint>

namespace quenvar {

constexpr std::uint16_t HostToNetwork(std::uint16_t value) {
    return static_cast<std::uint16_t>(value << 8 | value >> 8);
}

constexpr std::uint32_t HostToNetwork(std::uint32_t value) {
    return (value & 0x000000FFu) << 24 | (value & 0x0000FF00u) << 8 | (value & 0x00FF0000u) >> 8 |
           (value & 0xFF000000u) >> 24;
}

// Reversing the bytes twice gives the value back.
constexpr std::uint16_t NetworkToHost(std::uint16_t value) { return HostToNetwork(value); }
constexpr std::uint32_t NetworkToHost(std::uint32_t value) { return HostToNetwork(value); }

}  // namespace quenvar
