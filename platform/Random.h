#pragma once

#include <cstddef>
#include <cstdint>

namespace quenvar {

// A message identifier from 0 to 65534, drawn from the system's secure random
// source so that an off-path attacker cannot predict it.
std::uint16_t RandomMessageId();

// Fills size bytes at data from the same source (cookies, RFC 7873).
void FillRandom(std::uint8_t* data, std::size_t size);

}  // namespace quenvar
