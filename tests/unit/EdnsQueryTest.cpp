// Queries with EDNS: the OPT record that BuildQuery appends when asked, and
// the plain query whenever EDNS is off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Builds queries with a TIdQuenvar under various TEdnsSettings and compares the bytes left in
// PendingQuery with expected hex. Settings come from On, With and Subnet, go into resolver.Edns,
// and take effect when BuildQuery runs, so a test sets Edns, Host, Port and Cookies before that
// call. Expected messages are put together from the header and question constants here plus a
// literal OPT record, and both sides pass through ToHex, so spacing in the literals does not
// matter. Later tests cover refused subnets and the cookie state that outlives a single query.
const std::string kHostLan = "04 686F7374 03 6C616E 00";
const std::string kAHostLan = kHostLan + "0001 0001";
// The two headers differ only in the last count, ARCOUNT: 0 for a plain query, 1 when an OPT
// record follows. With the 14 bytes of kAHostLan each makes a query of 26 bytes, the figure the
// padding cases start from.
const std::string kHeaderOneQuestion = "1A2B 0100 0001 0000 0000 0000";
const std::string kHeaderWithOpt = "1A2B 0100 0001 0000 0000 0001";

std::string Hex(const std::string& spaced) { return ToHex(FromHex(spaced)); }

// The built query as hex with its identifier replaced by 1A2B.
std::string BuiltQuery(const TIdQuenvar& resolver) {
    TBytes query = resolver.PendingQuery;
    // PendingQueryLength is held apart from the buffer, so every comparison also checks that the
    // two agree.
    EXPECT_EQ(resolver.PendingQueryLength, static_cast<std::int32_t>(query.size()));
    // The comma keeps both assignments under the size check; a query shorter than two bytes then
    // shows up as a failed comparison instead of a write out of bounds. Only the local copy is
    // changed.
    if (query.size() >= 2) query[0] = 0x1A, query[1] = 0x2B;
    return ToHex(query);
}

// Everything but Enabled keeps its default, so the expected records also pin those defaults, such
// as payload 1232 (04D0).
TEdnsSettings On() {
    TEdnsSettings settings;
    settings.Enabled = true;
    return settings;
}

// Takes a plain function pointer, to which only a lambda without captures converts; a change that
// needs a local variable has to be made directly on the settings.
TEdnsSettings With(void (*change)(TEdnsSettings&)) {
    TEdnsSettings settings = On();
    change(settings);
    return settings;
}

TClientSubnet Subnet(std::uint16_t family, std::uint8_t prefix, std::string addressHex) {
    return {family, prefix, 0, FromHex(addressHex)};
}

struct QueryCase {
    const char* Name;
    TEdnsSettings Edns;
    std::string Expected;  // with identifier 1A2B
};

TEST(EdnsQuery, TheOptRecordFollowsTheQuestionOnlyWhenEnabled) {
    const QueryCase cases[] = {
        {"off: the plain query", {}, kHeaderOneQuestion + kAHostLan},
        {"off, with options set: still the plain query",
         [] {
             // Enabled stays false here while the options are set, which shows that no option
             // brings in an OPT record by itself.
             TEdnsSettings settings;
             settings.Nsid = settings.DnssecOk = settings.Cookie = true;
             settings.PaddingBlock = 128;
             return settings;
         }(),
         kHeaderOneQuestion + kAHostLan},
        {"on: payload 1232, version 0, no flags, no options", On(),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 0000"},
        {"payload 4096 and DO", With([](TEdnsSettings& s) { s.UdpPayloadSize = 4096, s.DnssecOk = true; }),
         kHeaderWithOpt + kAHostLan + "00 0029 1000 00 00 8000 0000"},
        {"payload below 512 sent as given", With([](TEdnsSettings& s) { s.UdpPayloadSize = 100; }),
         kHeaderWithOpt + kAHostLan + "00 0029 0064 00 00 0000 0000"},
        {"NSID asked with an empty option", With([](TEdnsSettings& s) { s.Nsid = true; }),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 0004 0003 0000"},
        {"client subnet 192.0.2.77/24: three address bytes, scope 0",
         With([](TEdnsSettings& s) { s.ClientSubnet = Subnet(1, 24, "C000024D"); }),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 000B 0008 0007 0001 18 00 C00002"},
        {"client subnet 10.1.255.1/20: the bits behind the prefix cleared",
         With([](TEdnsSettings& s) { s.ClientSubnet = Subnet(1, 20, "0A01FF01"); }),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 000B 0008 0007 0001 14 00 0A01F0"},
        {"client subnet 2001:db8:abcd::/40",
         With([](TEdnsSettings& s) { s.ClientSubnet = Subnet(2, 40, "20010DB8ABCD00000000000000000000"); }),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 000D 0008 0009 0002 28 00 20010DB8AB"},
        {"client subnet /0: no address bytes", With([](TEdnsSettings& s) { s.ClientSubnet = Subnet(1, 0, "C0000201"); }),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 0008 0008 0004 0001 00 00"},
        // 26 bytes of query, 11 of OPT record, 4 of option header: 87 zero bytes make 128.
        {"padding to the 128-byte block", With([](TEdnsSettings& s) { s.PaddingBlock = 128; }),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 005B 000C 0057" + std::string(87 * 2, '0')},
        {"padding to a block the query already fills: an empty option",
         With([](TEdnsSettings& s) { s.PaddingBlock = 41; }),
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 0004 000C 0000"},
        {"NSID and subnet before the padding, which counts them",
         With([](TEdnsSettings& s) {
             // Three options in one record fix their order: NSID, subnet, padding. The record's
             // length is 4 + 9 + 14 = 27 (001B), and 54 + 10 bytes of padding end exactly on 64.
             s.Nsid = true;
             s.ClientSubnet = Subnet(1, 8, "0A");
             s.PaddingBlock = 64;
         }),
         // 26 + 11 + 4 (NSID) + 9 (subnet) + 4 = 54: 10 bytes of padding.
         kHeaderWithOpt + kAHostLan + "00 0029 04D0 00 00 0000 001B 0003 0000 0008 0005 0001 08 00 0A 000C 000A" +
             std::string(10 * 2, '0')},
    };
    for (const auto& c : cases) {
        // A new resolver for each case, so that no setting or cookie carries over from the one
        // before.
        TIdQuenvar resolver;
        resolver.QueryType = {qtA};
        resolver.Edns = c.Edns;
        resolver.BuildQuery("host.lan", nullptr, 1);
        EXPECT_EQ(BuiltQuery(resolver), Hex(c.Expected)) << c.Name;
        EXPECT_EQ(resolver.Header.ARCount, c.Edns.Enabled ? 1 : 0) << c.Name;
        // Skips cases without a block, where the remainder would divide by zero, and the disabled
        // case, whose 26 bytes are no multiple of its block of 128.
        if (c.Edns.PaddingBlock > 0 && c.Edns.Enabled) {
            EXPECT_EQ(resolver.PendingQuery.size() % c.Edns.PaddingBlock, 0u) << c.Name;
        }
    }
}

// The SOA fills the authority section and the OPT record the additional one, so both counts are 1
// and OPT comes last. The SOA data take 3 + 3 bytes for the names "a" and "b" and 20 for five
// numbers: 26, or 001A. Only the serial is set; the other four numbers are expected as zero.
TEST(EdnsQuery, AnIncrementalTransferCarriesTheOptBehindItsZoneSoa) {
    TSOARecord soa;
    soa.Name = "lan";
    soa.PrimaryNameServer = "a";
    soa.ResponsibleMailbox = "b";
    soa.Serial = 7;
    TIdQuenvar resolver;
    resolver.QueryType = {qtIXFR};
    resolver.Edns = On();
    resolver.BuildQuery("lan", &soa, 1);
    EXPECT_EQ(BuiltQuery(resolver),
              Hex("1A2B 0100 0001 0000 0001 0001 03 6C616E 00 00FB 0001"
                  "03 6C616E 00 0006 0001 00000000 001A 01 61 00 01 62 00 00000007 00000000 00000000 00000000 00000000"
                  "00 0029 04D0 00 00 0000 0000"));
}

// Prefixes 33 and 129 are each one past the longest for their family, 32 and 128. In the third
// case prefix and address fit together, so the family alone is at fault.
TEST(EdnsQuery, ASubnetThatNoOptionCanCarryIsRefused) {
    const struct {
        TEdnsSettings Edns;
        const char* Message;
    } cases[] = {
        {With([](TEdnsSettings& s) { s.ClientSubnet = Subnet(1, 33, "C0000201"); }),
         "Client subnet prefix /33 is longer than an IPv4 address"},
        {With([](TEdnsSettings& s) { s.ClientSubnet = Subnet(2, 129, ""); }),
         "Client subnet prefix /129 is longer than an IPv6 address"},
        {With([](TEdnsSettings& s) { s.ClientSubnet = Subnet(3, 8, "01"); }),
         "Client subnet family 3 is neither IPv4 (1) nor IPv6 (2)"},
    };
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        resolver.QueryType = {qtA};
        resolver.Edns = c.Edns;
        EXPECT_THAT([&] { resolver.BuildQuery("host.lan", nullptr, 1); },
                    ThrowsMessage<EIdQuenvarError>(StrEq(c.Message)));
    }
}

// The COOKIE option: the resolver's client cookie, and behind it the server
// cookie kept for the server asked, never one kept for another.
TEST(EdnsQuery, CookiesCarryTheClientCookieAndTheServerCookieOfThatServer) {
    // The OPT record up to its length field; each case adds the length and the option. With a
    // server cookie that is 4 + 8 + 16 = 28 bytes (001C), without one 4 + 8 = 12 (000C).
    const std::string plainOpt = "00 0029 04D0 00 00 0000";
    const TClientCookie client = {1, 2, 3, 4, 5, 6, 7, 8};
    const TBytes server = FromHex("A1A2A3A4A5A6A7A8 B1B2B3B4B5B6B7B8");
    const struct {
        const char* Name;
        std::string Host;
        std::int32_t Port;
        std::string Expected;
    } cases[] = {
        {"the server whose cookie is kept", "192.0.2.53", 53,
         kHeaderWithOpt + kAHostLan + plainOpt + "001C 000A 0018 0102030405060708 A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8"},
        {"another server", "192.0.2.54", 53, kHeaderWithOpt + kAHostLan + plainOpt + "000C 000A 0008 0102030405060708"},
        {"the same address on another port", "192.0.2.53", 5353,
         kHeaderWithOpt + kAHostLan + plainOpt + "000C 000A 0008 0102030405060708"},
    };
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        resolver.QueryType = {qtA};
        resolver.Edns = On();
        resolver.Edns.Cookie = true;
        // Set beforehand to make the bytes predictable; with no client cookie present, BuildQuery
        // would draw one.
        resolver.Cookies.Client = client;
        // Kept under address and port together, which is why the same address on port 5353 gets
        // the client cookie alone.
        resolver.Cookies.KeepServerCookie("192.0.2.53", 53, server);
        resolver.Host = c.Host;
        resolver.Port = c.Port;
        resolver.BuildQuery("host.lan", nullptr, 1);
        EXPECT_EQ(BuiltQuery(resolver), Hex(c.Expected)) << c.Name;
    }
}

TEST(EdnsQuery, AClientCookieIsDrawnOnceAndKeptForEveryQuery) {
    TIdQuenvar resolver;
    resolver.QueryType = {qtA};
    resolver.Edns = On();
    EXPECT_FALSE(resolver.Cookies.Client);
    resolver.BuildQuery("host.lan", nullptr, 1);
    EXPECT_FALSE(resolver.Cookies.Client) << "drawn without being asked for";

    resolver.Edns.Cookie = true;
    resolver.BuildQuery("host.lan", nullptr, 1);
    // Fatal on failure, because the next line dereferences the optional.
    ASSERT_TRUE(resolver.Cookies.Client);
    const TClientCookie first = *resolver.Cookies.Client;
    const TBytes cookieOption = FromHex("000A 0008" + ToHex(TBytes(first.begin(), first.end())));
    const TBytes firstQuery = resolver.PendingQuery;
    // The cookie is the only option and OPT the last record, so the option is the final 12 bytes
    // of the query: 4 of option header and 8 of cookie.
    EXPECT_TRUE(std::equal(cookieOption.begin(), cookieOption.end(), firstQuery.end() - 12));

    resolver.BuildQuery("other.lan", nullptr, 1);
    EXPECT_EQ(*resolver.Cookies.Client, first);
    EXPECT_TRUE(std::equal(cookieOption.begin(), cookieOption.end(), resolver.PendingQuery.end() - 12));

    // Another resolver draws its own (the chance of the same 64 bits is nil).
    TIdQuenvar other;
    other.QueryType = {qtA};
    // Copies the settings but not Cookies, so this resolver starts without a client cookie and has
    // to draw one.
    other.Edns = resolver.Edns;
    other.BuildQuery("host.lan", nullptr, 1);
    ASSERT_TRUE(other.Cookies.Client);
    EXPECT_NE(*other.Cookies.Client, first);
}

}  // namespace
}  // namespace quenvar
