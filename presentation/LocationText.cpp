/*
 * Formats the numbers of a LOC record with integers alone, so no floating-point rounding can
 * change a digit. Angles and altitudes are first measured from their zero point.
 */
#include "LocationText.h"

#include <cinttypes>
#include <cstdio>

namespace quenvar {

namespace {

constexpr std::uint32_t Zero = 0x80000000u;                // the equator, the prime meridian
constexpr std::int64_t ReferenceAltitude = 10000000;       // centimetres below the spheroid

std::string Angle(std::uint32_t value, char positive, char negative) {
    const bool isPositive = value >= Zero;
    // Taking the smaller from the larger keeps the unsigned difference from wrapping.
    const std::uint32_t distance = isPositive ? value - Zero : Zero - value;  // thousandths of an arc second
    char text[40];
    // A distance of 188543000 gives 52 degrees, 22 minutes and 23.000 seconds.
    std::snprintf(text, sizeof text, "%" PRIu32 " %" PRIu32 " %" PRIu32 ".%03" PRIu32 " %c", distance / 3600000,
                  distance / 60000 % 60, distance / 1000 % 60, distance % 1000, isPositive ? positive : negative);
    return text;
}

}  // namespace

std::string LatitudeText(std::uint32_t latitude) { return Angle(latitude, 'N', 'S'); }

std::string LongitudeText(std::uint32_t longitude) { return Angle(longitude, 'E', 'W'); }

std::string AltitudeText(std::uint32_t altitude) {
    // Widening to 64 bits first lets the result go below zero: 9999800 gives -200, "-2.00m".
    const std::int64_t centimetres = std::int64_t{altitude} - ReferenceAltitude;
    const std::int64_t size = centimetres < 0 ? -centimetres : centimetres;
    char text[32];
    // The sign is written apart because -50 / 100 is 0 and would lose it.
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%02" PRId64 "m", centimetres < 0 ? "-" : "", size / 100,
                  size % 100);
    return text;
}

std::string PrecisionText(std::uint8_t precision) {
    // The high four bits are the mantissa, the low four the power: 0x13 is 1 * 10^3 centimetres,
    // "10m".
    std::uint64_t centimetres = precision >> 4;
    for (int power = precision & 0xF; power > 0; --power) centimetres *= 10;
    char text[32];
    if (centimetres >= 100)
        std::snprintf(text, sizeof text, "%" PRIu64 "m", centimetres / 100);
    else
        std::snprintf(text, sizeof text, "0.%02" PRIu64 "m", centimetres);
    return text;
}

}  // namespace quenvar
