#pragma once
// Base64 (RFC 4648): the standard alphabet with padding for record data and
// certificate pins, the URL alphabet without padding for DNS over HTTPS GET
// requests. The one encoder of both.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Bytes.h"

namespace quenvar {

// "+/" and "=" padding (RFC 4648, section 4).
std::string Base64Encode(std::span<const std::uint8_t> bytes);

// "-_" and no padding (RFC 4648, section 5, as RFC 8484 asks for).
std::string Base64UrlEncode(std::span<const std::uint8_t> bytes);

// The bytes of standard base64 text with its padding; nothing for text that
// is not exactly that (another character, a wrong length, bits left over).
std::optional<TBytes> Base64Decode(std::string_view text);

}  // namespace quenvar
