#pragma once
// A reply's TSIG record (RFC 8945) as dig shows it: not among the additional
// records but under a pseudo-section of its own, its data in words.

#include <cstdint>
#include <optional>
#include <string>

#include "Bytes.h"

namespace quenvar {

constexpr std::uint16_t TypeTSIG = 250;

// "hmac-sha256. 1798867200 300 32 AAEC...= 4660 NOERROR 0": the algorithm,
// the time signed, the fudge, the MAC's size and the MAC in base64, the
// original ID, the error and the other data's length (and the other data in
// base64 when there are any); none when the data do not hold a whole TSIG.
std::optional<std::string> TsigData(const TBytes& data);

}  // namespace quenvar
