/*
 * Turns the command line's EDNS words into settings and puts them on a resolver. TakeEdnsOption is
 * offered one option at a time and fills a TCliEdns, raising EUsageError for a bad value;
 * CheckEdnsOptions then settles --noedns against the rest, and ConfigureEdns copies the outcome to
 * the resolver. The check has to follow the last option, so that a conflict is noticed in
 * whichever order the words came.
 */
#include "EdnsOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "Decimal.h"
#include "Options.h"
#include "QuotedText.h"

namespace quenvar::cli {

namespace {

// The largest padding block taken; dig takes no more either.
constexpr std::uint16_t MaxPaddingBlock = 512;

std::optional<unsigned> Decimal(const std::string& text, unsigned max) {
    const auto value = DecimalInRange(text, 0, max);
    if (!value) return std::nullopt;
    return static_cast<unsigned>(*value);
}

// "192.0.2.0/24", "2001:db8::/32"; an address alone stands for itself (/32, /128).
TClientSubnet ParseSubnet(const std::string& text) {
    const auto slash = text.find('/');
    const std::string address = text.substr(0, slash);
    TClientSubnet subnet;
    unsigned bits = 0;
    in_addr v4{};
    in6_addr v6{};
    // inet_pton reads a C string and stops at the first NUL, so text with a NUL inside is turned
    // away first; otherwise whatever followed the NUL would be dropped unnoticed.
    if (address.find('\0') == std::string::npos && ::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        subnet.Family = edns::FamilyIPv4;
        subnet.Address.assign(reinterpret_cast<const std::uint8_t*>(&v4), reinterpret_cast<const std::uint8_t*>(&v4) + 4);
        bits = 32;
    } else if (address.find('\0') == std::string::npos && ::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        subnet.Family = edns::FamilyIPv6;
        subnet.Address.assign(v6.s6_addr, v6.s6_addr + 16);
        bits = 128;
    } else {
        throw EUsageError(QuotedText(text) + " is not a subnet (ADDRESS/LENGTH, such as 192.0.2.0/24 or 2001:db8::/32)");
    }
    // The address family sets the upper limit, so /64 passes for IPv6 and is refused for IPv4.
    // Address bits beyond the prefix are not cleared here.
    const auto prefix = slash == std::string::npos ? std::optional<unsigned>(bits) : Decimal(text.substr(slash + 1), bits);
    if (!prefix)
        throw EUsageError(QuotedText(text) + ": the prefix length of an " + (bits == 32 ? "IPv4" : "IPv6") +
                          " subnet is 0 to " + std::to_string(bits));
    subnet.SourcePrefix = static_cast<std::uint8_t>(*prefix);
    return subnet;
}

// A client cookie of 8 bytes, maybe with a server cookie of 8 to 32 behind it.
TBytes ParseCookie(const std::string& hex) {
    TBytes cookie;
    try {
        cookie = FromHex(hex);
    } catch (const Exception&) {
        throw EUsageError(QuotedText(hex) + " is not a cookie in hex");
    }
    // The bytes beyond the client's part; the min keeps a short cookie from wrapping the unsigned
    // subtraction. 24 bytes leave 16, 5 bytes leave 0, and 0 is too few for a server cookie, so
    // only the exact client size gets by without one.
    const std::size_t server = cookie.size() - std::min(cookie.size(), edns::ClientCookieSize);
    if (cookie.size() != edns::ClientCookieSize && (server < edns::MinServerCookieSize || server > edns::MaxServerCookieSize))
        throw EUsageError("a cookie is 8 bytes (16 hex digits), or 16 to 40 with the server's; " + QuotedText(hex) +
                          " holds " + std::to_string(cookie.size()));
    return cookie;
}

// A switch takes no value: "--nsid=1" is no option of ours.
void RefuseValue(const std::string& name, const std::optional<std::string>& attached) {
    if (attached) throw EUsageError("unknown option " + QuotedText(name + "=" + *attached));
}

// Keeps the earliest option only, which is the one the --noedns complaint names.
void NeedsEdns(TCliEdns& edns, const std::string& name) {
    if (!edns.FirstOption) edns.FirstOption = name;
}

}  // namespace

bool TakeEdnsOption(const std::string& name, const std::optional<std::string>& attached,
                    const std::function<std::string()>& value, TCliEdns& edns) {
    TEdnsSettings& settings = edns.Settings;
    if (name == "--bufsize") {
        const std::string text = value();
        const auto size = Decimal(text, 0xFFFF);
        if (!size) throw EUsageError(QuotedText(text) + " is not a UDP payload size (0 to 65535)");
        settings.UdpPayloadSize = static_cast<std::uint16_t>(*size);
    } else if (name == "--subnet") {
        settings.ClientSubnet = ParseSubnet(value());
    } else if (name == "--cookie") {
        settings.Cookie = true;
        // A bare --cookie clears a HEX value given earlier, so the last one counts.
        edns.Cookie = attached ? ParseCookie(*attached) : TBytes();
    } else if (name == "--padding") {
        const auto block = attached ? Decimal(*attached, MaxPaddingBlock) : edns::RecommendedQueryBlock;
        // Decimal lets 0 through, hence the separate test: 0 and 513 are both refused.
        if (!block || *block == 0)
            throw EUsageError(QuotedText(attached.value_or("")) + " is not a padding block size (1 to " +
                              std::to_string(MaxPaddingBlock) + ")");
        settings.PaddingBlock = static_cast<std::uint16_t>(*block);
    } else if (name == "--noedns") {
        RefuseValue(name, attached);
        edns.NoEdns = true;
        // Leaves before NeedsEdns, or --noedns would count as an option that conflicts with
        // itself.
        return true;
    } else if (name == "--dnssec") {
        RefuseValue(name, attached);
        settings.DnssecOk = true;
    } else if (name == "--nsid") {
        RefuseValue(name, attached);
        settings.Nsid = true;
    } else {
        return false;
    }
    NeedsEdns(edns, name);
    return true;
}

void CheckEdnsOptions(TCliEdns& edns) {
    if (!edns.NoEdns) return;
    if (edns.FirstOption) throw EUsageError(*edns.FirstOption + " needs EDNS, which --noedns turns off");
    edns.Settings.Enabled = false;
}

// Host and Port must be set before this call, because a given server cookie is kept under them.
void ConfigureEdns(TIdQuenvar& resolver, const TCliEdns& edns) {
    resolver.Edns = edns.Settings;
    if (edns.Cookie.empty()) return;
    TClientCookie client;
    // Needs at least client.size() bytes, which ParseCookie's length check provides: a 24-byte
    // cookie splits into 8 for the client and 16 for the server.
    std::copy_n(edns.Cookie.begin(), client.size(), client.begin());
    resolver.Cookies.Client = client;
    const TBytes server(edns.Cookie.begin() + static_cast<std::ptrdiff_t>(client.size()), edns.Cookie.end());
    if (!server.empty()) resolver.Cookies.KeepServerCookie(resolver.Host, resolver.Port, server);
}

}  // namespace quenvar::cli
