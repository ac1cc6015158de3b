#pragma once
// The key tag of a DNSKEY record's data (RFC 4034, appendix B): the short
// number that DS and RRSIG records use to name the key.

#include <cstdint>
#include <span>

namespace quenvar {

// The key tag over the whole data of a DNSKEY (or CDNSKEY) record: flags,
// protocol, algorithm and key. Algorithm 1 (RSA/MD5) has its own rule.
std::uint16_t KeyTag(std::span<const std::uint8_t> data);

}  // namespace quenvar
