#pragma once
// An IPv6 address in the text form that people and tools expect (RFC 5952).

#include <cstdint>
#include <span>
#include <string>

namespace quenvar {

// The sixteen address bytes as RFC 5952 writes them: lower-case hex groups
// without leading zeros, the longest run of two or more zero groups (the
// first of equally long runs) as "::", and an IPv4-mapped address with its
// last 32 bits as a dotted quad ("::ffff:192.0.2.1").
std::string CompressedIPv6Text(std::span<const std::uint8_t, 16> address);

}  // namespace quenvar
