// Root hints in zone-file form: the servers and addresses that good texts
// give, and for each kind of bad text the line and what is wrong with it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorOf.h"
#include "RootHints.h"

namespace quenvar {

// Feeds zone-file texts to RootHintsFromText and compares either the whole list of servers or the
// whole error message. Two tables carry the cases, and ManyServers builds the texts that reach or
// pass the limits on servers and addresses. GoogleTest calls this function to print a server when
// a comparison fails. It finds it by argument-dependent lookup, so it has to stay in the namespace
// of TRootServer and outside the unnamed one below.
void PrintTo(const TRootServer& server, std::ostream* out) {
    *out << server.Name << " " << ::testing::PrintToString(server.IPv4) << " "
         << ::testing::PrintToString(server.IPv6);
}

namespace {

using testing::ErrorOf;

// Servers is compared as a list, so the order of servers counts as well as their contents.
struct GoodCase {
    const char* Name;
    std::string Text;
    std::vector<TRootServer> Servers;
};

const GoodCase GoodCases[] = {
    {"as root.hints writes them, capitals and comments",
     "; comment\n"
     ";\n"
     ".                        3600000      NS    A.ROOT-SERVERS.NET.\n"
     "A.ROOT-SERVERS.NET.      3600000      A     198.41.0.4\n"
     "A.ROOT-SERVERS.NET.      3600000      AAAA  2001:503:ba3e::2:30\n"
     "; \n"
     ".                        3600000      NS    B.ROOT-SERVERS.NET.\n"
     "B.ROOT-SERVERS.NET.      3600000      A     170.247.170.2\n"
     "B.ROOT-SERVERS.NET.      3600000      AAAA  2801:1b8:10::b\n"
     "; End of file",
     {{"a.root-servers.net", {"198.41.0.4"}, {"2001:503:ba3e::2:30"}},
      {"b.root-servers.net", {"170.247.170.2"}, {"2801:1b8:10::b"}}}},
    {"class IN, TTL after the class, no TTL, tabs and CRLF",
     ".\tIN\t3600\tNS\tns.root.test.\r\n"
     "ns.root.test.\tA\t127.0.0.2 ; the address\r\n",
     {{"ns.root.test", {"127.0.0.2"}, {}}}},
    {"$TTL, $ORIGIN, @ and relative names, an owner carried over by a blank",
     "$TTL 1h30m\n"
     "$ORIGIN root.test.\n"
     ".  NS a\n"
     ".  NS b.root.test.\n"
     "a  A 127.0.0.2\n"
     "   AAAA 2001:DB8:0:0::0:1\n"
     "@  A 192.0.2.9\n"
     "b  A 127.0.0.3\n",
     {{"a.root.test", {"127.0.0.2"}, {"2001:db8::1"}}, {"b.root.test", {"127.0.0.3"}, {}}}},
    {"only IPv6, the address written in its long form",
     ". NS v6.test.\nv6.test. AAAA 2001:0db8:0000:0000:0000:0000:0000:0053\n",
     {{"v6.test", {}, {"2001:db8::53"}}}},
    {"an NS and an address given twice count once",
     ". NS a.test.\n. NS A.TEST.\na.test. A 127.0.0.2\na.test. A 127.0.0.2\n",
     {{"a.test", {"127.0.0.2"}, {}}}},
    {"addresses before their NS, and of a name no NS names (left out)",
     "a.test. A 127.0.0.2\nother.test. A 127.0.0.9\n. NS a.test.\n",
     {{"a.test", {"127.0.0.2"}, {}}}},
};

TEST(RootHintsFromText, TableOfGoodTexts) {
    for (const GoodCase& c : GoodCases) EXPECT_EQ(RootHintsFromText(c.Text), c.Servers) << c.Name;
}

// As many name servers as the text says, each with one IPv4 and one IPv6
// address when both is set.
std::string ManyServers(int count, bool both) {
    // Each server takes 3 lines with both set and 2 without; the line numbers expected in
    // RefusedCases rest on this. The index goes into the last part of the IPv4 address, so count
    // must stay at 256 or below.
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string name = "ns" + std::to_string(i) + ".test.";
        text += ". NS " + name + "\n" + name + " A 127.0.1." + std::to_string(i) + "\n";
        if (both) text += name + " AAAA 2001:db8::" + std::to_string(i) + "\n";
    }
    return text;
}

// 32 servers with two addresses each reach both limits at once, 32 servers and 64 addresses. The
// last server is checked in full, because an off-by-one limit would drop its entry or its second
// address first.
TEST(RootHintsFromText, AtTheBoundsEveryServerAndAddressIsKept) {
    const std::vector<TRootServer> servers = RootHintsFromText(ManyServers(32, true));
    ASSERT_EQ(servers.size(), MaxRootHintServers);
    EXPECT_EQ(servers.back(), (TRootServer{"ns31.test", {"127.0.1.31"}, {"2001:db8::31"}}));
}

// Text is a std::string because one case holds a NUL byte and others are built by ManyServers.
struct RefusedCase {
    const char* Name;
    std::string Text;
    const char* Error;  // the whole message
};

const RefusedCase RefusedCases[] = {
    {"empty", "", "root hints: no NS record of \".\", so no root name server"},
    {"only comments and addresses", "; nothing\na.test. A 127.0.0.2\n",
     "root hints: no NS record of \".\", so no root name server"},
    {"an NS of another owner", ". NS a.test.\na.test. A 127.0.0.2\ntest. NS a.test.\n",
     "root hints: line 3: NS record of test.: root hints hold the NS records of \".\" only"},
    {"a name server without an address", ". NS a.test.\n. NS b.test.\na.test. A 127.0.0.2\n",
     "root hints: line 2: name server b.test. has no A or AAAA record"},
    {"an IPv4 address with a part over 255", ". NS a.test.\na.test. A 198.41.0.256\n",
     "root hints: line 2: \"198.41.0.256\" is no IPv4 address"},
    {"an IPv4 address of three parts", ". NS a.test.\na.test. A 10.0.1\n",
     "root hints: line 2: \"10.0.1\" is no IPv4 address"},
    {"an IPv6 address as an A record", ". NS a.test.\na.test. A 2001:db8::1\n",
     "root hints: line 2: \"2001:db8::1\" is no IPv4 address"},
    {"an IPv6 address with two ::", ". NS a.test.\na.test. AAAA 2001::db8::1\n",
     "root hints: line 2: \"2001::db8::1\" is no IPv6 address"},
    {"an IPv4 address as an AAAA record", ". NS a.test.\na.test. AAAA 127.0.0.2\n",
     "root hints: line 2: \"127.0.0.2\" is no IPv6 address"},
    {"a type that is no hint", ". NS a.test.\na.test. A 127.0.0.2\n. SOA a.test. h.test. 1 2 3 4 5\n",
     "root hints: line 3: type SOA is no root hint (NS, A or AAAA)"},
    {"a misspelt type", ". NS a.test.\na.test. AAA 127.0.0.2\n",
     "root hints: line 2: type AAA is no root hint (NS, A or AAAA)"},
    {"class CH", ". CH NS a.test.\n", "root hints: line 1: class CH: root hints are of class IN"},
    {"no type", ". 3600 IN\n", "root hints: line 1: the record has no type"},
    {"no data", ". NS\n", "root hints: line 1: NS record without data"},
    {"two data words", ". NS a.test. b.test.\n",
     "root hints: line 1: NS record with more than one data word: \"b.test.\""},
    {"a name with an empty label", ". NS a..test.\n",
     "root hints: line 1: \"a..test.\" is no domain name: Invalid host name: \"a..test\" has an empty label "
     "(a leading dot or two dots in a row)"},
    {"the root as its own name server", ". NS .\n", "root hints: line 1: the root cannot be its own name server"},
    {"an escape in a name", ". NS a\\.b.test.\n",
     "root hints: line 1: escapes in names are not understood in root hints: a\\.b.test."},
    {"parentheses", ". NS (\n a.test. )\n",
     "root hints: line 1: parentheses are not understood in root hints; write each record on one line"},
    {"a NUL inside an address", std::string(". NS a.test.\na.test. A 127.0.0.2\0.9\n", 36),
     "root hints: line 2: a control byte 0x00 in the line"},
    {"a carriage return inside a line", ". NS a.test.\ra.test. A 127.0.0.2\n",
     "root hints: line 1: a control byte 0x0d in the line"},
    {"$INCLUDE", "$INCLUDE other.hints\n",
     "root hints: line 1: $INCLUDE is not understood in root hints (only $TTL and $ORIGIN)"},
    {"$ORIGIN relative", "$ORIGIN test\n",
     "root hints: line 1: $ORIGIN test must be an absolute name (ending in \".\")"},
    {"$TTL that is no TTL", "$TTL soon\n", "root hints: line 1: \"soon\" is no TTL"},
    {"a first line without owner", "  NS a.test.\n", "root hints: line 1: the first record has no owner name"},
    {"one name server too many", ManyServers(33, false), "root hints: line 65: more than 32 root name servers"},
    {"one address too many", ManyServers(32, true) + "ns0.test. A 127.0.2.1\n",
     "root hints: line 97: more than 64 addresses of root name servers"},
};

// ErrorOf gives an empty string when nothing is thrown, and no expected message is empty, so a
// text accepted by mistake fails here too.
TEST(RootHintsFromText, TableOfRefusedTexts) {
    for (const RefusedCase& c : RefusedCases)
        EXPECT_EQ(ErrorOf([&] { RootHintsFromText(c.Text); }), c.Error) << c.Name;
}

// The second argument takes the place of the words "root hints" at the start of the message; the
// other tests rely on its default.
TEST(RootHintsFromText, ErrorsNameTheSourceGiven) {
    EXPECT_EQ(ErrorOf([] { RootHintsFromText(". NS a.test.\n", "root hints file /tmp/h"); }),
              "root hints file /tmp/h: line 1: name server a.test. has no A or AAAA record");
}

}  // namespace
}  // namespace quenvar
