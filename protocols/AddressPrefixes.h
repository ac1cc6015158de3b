#pragma once
// The items of an APL record (RFC 3123): address prefixes of IPv4 (family 1)
// and IPv6 (family 2), each maybe negated.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quenvar {

struct TAddressPrefix {
    bool Negated = false;
    std::uint16_t Family = 0;                 // 1 IPv4, 2 IPv6
    std::uint8_t Length = 0;                  // the prefix's length in bits
    std::array<std::uint8_t, 16> Address{};   // the address, its trailing zero bytes restored
};

// Whether the bytes are well-formed items: family 1 or 2, a prefix no longer
// than the address, an address part no longer than the address whose last
// byte is not zero (trailing zero bytes are left out on the wire).
bool AreValidAddressPrefixes(std::span<const std::uint8_t> items);

// The items, in wire order; the bytes must be valid.
std::vector<TAddressPrefix> AddressPrefixesOf(std::span<const std::uint8_t> items);

}  // namespace quenvar
