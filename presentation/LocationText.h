#pragma once
// The numbers of a LOC record (RFC 1876) as its zone-file form writes them,
// in the fixed decimals that dig writes: "52 22 23.000 N", "-2.00m", "10m".

#include <cstdint>
#include <string>

namespace quenvar {

// A latitude ("N"/"S") or longitude ("E"/"W"): degrees, minutes, seconds with
// three decimals, and the hemisphere.
std::string LatitudeText(std::uint32_t latitude);
std::string LongitudeText(std::uint32_t longitude);

// Metres above the reference, two decimals: "-2.00m".
std::string AltitudeText(std::uint32_t altitude);

// A size or precision (mantissa and power of ten of centimetres): whole
// metres from one metre up ("10m"), two decimals below ("0.50m").
std::string PrecisionText(std::uint8_t precision);

}  // namespace quenvar
