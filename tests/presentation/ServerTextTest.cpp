// The server as a person writes it: host, host:port, [IPv6], [IPv6]:port and
// a bare IPv6 address, and the texts that are refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Exceptions.h"
#include "ServerText.h"

namespace quenvar {

// GoogleTest finds this function by argument-dependent lookup, so it stands in quenvar itself and
// not in the unnamed namespace below. A failed comparison then shows both fields instead of raw
// bytes, and a missing port prints as "none", which no number can be mistaken for.
void PrintTo(const TServerText& server, std::ostream* os) {
    *os << "{Host='" << server.Host << "' Port=" << (server.Port ? std::to_string(*server.Port) : "none") << "}";
}

namespace {

using ::testing::HasSubstr;

struct ParsedCase {
    const char* Label;
    std::string Text;
    // An empty Port means that the text gave none. It is not filled in with 53, so "ns1.example"
    // and "ns1.example:53" expect different values.
    TServerText Server;
};

// The rows fix how colons are read: a single colon parts host and port, while two or more outside
// brackets all belong to an IPv6 address. "2001:db8::1:53" therefore has no port, and an IPv6
// address takes one only behind "]" or "#". Port digits are decimal even with leading zeros:
// "0053" is 53, not the octal 43.
const ParsedCase ParsedCases[] = {
    {"IPv4 address", "192.0.2.53", {"192.0.2.53", std::nullopt}},
    {"host name", "ns1.example", {"ns1.example", std::nullopt}},
    {"IPv4 address and port", "127.0.0.1:5353", {"127.0.0.1", 5353}},
    {"host name and port", "ns1.example:53", {"ns1.example", 53}},
    {"highest port", "ns1.example:65535", {"ns1.example", 65535}},
    {"leading zeros in a port", "ns1.example:0053", {"ns1.example", 53}},
    {"bare IPv6 address: every colon is the address's", "::1", {"::1", std::nullopt}},
    {"bare IPv6 address ending in what looks like a port", "2001:db8::1:53", {"2001:db8::1:53", std::nullopt}},
    {"IPv6 address in brackets", "[::1]", {"::1", std::nullopt}},
    {"IPv6 address in brackets and port", "[2001:db8::53]:5353", {"2001:db8::53", 5353}},
    {"IPv4-mapped IPv6 address in brackets", "[::ffff:192.0.2.1]:53", {"::ffff:192.0.2.1", 53}},
    {"dig's form: IPv4 address#port", "127.0.0.1#5353", {"127.0.0.1", 5353}},
    {"dig's form: IPv6 address in brackets#port", "[::1]#5353", {"::1", 5353}},
    {"dig's form: bare IPv6 address#port", "::1#5353", {"::1", 5353}},
    {"dig's form: host name#port", "ns.example#5353", {"ns.example", 5353}},
};

// The try block stands inside the loop, so that a refused row is reported under its label and the
// rows after it still run. An exception of another type leaves the loop and fails the whole test.
TEST(ParseServerText, TableOfServers) {
    for (const auto& c : ParsedCases) {
        try {
            EXPECT_EQ(ParseServerText(c.Text), c.Server) << c.Label;
        } catch (const EConvertError& error) {
            ADD_FAILURE() << c.Label << ": refused: " << error.what();
        }
    }
}

struct RefusedCase {
    const char* Label;
    std::string Text;
    // A part of the error text is enough here, since the test looks for a substring. Some rows
    // leave out the range "(1 to 65535)" for that reason.
    std::string Message;
};

// The rows also pin down which part of the text gets the blame. The first "#" splits the text
// before brackets are looked at: "ns.example#53#54" complains of the port '53#54', and "[::1#53]"
// of the host '[::1'. The last row keeps messages short for huge input: of 64000 digits only the
// first 60 are quoted, followed by the full size.
const RefusedCase RefusedCases[] = {
    {"empty", "", "the server is empty"},
    {"port 0", "127.0.0.1:0", "'0' is not a port (1 to 65535)"},
    {"port above 65535", "127.0.0.1:65536", "'65536' is not a port (1 to 65535)"},
    {"port far above 65535", "127.0.0.1:99999999999999999999", "is not a port (1 to 65535)"},
    {"port that is a name", "ns1.example:domain", "'domain' is not a port (1 to 65535)"},
    {"port with a sign", "ns1.example:+53", "'+53' is not a port"},
    {"port with a blank", "ns1.example: 53", "' 53' is not a port"},
    {"empty port", "ns1.example:", "'' is not a port"},
    {"empty port after brackets", "[::1]:", "'' is not a port"},
    {"bad port after brackets", "[::1]:0", "'0' is not a port"},
    {"no host before the port", ":53", "':53' names no server before its port"},
    {"IPv4 address in brackets", "[192.0.2.1]", "'[192.0.2.1]' is not an IPv6 address in brackets"},
    {"host name in brackets", "[ns.example]:53", "'[ns.example]:53' is not an IPv6 address in brackets"},
    {"unclosed bracket", "[::1", "'[::1' is not an IPv6 address in brackets"},
    {"empty brackets", "[]", "'[]' is not an IPv6 address in brackets"},
    {"text behind the brackets", "[::1]53", "'[::1]53' is not an IPv6 address in brackets"},
    {"# followed by no port", "ns.example#", "'' is not a port (1 to 65535)"},
    {"# followed by a name", "ns.example#domain", "'domain' is not a port"},
    {"a second #", "ns.example#53#54", "'53#54' is not a port"},
    {"# with no server before it", "#5353", "'#5353' names no server before its port"},
    {"a port after : and after #", "127.0.0.1:53#5353", "'127.0.0.1:53#5353' gives the port twice"},
    {"# inside brackets", "[::1#53]", "'[::1' is not an IPv6 address in brackets"},
    {"a long port is shown short", "ns1.example:" + std::string(64000, '9'),
     "'" + std::string(60, '9') + "'... (64000 bytes) is not a port"},
};

TEST(ParseServerText, TableOfRefusals) {
    for (const auto& c : RefusedCases) {
        try {
            ParseServerText(c.Text);
            // Reached only when the call above returned without throwing, which is the failure
            // this table looks for.
            ADD_FAILURE() << c.Label << ": accepted";
        } catch (const EConvertError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.Message)) << c.Label;
        }
    }
}

}  // namespace
}  // namespace quenvar
