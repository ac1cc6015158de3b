#pragma once
// The service parameters of SVCB and HTTPS records as RFC 9460 (and RFC 9461
// for dohpath) writes them: "alpn=h2,h3 port=8443 ipv4hint=192.0.2.1".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "SvcParams.h"

namespace quenvar {

// Every parameter, "key=value" or the key alone for an empty value, parted by spaces.
std::string SvcParamsText(std::span<const std::uint8_t> params);

// One parameter's value in its own form, without the key: key names for
// mandatory, the alpn names with "," and "\" escaped within a name, the port,
// the addresses, base64 for ech, and the bytes (as between a zone file's
// quotes) for dohpath and the keys without a name.
std::string SvcParamValueText(const TSvcParam& param);

// The parts of a list value: mandatory's key names, alpn's names, the hints'
// addresses, each as text (an alpn name as between a zone file's quotes,
// without the list's escapes).
std::vector<std::string> SvcParamListItems(const TSvcParam& param);

}  // namespace quenvar
