/*
 * Parses the whole text as an unsigned number, then checks it against signed bounds.
 */
#include "Decimal.h"

#include <charconv>

namespace quenvar::cli {

std::optional<std::int64_t> DecimalInRange(std::string_view text, std::int64_t min, std::int64_t max) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // With max at zero or above, 2^63 is refused here before the cast could turn it negative.
    if (value > static_cast<std::uint64_t>(max) || static_cast<std::int64_t>(value) < min) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace quenvar::cli
