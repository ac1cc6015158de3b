#pragma once

#include <cstdint>

namespace quenvar {

// A message identifier from 0 to 65534, drawn from the system's secure random
// source so that an off-path attacker cannot predict it.
std::uint16_t RandomMessageId();

}  // namespace quenvar
