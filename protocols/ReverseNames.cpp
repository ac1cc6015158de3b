// Reverse-lookup names: the names under which the DNS keeps the host names of
// addresses, and the choice of a question's name bytes that uses them.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "IdQuenvar.h"

namespace quenvar {

namespace {

void AppendLabel(TBytes& name, const std::string& label) {
    name.push_back(static_cast<std::uint8_t>(label.size() & 0xFF));
    name.insert(name.end(), label.begin(), label.end());
}

// Takes the text before the first "." out of rest, together with the dot;
// without a dot the whole rest.
std::string CutAtDot(std::string& rest) {
    const auto at = rest.find('.');
    std::string piece = rest.substr(0, at);
    rest.erase(0, at == std::string::npos ? rest.size() : at + 1);
    return piece;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

// Names already under a reverse-lookup tree, in any letter case.
bool IsReverseName(const std::string& name) {
    const std::string upper = UpperCase(name);
    return upper.find("IN-ADDR") != std::string::npos || upper.find("IP6.INT") != std::string::npos ||
           upper.find("IP6.ARPA") != std::string::npos;
}

// The address bytes of text in the given family, as inet_pton reads them: IPv4
// only as four decimal numbers from 0 to 255 without leading zeros, IPv6 in
// any of its written forms. A NUL inside the text would end it early for
// inet_pton, so such text is no address.
template <typename TAddress>
std::optional<TAddress> ParseAddress(int family, const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    TAddress address{};
    if (::inet_pton(family, text.c_str(), &address) != 1) return std::nullopt;
    return address;
}

std::string ArpaNameIPv4(const in_addr& address) {
    std::array<std::uint8_t, 4> bytes{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&address), bytes.size(), bytes.begin());
    std::string name;
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) name += std::to_string(*byte) + ".";
    return name + "in-addr.arpa";
}

// RFC 3596: each byte gives two labels, its low nibble first.
std::string ArpaNameIPv6(const in6_addr& address) {
    std::string name;
    for (auto byte = std::rbegin(address.s6_addr); byte != std::rend(address.s6_addr); ++byte) {
        name += HexDigit(*byte);
        name += '.';
        name += HexDigit(*byte >> 4);
        name += '.';
    }
    return name + "ip6.arpa";
}

}  // namespace

TBytes ReverseNameIPv4(const std::string& address) {
    if (address.find(':') != std::string::npos) return ReverseNameIPv6(address);
    std::string rest = address;
    std::array<std::string, 4> parts;
    for (std::size_t i = 0; i < 3; ++i) parts[i] = CutAtDot(rest);
    parts[3] = rest;

    TBytes name;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) AppendLabel(name, *part);
    AppendLabel(name, "in-addr");
    AppendLabel(name, "arpa");
    return name;
}

TBytes ReverseNameIPv6(const std::string& address) {
    if (!IsValidIPv6Address(address)) throw EIdInputRefused(FormatText(texts::InvalidIPv6Address, address));
    const std::string full = FullIPv6Address(address);
    std::string dotted;
    for (auto digit = full.rbegin(); digit != full.rend(); ++digit) {
        if (*digit == ':') continue;
        dotted += *digit;
        dotted += '.';
    }
    return EncodeDomainName(dotted + "IP6.INT");
}

TBytes QuestionNameBytes(const std::string& name, TQueryRecordTypes type, TBytes (*encode)(const std::string& name)) {
    if (type != qtPTR || IsReverseName(name)) return encode(name);
    if (ParseAddress<in_addr>(AF_INET, name)) return ReverseNameIPv4(name);
    if (name.find(':') != std::string::npos) return ReverseNameIPv6(name);
    return encode(name);
}

std::optional<std::string> ReverseLookupName(const std::string& address) {
    if (const auto v4 = ParseAddress<in_addr>(AF_INET, address)) return ArpaNameIPv4(*v4);
    if (const auto v6 = ParseAddress<in6_addr>(AF_INET6, address)) return ArpaNameIPv6(*v6);
    return std::nullopt;
}

}  // namespace quenvar
