#pragma once
// The DNS server as a person writes it, in the window's server box or after
// the command line's @: "host", "host:port", "[IPv6]", "[IPv6]:port", or a bare
// IPv6 address such as "::1", which has colons but no brackets and is taken
// whole as the address, without a port. "#port" after any of these without a
// port of its own (dig's form: "127.0.0.1#5353", "::1#5353") gives the port.

#include <optional>
#include <string>
#include <string_view>

namespace quenvar {

// The port of a server whose text names none.
inline constexpr int DefaultServerPort = 53;

struct TServerText {
    std::string Host;         // without brackets
    std::optional<int> Port;  // none when the text names none

    friend bool operator==(const TServerText&, const TServerText&) = default;
};

// Splits text into host and port. Raises EConvertError, saying what is wrong,
// for an empty text or host, brackets around anything but an IPv6 address, or
// a port that PortFromText refuses.
TServerText ParseServerText(std::string_view text);

// A port written in decimal digits only, 1 to 65535; none for anything else.
std::optional<int> PortFromText(std::string_view text);

// "... is not a port (1 to 65535)", with the text quoted.
std::string NotAPortText(std::string_view text);

}  // namespace quenvar
