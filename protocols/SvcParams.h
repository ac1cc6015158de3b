#pragma once
// The service parameters of SVCB and HTTPS records (RFC 9460, RFC 9461):
// their keys and the split of the parameter bytes into key and value.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quenvar {

enum TSvcParamKey : std::uint16_t {
    SvcMandatory = 0,
    SvcAlpn = 1,
    SvcNoDefaultAlpn = 2,
    SvcPort = 3,
    SvcIPv4Hint = 4,
    SvcEch = 5,
    SvcIPv6Hint = 6,
    SvcDohPath = 7,
};

// "alpn", "dohpath", or "keyNNNNN" for a key without a name.
std::string SvcParamKeyName(std::uint16_t key);

struct TSvcParam {
    std::uint16_t Key;
    std::span<const std::uint8_t> Value;
};

// Whether the bytes are well-formed parameters: keys in strictly increasing
// order, and each value as its key requires (mandatory: a list of other keys
// in increasing order; alpn: one or more length-prefixed names that are not
// empty; no-default-alpn: nothing; port: 2 bytes; ipv4hint, ipv6hint: one
// address or more).
bool AreValidSvcParams(std::span<const std::uint8_t> params);

// The parameters of a decoded Params field, in wire order. The decoder has
// checked them (keys in increasing order, each value as its key requires),
// so that every one can be written in its own form.
std::vector<TSvcParam> SplitSvcParams(std::span<const std::uint8_t> params);

}  // namespace quenvar
