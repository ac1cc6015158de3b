#pragma once
// The one reader of the numbers on a command line: ports aside (ServerText.h),
// every count, size and time goes through it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenvar::cli {

// A decimal number from min to max, written with digits only (no sign, no
// spaces); none for anything else.
std::optional<std::int64_t> DecimalInRange(std::string_view text, std::int64_t min, std::int64_t max);

}  // namespace quenvar::cli
