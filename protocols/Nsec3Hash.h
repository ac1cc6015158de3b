#pragma once
// The hashed owner names of NSEC3 (RFC 5155, 5): SHA-1 over the name's
// canonical wire form and the salt, iterated, written as one base32hex label.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Bytes.h"

namespace quenvar {

// The only hash algorithm that NSEC3 defines (RFC 5155, 11): SHA-1.
inline constexpr std::uint8_t Nsec3Sha1 = 1;

// IH(salt, x, 0) = H(x || salt), IH(salt, x, k) = H(IH(salt, x, k-1) || salt):
// labels are the name's, leftmost first (the root has none), in any case;
// they are hashed in lower case, as the canonical form has them.
TBytes Nsec3Hash(const std::vector<std::string>& labels, std::span<const std::uint8_t> salt,
                 std::uint16_t iterations);

// The owner label of the NSEC3 record of that hash: base32hex, lower case.
std::string Nsec3OwnerLabel(std::span<const std::uint8_t> hash);

}  // namespace quenvar
