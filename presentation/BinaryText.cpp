/*
 * Gives the base32hex encoder the name that presentation code calls.
 */
#include "BinaryText.h"

#include "Base32Hex.h"

namespace quenvar {

std::string Base32HexText(std::span<const std::uint8_t> bytes) { return Base32HexEncode(bytes); }

}  // namespace quenvar
