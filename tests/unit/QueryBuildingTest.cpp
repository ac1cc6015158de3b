// Query messages as BuildQuery writes them, and the forward name encoding.

#include <memory>
#include <optional>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Ten bytes with the closing zero. With QTYPE and QCLASS a question takes 14, and with the header
// a query for host.lan takes 26.
const std::string kHostLan = "04 686F7374 03 6C616E 00";

// The built query as hex, its random identifier replaced by 1A2B after checking
// that it is the one Header holds.
std::string BuiltQueryWithId1A2B(const TIdQuenvar& resolver) {
    // A reference to the resolver's own buffer. The identifier is replaced in a copy further down,
    // so the resolver still holds the message it built.
    const TBytes& query = resolver.PendingQuery;
    EXPECT_EQ(resolver.PendingQueryLength, static_cast<std::int32_t>(query.size()));
    // A query without a whole header has no identifier to compare or replace. Returning it as it
    // is keeps the indexing below in bounds and lets the caller's comparison show what was built.
    if (query.size() < 12) return ToHex(query);
    // The identifier is sent high byte first, so bytes 1A 2B must equal 0x1A2B in Header.
    EXPECT_EQ(query[0] << 8 | query[1], resolver.Header.ID);
    // 0xFFFF is a value the resolver must not draw as an identifier.
    EXPECT_NE(resolver.Header.ID, 0xFFFF);
    TBytes patched = query;
    patched[0] = 0x1A;
    patched[1] = 0x2B;
    return ToHex(patched);
}

// Going through bytes and back gives the expected text the same form as ToHex's output, so the
// spaces that make the cases readable don't count in the comparison.
std::string Hex(const std::string& spaced) { return ToHex(FromHex(spaced)); }

// Used by the general cases and by the PTR cases below; each row is built on a new resolver.
struct BuildCase {
    const char* name;
    TQueryType types;
    bool recursion;
    std::string queryName;
    std::uint16_t queryClass;
    std::string expected;  // with identifier 1A2B
};

TEST(BuildQuery, WritesHeaderAndQuestionEntries) {
    // Flags 0100 is the RD bit alone and the next word is the question count. QueryType is a set,
    // so the questions follow the enumerators and not the order written in a row. A transfer type
    // pushes out the ordinary types beside it, which leaves a count of 1.
    const BuildCase cases[] = {
        {"A host.lan, the 26-byte example", {qtA}, true, "host.lan", 1,
         "1A2B 0100 0001 0000 0000 0000" + kHostLan + "0001 0001"},
        {"recursion off", {qtA}, false, "host.lan", 1,
         "1A2B 0000 0001 0000 0000 0000" + kHostLan + "0001 0001"},
        {"MX and A: A entry first", {qtMX, qtA}, true, "host.lan", 1,
         "1A2B 0100 0002 0000 0000 0000" + kHostLan + "0001 0001" + kHostLan + "000F 0001"},
        {"five types in enumerator order", {qtSTAR, qtTXT, qtAAAA, qtNS, qtA}, true, "host.lan", 1,
         "1A2B 0100 0005 0000 0000 0000" + kHostLan + "0001 0001" + kHostLan + "0002 0001" + kHostLan +
             "0010 0001" + kHostLan + "001C 0001" + kHostLan + "00FF 0001"},
        {"class CH in every entry", {qtA, qtMX}, true, "host.lan", 3,
         "1A2B 0100 0002 0000 0000 0000" + kHostLan + "0001 0003" + kHostLan + "000F 0003"},
        {"trailing dot adds nothing", {qtA}, true, "host.lan.", 1,
         "1A2B 0100 0001 0000 0000 0000" + kHostLan + "0001 0001"},
        {"empty name asks for the root", {qtA}, true, "", 1, "1A2B 0100 0001 0000 0000 0000 00 0001 0001"},
        {"leading dot gives an empty first label", {qtA}, true, ".lan", 1,
         "1A2B 0100 0001 0000 0000 0000 00 03 6C616E 00 0001 0001"},
        {"two dots give an empty label between", {qtA}, true, "host..lan", 1,
         "1A2B 0100 0001 0000 0000 0000 04 686F7374 00 03 6C616E 00 0001 0001"},
        {"letter case kept", {qtA}, true, "HoSt.LaN", 1,
         "1A2B 0100 0001 0000 0000 0000 04 486F5374 03 4C614E 00 0001 0001"},
        {"AXFR alone", {qtAXFR}, true, "lan", 1, "1A2B 0100 0001 0000 0000 0000 03 6C616E 00 00FC 0001"},
        {"AXFR with A: a single question", {qtAXFR, qtA}, true, "lan", 1,
         "1A2B 0100 0001 0000 0000 0000 03 6C616E 00 00FC 0001"},
        {"IXFR alone", {qtIXFR}, true, "lan", 1, "1A2B 0100 0001 0000 0000 0000 03 6C616E 00 00FB 0001"},
        {"IXFR with MX: a single question", {qtIXFR, qtMX}, false, "lan", 1,
         "1A2B 0000 0001 0000 0000 0000 03 6C616E 00 00FB 0001"},
        {"PTR of a reverse name: unchanged", {qtPTR}, true, "1.2.0.192.In-Addr.Arpa", 1,
         "1A2B 0100 0001 0000 0000 0000 01 31 01 32 01 30 03 313932 07 496E2D41646472 04 41727061 00 000C 0001"},
    };
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        resolver.QueryType = c.types;
        resolver.AllowRecursiveQueries = c.recursion;
        // No zone record is passed, so the IXFR rows too end after their question, with an
        // authority count of 0.
        resolver.BuildQuery(c.queryName, nullptr, c.queryClass);
        EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex(c.expected)) << c.name;
    }
}

// The AD bit (0x0020) only when asked: a resolver's queries keep their bytes
// unless QueryADFlag is set (RFC 6840, 5.7).
TEST(BuildQuery, TheAdBitOnlyWhenAsked) {
    // RD and AD are separate bits of the flags word: both set give 0100 + 0020 = 0120, and AD
    // without recursion gives 0020.
    const struct {
        const char* name;
        std::optional<bool> adFlag;  // none: left as a new resolver has it
        bool recursion;
        std::string expected;  // with identifier 1A2B
    } cases[] = {
        {"a new resolver: AD clear", std::nullopt, true, "1A2B 0100 0001 0000 0000 0000" + kHostLan + "0001 0001"},
        {"asked: AD beside RD", true, true, "1A2B 0120 0001 0000 0000 0000" + kHostLan + "0001 0001"},
        {"asked, recursion off: AD alone", true, false, "1A2B 0020 0001 0000 0000 0000" + kHostLan + "0001 0001"},
        {"turned off again", false, true, "1A2B 0100 0001 0000 0000 0000" + kHostLan + "0001 0001"},
    };
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        resolver.QueryType = {qtA};
        resolver.AllowRecursiveQueries = c.recursion;
        // Assigned only when the row has a value, so the first row tests the default of a new
        // resolver and not an explicit false.
        if (c.adFlag) resolver.QueryADFlag = *c.adFlag;
        resolver.BuildQuery("host.lan", nullptr, 1);
        EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex(c.expected)) << c.name;
    }
}

// QueryTypeCodes asks any code (RFC 3597) instead of QueryType, one question
// each in the order given.
TEST(BuildQuery, TypeCodesAskAnyCodeInTheirOrder) {
    struct CodesCase {
        const char* name;
        std::vector<std::uint16_t> codes;
        TQueryType types;  // set beside the codes, which win
        std::string queryName;
        std::string expected;  // with identifier 1A2B
    };
    // The codes appear in hex in the question: 65 is 0041, 33 is 0021. Rules tied to a type hold
    // for its bare code as well: 12 turns an address into its reverse name, and 252 drops the
    // other codes and leaves one question.
    const CodesCase cases[] = {
        {"HTTPS, a code without an enumerator", {65}, {}, "host.lan",
         "1A2B 0100 0001 0000 0000 0000" + kHostLan + "0041 0001"},
        {"the highest code", {65535}, {}, "host.lan", "1A2B 0100 0001 0000 0000 0000" + kHostLan + "FFFF 0001"},
        {"in the order given, not by code", {28, 1}, {}, "host.lan",
         "1A2B 0100 0002 0000 0000 0000" + kHostLan + "001C 0001" + kHostLan + "0001 0001"},
        {"the codes win over QueryType", {33}, {qtA, qtMX}, "host.lan",
         "1A2B 0100 0001 0000 0000 0000" + kHostLan + "0021 0001"},
        {"PTR by its code asks an address's reverse name", {12}, {}, "192.0.2.1",
         "1A2B 0100 0001 0000 0000 0000 01 31 01 32 01 30 03 313932 07 696E2D61646472 04 61727061 00 000C 0001"},
        {"AXFR by its code: one question", {1, 252}, {}, "lan",
         "1A2B 0100 0001 0000 0000 0000 03 6C616E 00 00FC 0001"},
    };
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        // QueryType is assigned in each row, so the row with both lists shows that its A and MX
        // leave no trace in the message.
        resolver.QueryType = c.types;
        resolver.QueryTypeCodes = c.codes;
        resolver.BuildQuery(c.queryName, nullptr, 1);
        EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex(c.expected)) << c.name;
    }
}

TEST(BuildQuery, EveryOrdinaryTypeCarriesItsCode) {
    // QTYPE of each enumerator from qtA to qtSTAR, the two transfers left out.
    const std::uint16_t codes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                   15, 16, 21, 22, 23, 24, 28, 37, 38, 39, 40, 41, 255};
    TIdQuenvar resolver;
    // The count 001B is 27, the number of entries in codes. A type added to the enumeration
    // changes this count and needs its code in the list as well.
    std::string expected = "1A2B 0100 001B 0000 0000 0000";
    for (int i = 0; i < QueryRecordTypeCount; ++i) {
        const auto type = static_cast<TQueryRecordTypes>(i);
        // Either transfer type would reduce the message to a single question and hide the codes of
        // the others.
        if (type != qtAXFR && type != qtIXFR) resolver.QueryType.Include(type);
    }
    for (const std::uint16_t code : codes) {
        // The code is written high byte first, as on the wire: 28 gives 00 1C.
        TBytes word = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)};
        expected += kHostLan + ToHex(word) + "0001";
    }
    resolver.BuildQuery("host.lan", nullptr, 1);
    EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex(expected));
}

// PTR questions for an address carry its reverse-lookup name; names that
// already are reverse names, and host names, go out as they are.
TEST(BuildQuery, PtrQuestionsOfAddressesAskForTheirReverseNames) {
    // The pieces below are joined into whole messages; ptrIn begins with the zero byte that closes
    // the name, so the suffixes carry none.
    const std::string header = "1A2B 0100 0001 0000 0000 0000";
    const std::string ptrIn = "00 000C 0001";
    const std::string inAddrArpa = "07 696E2D61646472 04 61727061";
    const std::string ip6Int = "03 495036 03 494E54";
    std::string v6Digits = "01 31";  // 2001:db8::1, last digit first
    // An IPv6 address has 32 hex digits, each a label of its own. Reversed, 2001:db8::1 starts
    // with 1, then come 23 zeros, then 8 b d 0 1 0 0 2, which makes 1 + 23 + 8 = 32.
    for (int i = 0; i < 23; ++i) v6Digits += "01 30";
    v6Digits += "01 38 01 62 01 64 01 30 01 31 01 30 01 30 01 32";
    const BuildCase cases[] = {
        {"IPv4 address", {qtPTR}, true, "192.0.2.1", 1, header + "01 31 01 32 01 30 03 313932" + inAddrArpa + ptrIn},
        {"IPv6 address under IP6.INT", {qtPTR}, true, "2001:db8::1", 1, header + v6Digits + ip6Int + ptrIn},
        {"in-addr.arpa name in lower case", {qtPTR}, true, "1.2.0.192.in-addr.arpa", 1,
         header + "01 31 01 32 01 30 03 313932" + inAddrArpa + ptrIn},
        {"IN-ADDR.ARPA name in capitals", {qtPTR}, true, "1.2.0.192.IN-ADDR.ARPA", 1,
         header + "01 31 01 32 01 30 03 313932 07 494E2D41444452 04 41525041" + ptrIn},
        {"ip6.arpa name in mixed case", {qtPTR}, true, "1.0.Ip6.Arpa", 1,
         header + "01 31 01 30 03 497036 04 41727061" + ptrIn},
        {"IP6.INT name in lower case", {qtPTR}, true, "1.0.ip6.int", 1,
         header + "01 31 01 30 03 697036 03 696E74" + ptrIn},
        {"host name", {qtPTR}, true, "host.lan", 1, header + kHostLan + "000C 0001"},
        {"A and PTR: the A entry keeps the address's four labels", {qtA, qtPTR}, true, "192.0.2.1", 1,
         "1A2B 0100 0002 0000 0000 0000 03 313932 01 30 01 32 01 31 00 0001 0001 01 31 01 32 01 30 03 313932" +
             inAddrArpa + ptrIn},
    };
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        resolver.QueryType = c.types;
        resolver.AllowRecursiveQueries = c.recursion;
        resolver.BuildQuery(c.queryName, nullptr, c.queryClass);
        EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex(c.expected)) << c.name;
    }
}

// The type set also holds A, whose question would be valid alone, yet the bad address leaves no
// question in the message at all.
TEST(BuildQuery, PtrQuestionForAnInvalidIPv6TextRaisesWithOnlyTheHeaderBuilt) {
    TIdQuenvar resolver;
    resolver.QueryType = {qtA, qtPTR};
    EXPECT_THAT([&] { resolver.BuildQuery("1::2::3", nullptr, 1); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid IP V6 Address. 1::2::3")));
    EXPECT_EQ(resolver.PendingQueryLength, 12);
    // The header already counts both questions when the error is raised, so what is left in
    // PendingQuery is not a message to send.
    EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex("1A2B 0100 0002 0000 0000 0000"));
}

TEST(BuildQuery, HeaderHoldsTheQueryHeaderAfterwards) {
    TIdQuenvar resolver;
    // Gives the flags and all four counts values that differ from those expected below, so a field
    // that BuildQuery fails to reset shows up.
    resolver.Header.ParseHeader(FromHex("1234 8583 0002 0003 0004 0005"));  // left by an earlier reply
    resolver.QueryType = {qtA, qtMX};
    resolver.BuildQuery("host.lan", nullptr, 1);
    // Only RD is left: the response bit and the status 3 of the earlier 8583 must be gone.
    EXPECT_EQ(resolver.Header.Flags, 0x0100);
    EXPECT_EQ(resolver.Header.QDCount, 2);
    EXPECT_EQ(resolver.Header.ANCount, 0);
    EXPECT_EQ(resolver.Header.NSCount, 0);
    EXPECT_EQ(resolver.Header.ARCount, 0);
}

TEST(BuildQuery, NoTypeSelectedEmptiesThePendingQuery) {
    TIdQuenvar resolver;
    resolver.QueryType = {qtA};
    resolver.BuildQuery("host.lan", nullptr, 1);
    const std::uint16_t firstId = resolver.Header.ID;
    // Makes sure there is a query to empty: 12 bytes of header and 14 of question. Without it the
    // checks for emptiness could pass on a resolver that built nothing.
    ASSERT_EQ(resolver.PendingQueryLength, 26);

    // A fresh random identifier may equal the first one by chance. Building up to eight times, and
    // stopping at the first difference, keeps such a coincidence from failing the test.
    for (int attempt = 0; attempt < 8 && resolver.Header.ID == firstId; ++attempt) {
        resolver.QueryType = {};
        resolver.BuildQuery("other.lan", nullptr, 1);
    }
    EXPECT_TRUE(resolver.PendingQuery.empty());
    EXPECT_EQ(resolver.PendingQueryLength, 0);
    EXPECT_NE(resolver.Header.ID, firstId) << "a new identifier is drawn also without a question";
    // The header fields are still set up as for a query, with RD on, although no bytes are
    // pending.
    EXPECT_EQ(resolver.Header.Flags, 0x0100);
    EXPECT_EQ(resolver.Header.QDCount, 0);
}

// IXFR alone is accepted without a zone record, as the first cases show; the two transfers
// together are not. With a record the same pair gives an AXFR query, tested further down.
TEST(BuildQuery, BothTransfersWithoutZoneRecordSayTheRecordIsMissing) {
    TIdQuenvar resolver;
    resolver.QueryType = {qtAXFR, qtIXFR};
    EXPECT_THAT([&] { resolver.BuildQuery("lan", nullptr, 1); },
                ThrowsMessage<EIdQuenvarError>(AllOf(ContainsRegex("[Zz]one record"), HasSubstr("missing"))));
}

// The client's SOA for the zone lan: serial 2024010101 (78A3F175), server
// ns.lan, mailbox hostmaster.lan, TTL 3600.
std::unique_ptr<TSOARecord> HeldSoa() {
    // The caller owns the record. Its fields must agree with kHeldSoaRecord, which spells the same
    // values in hex, so the two have to be changed together.
    auto soa = std::make_unique<TSOARecord>();
    soa->Name = "lan";
    soa->TTL = 3600;
    soa->PrimaryNameServer = "ns.lan";
    soa->ResponsibleMailbox = "hostmaster.lan";
    soa->Serial = 2024010101;
    soa->Refresh = 3600;
    soa->Retry = 900;
    soa->Expire = 604800;
    soa->MinimumTTL = 300;
    return soa;
}

// RDLENGTH 002C is 44: 8 bytes for ns.lan, 16 for hostmaster.lan and five numbers of 4 bytes.
// CLASS is a placeholder and no hex, so the text has to go through WithClass before it can be
// decoded.
const std::string kHeldSoaRecord =
    "03 6C616E 00 0006 CLASS 00000E10 002C"
    "02 6E73 03 6C616E 00  0A 686F73746D6173746572 03 6C616E 00"
    "78A3F175 00000E10 00000384 00093A80 0000012C";

std::string WithClass(std::string hex, const std::string& classHex) {
    // Works on its own copy of the text, as the parameter is taken by value. The placeholder must
    // be present: without it find returns npos and replace throws std::out_of_range.
    hex.replace(hex.find("CLASS"), 5, classHex);
    return hex;
}

// An incremental transfer tells the server which serial it holds: the SOA
// goes into the authority section, uncompressed (RFC 1995).
TEST(BuildQuery, IxfrCarriesTheZoneRecordInTheAuthoritySection) {
    // The third count, 0001, announces the SOA in the authority section. The record takes the
    // class of the query, so class 3 appears both in the question and in the record.
    const struct {
        const char* name;
        TQueryType types;
        std::uint16_t queryClass;
        std::string expected;
    } cases[] = {
        {"IXFR", {qtIXFR}, 1,
         "1A2B 0100 0001 0000 0001 0000 03 6C616E 00 00FB 0001" + WithClass(kHeldSoaRecord, "0001")},
        {"IXFR with MX", {qtIXFR, qtMX}, 1,
         "1A2B 0100 0001 0000 0001 0000 03 6C616E 00 00FB 0001" + WithClass(kHeldSoaRecord, "0001")},
        {"IXFR of class CH: the record's class too", {qtIXFR}, 3,
         "1A2B 0100 0001 0000 0001 0000 03 6C616E 00 00FB 0003" + WithClass(kHeldSoaRecord, "0003")},
        {"AXFR: no zone record", {qtAXFR}, 1, "1A2B 0100 0001 0000 0000 0000 03 6C616E 00 00FC 0001"},
        {"AXFR and IXFR: an AXFR query with flag 0020, no zone record", {qtAXFR, qtIXFR}, 1,
         "1A2B 0120 0001 0000 0000 0000 03 6C616E 00 00FC 0001"},
    };
    // One record serves all the rows. BuildQuery gets a plain pointer and the unique_ptr here
    // keeps ownership, so the record must outlive the loop.
    const auto held = HeldSoa();
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        resolver.QueryType = c.types;
        resolver.BuildQuery("lan", held.get(), c.queryClass);
        EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex(c.expected)) << c.name;
        // AXFR wins over IXFR when both are chosen, so a set that contains it has no authority
        // record; the remaining rows are IXFR and have one.
        EXPECT_EQ(resolver.Header.NSCount, c.types.Contains(qtAXFR) ? 0 : 1) << c.name;
    }
}

TEST(BuildQuery, IxfrZoneRecordMustBeAnSoa) {
    TIdQuenvar resolver;
    resolver.QueryType = {qtIXFR};
    // Any record class other than TSOARecord would do; the error names the class it was given,
    // here TARecord.
    TARecord notSoa;
    EXPECT_THAT([&] { resolver.BuildQuery("lan", &notSoa, 1); },
                ThrowsMessage<EIdQuenvarError>(
                    StrEq("Zone record is not an SOA record: an IXFR query carries the zone's TSOARecord, not a "
                          "TARecord")));
}

TEST(BuildQuery, EachBuildDrawsAFreshIdentifierForItsOwnName) {
    TIdQuenvar resolver;
    resolver.QueryType = {qtA};
    std::set<std::uint16_t> ids;
    for (int i = 0; i < 16; ++i) {
        // The two names differ in length and alternate on the same resolver, so bytes left over
        // from the build before would change the message.
        const std::string name = i % 2 ? "odd.lan" : "even.lan";
        resolver.BuildQuery(name, nullptr, 1);
        const std::string encoded = i % 2 ? "03 6F6464 03 6C616E 00" : "04 6576656E 03 6C616E 00";
        EXPECT_EQ(BuiltQueryWithId1A2B(resolver), Hex("1A2B 0100 0001 0000 0000 0000" + encoded + "0001 0001"));
        ids.insert(resolver.Header.ID);
    }
    // Single repeats among random identifiers are allowed, so the test asks only that the sixteen
    // builds didn't all get the same one.
    EXPECT_GT(ids.size(), 1u);
}

TEST(Resolve, NoTypeSelectedFailsBeforeAnythingIsSent) {
    TIdQuenvar resolver;  // Host is empty: any attempt to send would fail differently
    // With no type there is no question to ask, and Resolve must report the count of 0 itself
    // instead of passing an empty message on.
    resolver.QueryType = {};
    EXPECT_THAT([&] { resolver.Resolve("host.lan"); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid Query Count 0")));
    EXPECT_TRUE(resolver.PendingQuery.empty());
    EXPECT_EQ(resolver.PendingQueryLength, 0);
    EXPECT_TRUE(resolver.RawReply.empty());
}

TEST(Resolve, InvalidIPv6PtrNameFailsBeforeAnythingIsSent) {
    TIdQuenvar resolver;  // Host is empty: any attempt to send would fail differently
    resolver.QueryType = {qtPTR};
    // The interface suffix %eth0 is not accepted as part of an IPv6 address, so no reverse name
    // can be made from this text.
    EXPECT_THAT([&] { resolver.Resolve("fe80::1%eth0"); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid IP V6 Address. fe80::1%eth0")));
    // Unlike the case without a type, where nothing is pending, the header was already written
    // when the name was refused.
    EXPECT_EQ(resolver.PendingQueryLength, 12);
    EXPECT_TRUE(resolver.RawReply.empty());
}

TEST(EncodeDomainName, GivesLengthPrefixedLabelsWithoutTheClosingZero) {
    struct Case {
        const char* name;
        std::string dotted;
        std::string expected;
    };
    // Only a dot at the end is dropped; one at the start or two in a row give a label of length
    // 00. The length byte is the plain byte count, so 63 gives 3F and 64 gives 40: this function
    // applies no length rule.
    const Case cases[] = {
        {"two labels", "host.lan", "04 686F7374 03 6C616E"},
        {"trailing dot", "host.lan.", "04 686F7374 03 6C616E"},
        {"empty", "", ""},
        {"single label", "lan", "03 6C616E"},
        {"leading dot", ".lan", "00 03 6C616E"},
        {"two dots", "a..b", "01 61 00 01 62"},
        {"case and bytes kept", "\xC3\xA9X.lan", "03 C3A958 03 6C616E"},
        {"label of 63", std::string(63, 'a'), "3F" + test::HexRun(63)},
        {"label of 64: no limit", std::string(64, 'b') + ".x", "40" + test::HexRun(64, "62") + "01 78"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToHex(EncodeDomainName(c.dotted)), Hex(c.expected)) << c.name;
}

}  // namespace
}  // namespace quenvar
