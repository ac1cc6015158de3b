// Names as zone-file text: the escapes a user types, the labels they make on
// the wire, the rules on those labels, and the queries of a resolver that
// takes its names so.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

std::string Hex(const std::string& spaced) { return ToHex(FromHex(spaced)); }

TEST(EncodeNameText, EscapesMakeTheBytesOfOneLabel) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Expected;  // the labels, without the closing zero
    };
    const Case cases[] = {
        {"plain", "host.lan", "04 686F7374 03 6C616E"},
        {"trailing dot", "host.lan.", "04 686F7374 03 6C616E"},
        {"the root", "", ""},
        {"the root as a dot", ".", ""},
        {"an escaped dot", "a\\.b.test", "03 612E62 04 74657374"},
        {"an escaped backslash", "a\\\\b.test", "03 615C62 04 74657374"},
        {"a backslash before a dot that ends a label", "a\\\\.b", "02 615C 01 62"},
        {"an escaped dot at the end", "a\\.", "02 612E"},
        {"\\DDD: a letter", "\\065b", "02 4162"},
        {"\\DDD: a dot is a byte of the label", "a\\046b", "03 612E62"},
        {"\\DDD: zero", "\\000.lan", "01 00 03 6C616E"},
        {"\\DDD: 255", "\\255", "01 FF"},
        {"\\DDD followed by a digit", "\\0491", "02 3131"},
        {"\\X: any other character as itself", "\\a\\-\\ b", "04 612D2062"},
        {"bytes outside ASCII as they are", "\xC3\xA9.lan", "02 C3A9 03 6C616E"},
        {"an empty label stays for the rules to refuse", "a..b", "01 61 00 01 62"},
        {"63 bytes of escapes", [] { std::string s; for (int i = 0; i < 63; ++i) s += "\\046"; return s; }(),
         "3F" + test::HexRun(63, "2E")},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHex(EncodeNameText(c.Text)), Hex(c.Expected)) << c.Name;
}

TEST(EncodeNameText, ABadEscapeIsRefusedSayingWhy) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Error;
    };
    const Case cases[] = {
        {"a backslash at the end", "a.test\\", "the name ends in a backslash that escapes nothing"},
        {"two digits at the end", "a\\25", "\\25 is no escape: a backslash takes three decimal digits"},
        {"two digits and a letter", "a\\25x.test", "\\25 is no escape"},
        {"one digit and a dot", "\\2.test", "\\2 is no escape"},
        {"over 255", "a\\256.test", "\\256 is over \\255"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { EncodeNameText(c.Text); },
                    ThrowsMessage<EIdQuenvarError>(StartsWith("Invalid host name: " + c.Error)))
            << c.Name;
    }
}

TEST(DottedName, WritesWhatReadsBackToTheSameLabels) {
    struct Case {
        const char* Name;
        std::vector<std::string> Labels;
        std::string Dotted;
    };
    const Case cases[] = {
        {"plain", {"host", "lan"}, "host.lan"},
        {"the root", {}, ""},
        {"a dot and a backslash inside labels", {"a.b", "c\\d"}, "a\\.b.c\\\\d"},
        {"other bytes as they are", {std::string("\0 x", 3)}, std::string("\0 x", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DottedName(c.Labels), c.Dotted) << c.Name;
        EXPECT_EQ(NameTextLabels(c.Dotted), c.Labels) << c.Name;
    }
}

// The length rules count the bytes that go on the wire, an escape as one.
TEST(CheckNameText, CountsTheBytesEscapesStandFor) {
    std::string label63;
    for (int i = 0; i < 63; ++i) label63 += "\\097";
    // 4 labels of 63 bytes and the closing zero: 257 bytes; three and one of 61: 255.
    const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    EXPECT_NO_THROW(CheckNameText(label63 + ".test"));
    EXPECT_NO_THROW(CheckNameText(longest));
    EXPECT_NO_THROW(CheckNameText("."));
    EXPECT_NO_THROW(CheckNameText("a\\..b"));  // the labels "a." and "b"
    EXPECT_THAT([&] { CheckNameText(label63 + "\\097.test"); },
                ThrowsMessage<EIdQuenvarError>(HasSubstr(" is 64 bytes long, at most 63 are allowed")));
    EXPECT_THAT([&] { CheckNameText(longest + "b"); },
                ThrowsMessage<EIdQuenvarError>(HasSubstr(" takes 256 bytes encoded, at most 255 are allowed")));
    EXPECT_THAT([] { CheckNameText("a..b"); }, ThrowsMessage<EIdQuenvarError>(HasSubstr("has an empty label")));
    EXPECT_THAT([] { CheckNameText("a\\25"); }, ThrowsMessage<EIdQuenvarError>(HasSubstr("\\25 is no escape")));
}

// A resolver told that its names are zone-file text asks for the labels the
// escapes spell, in every question it builds; left as it is, it sends the
// bytes as they are.
TEST(ZoneFileNames, TheQuestionCarriesTheEscapedLabels) {
    struct Case {
        const char* Name;
        bool ZoneFileNames;
        std::uint16_t Type;
        std::string Text;
        std::string Question;  // name, type, class
    };
    const Case cases[] = {
        {"an escaped dot", true, 1, "a\\.b.test", "03 612E62 04 74657374 00 0001 0001"},
        {"\\DDD", true, 1, "\\097\\000.test", "02 6100 04 74657374 00 0001 0001"},
        {"a PTR question for an address is still reversed", true, 12, "192.0.2.1",
         "01 31 01 32 01 30 03 313932 07 696E2D61646472 04 61727061 00 000C 0001"},
        {"a PTR question for a name with escapes", true, 12, "a\\.b", "03 612E62 00 000C 0001"},
        {"a zone transfer", true, 252, "a\\.b", "03 612E62 00 00FC 0001"},
        {"without ZoneFileNames: the backslash is a byte", false, 1, "a\\.b", "02 615C 01 62 00 0001 0001"},
    };
    for (const Case& c : cases) {
        TIdQuenvar resolver;
        resolver.ZoneFileNames = c.ZoneFileNames;
        resolver.QueryTypeCodes = {c.Type};
        resolver.BuildQuery(c.Text, nullptr, 1);
        const TBytes question(resolver.PendingQuery.begin() + 12, resolver.PendingQuery.end());
        EXPECT_EQ(ToHex(question), Hex(c.Question)) << c.Name;
    }
}

TEST(ZoneFileNames, ABadEscapeFailsBeforeAnythingIsSent) {
    TIdQuenvar resolver;  // Host is empty: any attempt to send would fail differently
    resolver.ZoneFileNames = true;
    resolver.QueryType = {qtA};
    EXPECT_THAT([&] { resolver.Resolve("a\\256.test"); },
                ThrowsMessage<EIdQuenvarError>(HasSubstr("Invalid host name: \\256 is over \\255")));
    EXPECT_TRUE(resolver.RawReply.empty());
}

}  // namespace
}  // namespace quenvar
