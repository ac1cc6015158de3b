// TDNSHeader (to and from its 12 wire bytes, flag operations) and the
// resolver's message texts.

#include <set>

#include <gtest/gtest.h>

#include "IdDNSCommon.h"
#include "Random.h"

namespace quenvar {
namespace {

// Moves headers between their wire bytes and a plain record of their six words, which the tables
// below can write as one brace list. One helper fills a header from such a record and another
// compares all six words, so the generating, parsing and flag tests also notice a change in a word
// that should have stayed as it was. The remaining tests turn codes into message texts and sample
// the random identifiers that new headers receive.
struct Fields {
    std::uint16_t ID, Flags, QDCount, ANCount, NSCount, ARCount;
};

// A new header starts with a random identifier, so all six words are overwritten here to make the
// result depend on f alone.
TDNSHeader HeaderWith(const Fields& f) {
    TDNSHeader header;
    header.ID = f.ID;
    header.Flags = f.Flags;
    header.QDCount = f.QDCount;
    header.ANCount = f.ANCount;
    header.NSCount = f.NSCount;
    header.ARCount = f.ARCount;
    return header;
}

// Uses EXPECT rather than ASSERT, so one run reports all the words that differ, each with the
// label of its case.
void ExpectFields(const TDNSHeader& header, const Fields& f, const char* name) {
    EXPECT_EQ(header.ID, f.ID) << name;
    EXPECT_EQ(header.Flags, f.Flags) << name;
    EXPECT_EQ(header.QDCount, f.QDCount) << name;
    EXPECT_EQ(header.ANCount, f.ANCount) << name;
    EXPECT_EQ(header.NSCount, f.NSCount) << name;
    EXPECT_EQ(header.ARCount, f.ARCount) << name;
}

TEST(GenerateHeader, WritesSixBigEndianWords) {
    struct Case {
        const char* name;
        Fields fields;
        const char* wire;
    };
    // The bytes 01 to 0C differ from each other, so exchanged fields or swapped bytes show up; the
    // standard query, with its three zero counts, could not reveal an exchange among those.
    const Case cases[] = {
        {"standard query", {0xABCD, 0x0100, 1, 0, 0, 0}, "ABCD 0100 0001 0000 0000 0000"},
        {"every field distinct", {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C}, "0102 0304 0506 0708 090A 0B0C"},
        {"all ones", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "FFFF FFFF FFFF FFFF FFFF FFFF"},
    };
    for (const auto& c : cases) {
        // Sixteen bytes are four more than a header takes, so writing over the start and leaving
        // the old tail would fail the comparison as well.
        TBytes output = FromHex("DEAD BEEF DEAD BEEF DEAD BEEF DEAD BEEF");  // replaced, not appended to
        HeaderWith(c.fields).GenerateHeader(output);
        EXPECT_EQ(output, FromHex(c.wire)) << c.name;
    }
}

TEST(ParseHeader, ReadsTheFirstTwelveBytes) {
    struct Case {
        const char* name;
        const char* wire;
        Fields fields;
    };
    const Case cases[] = {
        {"name error reply", "1234 8183 0001 0000 0001 0000", {0x1234, 0x8183, 1, 0, 1, 0}},
        {"every field distinct", "0102 0304 0506 0708 090A 0B0C", {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C}},
        {"13 bytes: the last ignored", "1234 8183 0001 0000 0001 0000 FF", {0x1234, 0x8183, 1, 0, 1, 0}},
        {"whole reply", "1A2B 8180 0001 0001 0000 0000 00 0001 0001", {0x1A2B, 0x8180, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        // No expected word is 9, so a word that the parser leaves unset cannot pass by chance.
        TDNSHeader header = HeaderWith({9, 9, 9, 9, 9, 9});
        EXPECT_EQ(header.ParseHeader(FromHex(c.wire)), 0) << c.name;
        ExpectFields(header, c.fields, c.name);
    }
}

TEST(ParseHeader, ShorterThanTwelveBytesReturnsMinusOneAndChangesNothing) {
    const Fields before = {0x0101, 0x0202, 3, 4, 5, 6};
    // These are 0, 1 and 11 bytes. The last one holds five complete words and half of the sixth,
    // so a parser that stored words before checking the length would already have changed the
    // header.
    for (const char* wire : {"", "12", "1234 8183 0001 0000 0001 00"}) {
        TDNSHeader header = HeaderWith(before);
        EXPECT_EQ(header.ParseHeader(FromHex(wire)), -1) << '"' << wire << '"';
        ExpectFields(header, before, wire);
    }
}

TEST(HeaderFlags, EachOperationTouchesOnlyItsBits) {
    struct Case {
        const char* name;
        std::uint16_t before;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*operation)(TDNSHeader&);
        std::uint16_t after;
    };
    // Starting once from no bits and once from all the others separates setting a bit from
    // assigning or toggling the word: 0xFEFF with 0x0100 added is 0xFFFF, and 0x8183 without it is
    // 0x8083.
    const Case cases[] = {
        {"RD on, from none", 0x0000, [](TDNSHeader& h) { h.SetRecursionDesired(true); }, 0x0100},
        {"RD on, from all others", 0xFEFF, [](TDNSHeader& h) { h.SetRecursionDesired(true); }, 0xFFFF},
        {"RD off, from all", 0xFFFF, [](TDNSHeader& h) { h.SetRecursionDesired(false); }, 0xFEFF},
        {"RD off, from a reply's flags", 0x8183, [](TDNSHeader& h) { h.SetRecursionDesired(false); }, 0x8083},
        {"RD off, already off", 0x8083, [](TDNSHeader& h) { h.SetRecursionDesired(false); }, 0x8083},
        {"0x0020 on, from none", 0x0000, [](TDNSHeader& h) { h.SetFlag0020(true); }, 0x0020},
        {"0x0020 on, from all others", 0xFFDF, [](TDNSHeader& h) { h.SetFlag0020(true); }, 0xFFFF},
        {"0x0020 off, from all", 0xFFFF, [](TDNSHeader& h) { h.SetFlag0020(false); }, 0xFFDF},
        {"0x0020 on, with RD", 0x0100, [](TDNSHeader& h) { h.SetFlag0020(true); }, 0x0120},
        {"clear all", 0xFFFF, [](TDNSHeader& h) { h.ClearFlags(); }, 0x0000},
    };
    for (const auto& c : cases) {
        TDNSHeader header = HeaderWith({0x1111, c.before, 1, 2, 3, 4});
        c.operation(header);
        EXPECT_EQ(header.Flags, c.after) << c.name;
        ExpectFields(header, {0x1111, c.after, 1, 2, 3, 4}, c.name);
    }
}

TEST(HeaderFlags, RCodeIsTheLowFourBits) {
    struct Case {
        std::uint16_t flags;
        std::uint16_t rcode;
    };
    // The bits above the code must be masked off: 0xFFF0 gives 0 although twelve bits are set, and
    // 0x8FF5 gives 5.
    for (const Case c : {Case{0x8183, 3}, Case{0x8180, 0}, Case{0xFFF0, 0}, Case{0x000F, 15}, Case{0x8FF5, 5}}) {
        TDNSHeader header;
        header.Flags = c.flags;
        EXPECT_EQ(header.RCode(), c.rcode) << std::hex << c.flags;
    }
}

TEST(RCodeText, NamesEveryResponseCode) {
    // The index is the response code. Sixteen entries cover the whole four-bit range, and 6 to 15
    // share one text.
    const char* const expected[16] = {
        "RCode NO Error",
        "DNS Server Reports Query Format Error",
        "DNS Server Reports Query Server Error",
        "DNS Server Reports Query Name Error",
        "DNS Server Reports Query Not Implemented Error",
        "DNS Server Reports Query Refused Error",
        "Server Returned Unknown Error", "Server Returned Unknown Error", "Server Returned Unknown Error",
        "Server Returned Unknown Error", "Server Returned Unknown Error", "Server Returned Unknown Error",
        "Server Returned Unknown Error", "Server Returned Unknown Error", "Server Returned Unknown Error",
        "Server Returned Unknown Error",
    };
    for (std::uint16_t rcode = 0; rcode < 16; ++rcode) EXPECT_EQ(RCodeText(rcode), expected[rcode]) << rcode;
}

TEST(RCodeText, OfAParsedReply) {
    TDNSHeader header;
    ASSERT_EQ(header.ParseHeader(FromHex("1234 8183 0001 0000 0001 0000")), 0);
    EXPECT_EQ(RCodeText(header.RCode()), "DNS Server Reports Query Name Error");
}

TEST(ResolverErrorText, FillsTheNumberIntoTheTextOfTheCode) {
    struct Case {
        int code;
        int number;
        const char* text;
    };
    // The number is appended as given and not compared with the limit in the text, as 29 after
    // "Less than 12 bytes" shows. Codes outside 1 to 6 give an empty text, not an error.
    const Case cases[] = {
        {1, 0, "Invalid Query Count 0"},
        {2, 3, "Invalid Packet Size 3"},
        {2, 2, "Invalid Packet Size 2"},
        {3, 4, "Received Packet is too small. Less than 4 bytes 4"},
        {4, 4660, "Invalid Header Id 4660"},
        {4, 6699, "Invalid Header Id 6699"},
        {5, 29, "Received Packet is too small. Less than 12 bytes 29"},
        {6, -7, "Received Packet is too small. -7"},
        {7, 3, ""},
        {0, 3, ""},
        {-1, 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolverErrorText(c.code, c.number), c.text) << c.code;
}

TEST(FormatText, FillsAnAddressText) {
    EXPECT_EQ(FormatText(texts::InvalidIPv6Address, std::string("fe80::g")), "Invalid IP V6 Address. fe80::g");
}

TEST(MessageId, NeverDrawsTheHighestValue) {
    // 300000 draws meet any given 16-bit value with a probability above 99%.
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 300000; ++i) {
        const std::uint16_t id = RandomMessageId();
        // ASSERT leaves the test at the first hit, so a broken generator does not report the same
        // failure again and again.
        ASSERT_NE(id, 0xFFFF);
        (id < 0x8000 ? sawLow : sawHigh) = true;
    }
    EXPECT_TRUE(sawLow && sawHigh) << "identifiers do not spread over the range";
}

TEST(MessageId, NewHeadersDrawDifferentIdentifiers) {
    std::set<std::uint16_t> ids;
    for (int i = 0; i < 64; ++i) {
        const TDNSHeader header;
        ASSERT_NE(header.ID, 0xFFFF);
        // The identifier is compared with itself because it cannot be predicted; the check that
        // counts here is that the flags and the four counts start at zero.
        ExpectFields(header, {header.ID, 0, 0, 0, 0, 0}, "new header");
        ids.insert(header.ID);
    }
    // Duplicates are legitimate in random draws: among 64 identifiers some pair coincides in about
    // 3% of runs, so asking for 64 distinct ones would fail now and then.
    EXPECT_GT(ids.size(), 32u);
}

}  // namespace
}  // namespace quenvar
