/*
 * Splits the text naming a server into host and optional port, throwing EConvertError for text it
 * cannot accept. ParseServerText looks for '#' first, then a leading bracket, then a single colon,
 * and the order matters because "[::1]#53" fits more than one form. Only a bracketed address is
 * checked as an address; other hosts are passed on as written.
 */
#include "ServerText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>

#include "Exceptions.h"
#include "QuotedText.h"

namespace quenvar {

namespace {

bool IsIPv6Address(std::string_view text) {
    const std::string terminated(text);
    in6_addr address{};
    // inet_pton stops at the first NUL, so without the search an address followed by a NUL and
    // more text would pass.
    return terminated.find('\0') == std::string::npos && ::inet_pton(AF_INET6, terminated.c_str(), &address) == 1;
}

int RequirePort(std::string_view text) {
    const auto port = PortFromText(text);
    if (!port) throw EConvertError(NotAPortText(text));
    return *port;
}

// "[IPv6]" or "[IPv6]:port": the address must never go to a host-name lookup.
TServerText ParseBracketed(std::string_view text) {
    const auto close = text.find(']');
    // After the bracket only the end or a colon may follow, so "[::1]853" is refused.
    const bool portOrEnd = close != std::string_view::npos &&
                           (close + 1 == text.size() || text[close + 1] == ':');
    const std::string_view inside = portOrEnd ? text.substr(1, close - 1) : std::string_view();
    if (!portOrEnd || !IsIPv6Address(inside))
        throw EConvertError(QuotedText(text) + " is not an IPv6 address in brackets");
    TServerText server{std::string(inside), std::nullopt};
    // Skips "]:". In "[::1]:853" close is 4 and the port text starts at 6; for "[::1]:" it is
    // empty, which RequirePort rejects.
    if (close + 1 < text.size()) server.Port = RequirePort(text.substr(close + 2));
    return server;
}

// "host#port", as dig writes the server it asked: what stands before the
// '#' is a server without a port of its own, and a '#' never reaches a
// host-name lookup.
TServerText ParseWithHash(std::string_view text, std::size_t hash) {
    const std::string_view host = text.substr(0, hash);
    if (host.empty()) throw EConvertError(QuotedText(text) + " names no server before its port");
    // hash is the first '#', so host holds none and this call cannot come back here. "::1#53"
    // gives "::1" and 53, while "ns1:53#53" already has a port and is refused below.
    TServerText server = ParseServerText(host);
    if (server.Port) throw EConvertError(QuotedText(text) + " gives the port twice");
    server.Port = RequirePort(text.substr(hash + 1));
    return server;
}

}  // namespace

TServerText ParseServerText(std::string_view text) {
    if (text.empty()) throw EConvertError("the server is empty");
    if (const auto hash = text.find('#'); hash != std::string_view::npos) return ParseWithHash(text, hash);
    if (text.front() == '[') return ParseBracketed(text);

    const auto colons = std::count(text.begin(), text.end(), ':');
    // Two or more colons are taken as a bare IPv6 address, so "2001:db8::1:53" stays whole and its
    // last group is not read as a port.
    if (colons != 1) return {std::string(text), std::nullopt};  // a name, an IPv4 or a bare IPv6 address
    const auto colon = text.find(':');
    if (colon == 0) throw EConvertError(QuotedText(text) + " names no server before its port");
    return {std::string(text.substr(0, colon)), RequirePort(text.substr(colon + 1))};
}

std::optional<int> PortFromText(std::string_view text) {
    int port = 0;
    // A number too large for int is reported in error, and end shows whether the whole text was
    // read. Leading zeros are accepted: "0053" gives 53.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!digitsOnly || error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::string NotAPortText(std::string_view text) { return QuotedText(text) + " is not a port (1 to 65535)"; }

}  // namespace quenvar
