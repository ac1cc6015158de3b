#pragma once
// The root servers that a walk from the root starts at, read from root hints
// in zone-file form (RFC 1035, 5.1), as /usr/share/dns/root.hints holds them:
//
//   ; comment
//   $TTL 3600000            (read and ignored; hints are not cached)
//   $ORIGIN .               (names without a trailing dot are relative to it)
//   .                   3600000  IN  NS    A.ROOT-SERVERS.NET.
//   A.ROOT-SERVERS.NET. 3600000      A     198.41.0.4
//   A.ROOT-SERVERS.NET. 3600000      AAAA  2001:503:ba3e::2:30
//
// A line that starts with a blank has the owner of the line before; "@" is
// the origin. The TTL and the class IN are optional, in either order.
// Pure: text in, servers out; the file is read by the front end.

#include <cstddef>
#include <string>
#include <vector>

namespace quenvar {

struct TRootServer {
    std::string Name;               // "a.root-servers.net": lower case, without the trailing dot
    std::vector<std::string> IPv4;  // "198.41.0.4", each once, in the text's order
    // "2001:503:ba3e::2:30", as inet_ntop writes it (RFC 5952's short form), each once
    std::vector<std::string> IPv6;

    friend bool operator==(const TRootServer&, const TRootServer&) = default;
};

// The bounds of a walk from the root: hints that name more are refused, not
// cut, so that a walk never starts from a part of what the user gave.
inline constexpr std::size_t MaxRootHintServers = 32;
inline constexpr std::size_t MaxRootHintAddresses = 64;

// The root servers in the order of their NS records, each with its addresses.
// Raises EConvertError, its text starting with source and naming the line
// where one is at fault, for: a line that cannot be read (a directive other
// than $TTL and $ORIGIN, parentheses, a class other than IN, a type other
// than NS, A and AAAA, a missing or extra data word), an NS record of a name
// other than ".", a name that is no domain name, an address that is not one
// of its type, no NS record of "." at all, a name server without an address,
// and more than MaxRootHintServers name servers or MaxRootHintAddresses
// addresses. Addresses of names that no NS record names are not hints and are
// left out.
std::vector<TRootServer> RootHintsFromText(const std::string& text, const std::string& source = "root hints");

}  // namespace quenvar
