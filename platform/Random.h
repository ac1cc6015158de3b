#pragma once

#include <cstdint>

namespace quenvar {

// A message identifier from 0 to 65534, drawn from the system's secure random
// source so that an off-path attacker cannot predict it.
std::uint16_t RandomMessageId();

// Sixteen random bits from the system's secure source (getrandom).
std::uint16_t SystemRandomWord();

// Where RandomMessageId takes its bits: SystemRandomWord unless replaced. A
// test puts a counting source in front of it to see how many draws an
// operation makes; the previous source is returned, to be put back.
using TRandomWordSource = std::uint16_t (*)();
TRandomWordSource ReplaceRandomWordSource(TRandomWordSource source);

}  // namespace quenvar
