// Finding the default name server in resolver configuration files.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "ResolvConf.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

// Reads resolver configuration text and checks which address comes out as the default name server.
// A table of small configurations is fed through a string stream, and two further tests go through
// a path on disk. The result is optional: a text without a usable nameserver line and a file that
// does not exist both give std::nullopt.
struct ConfigurationCase {
    const char* Label;
    const char* Contents;
    std::optional<std::string> Nameserver;
};

// Expected addresses are compared as whole strings, so a carriage return, a trailing blank or a
// piece of a comment left on the address fails its row.
const ConfigurationCase ConfigurationCases[] = {
    {"one nameserver", "nameserver 192.0.2.1\n", "192.0.2.1"},
    {"the first of several", "nameserver 192.0.2.1\nnameserver 192.0.2.2\n", "192.0.2.1"},
    {"after search and options lines", "search example.lan\noptions ndots:2\nnameserver 192.0.2.3\n", "192.0.2.3"},
    {"commented-out lines are skipped", "# nameserver 198.51.100.1\n; nameserver 198.51.100.2\nnameserver 192.0.2.4\n",
     "192.0.2.4"},
    {"a comment behind the address", "nameserver 192.0.2.5 # office\n", "192.0.2.5"},
    {"a comment glued to the address", "nameserver 192.0.2.6;office\n", "192.0.2.6"},
    {"an IPv6 nameserver", "nameserver 2001:db8::53\n", "2001:db8::53"},
    {"an IPv6 nameserver with a zone index", "nameserver fe80::1%eth0\n", "fe80::1%eth0"},
    {"tabs and indentation", "\t nameserver\t192.0.2.7  \n", "192.0.2.7"},
    {"no line break at the end", "nameserver 192.0.2.8", "192.0.2.8"},
    {"CR LF line ends", "nameserver 192.0.2.9\r\n", "192.0.2.9"},
    {"a nameserver line without an address is passed over", "nameserver\nnameserver 192.0.2.10\n", "192.0.2.10"},
    {"a longer keyword is not nameserver", "nameservers 192.0.2.11\n", std::nullopt},
    {"a commented-out keyword", "#nameserver 192.0.2.12\n", std::nullopt},
    {"no nameserver line", "search example.lan\noptions edns0\n", std::nullopt},
    {"an empty file", "", std::nullopt},
};

TEST(FirstNameserver, TableOfConfigurations) {
    for (const auto& c : ConfigurationCases) {
        std::istringstream text(c.Contents);
        // One test covers the whole table and goes on after a mismatch; the label tells which row
        // failed.
        EXPECT_EQ(FirstNameserver(text), c.Nameserver) << c.Label;
    }
}

TEST(FirstNameserverInFile, ReadsTheFileAtThePath) {
    // The temporary file is a named local so that it lives until the read below is done.
    const quenvar::testing::TempFile file("# written by a test\nsearch lan\nnameserver 127.0.0.1\nnameserver ::1\n");
    EXPECT_EQ(FirstNameserverInFile(file.Path()), "127.0.0.1");
}

TEST(FirstNameserverInFile, AMissingFileNamesNoServer) {
    // An absent file is an ordinary result here, the same as an empty one, and no exception may
    // escape.
    EXPECT_EQ(FirstNameserverInFile("/nonexistent/quenvar/resolv.conf"), std::nullopt);
}

}  // namespace
}  // namespace quenvar::cli
