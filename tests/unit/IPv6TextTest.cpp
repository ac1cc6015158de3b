// IPv6 address text: which texts are addresses, their expanded and full
// forms, and the text replacement they are built on.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "IdDNSCommon.h"

namespace quenvar {
namespace {

using namespace std::string_literals;

// Feeds address texts from two tables to the validity check, the expansion of "::" and the padded
// full form, and tests separately the text replacement beneath them. Both tables share this row
// type and one checking loop. The forms are compared for rejected texts too, because expanding a
// text does not decide whether it is an address.
struct AddressCase {
    const char* Label;
    std::string Text;
    // Independent of the two forms below: "1:2:3" expands to itself and pads to 0001:0002:0003,
    // yet it is no address, since it has three groups and no "::".
    bool Valid;
    // Zero groups are written with four digits, while groups from the text keep their spelling, so
    // "::1" ends in ":1" here. An absent value means no check, which differs from expecting an
    // empty text.
    std::optional<std::string> Expanded;  // checked when given
    // Short groups are padded on the left to four digits, so 1 becomes 0001. Longer ones are not
    // cut: 12345 and multi stay whole.
    std::optional<std::string> Full;      // checked when given
};

// Addresses that stand for eight groups of hex digits.
const AddressCase ValidCases[] = {
    {":: alone is eight zero groups", "::", true, "0000:0000:0000:0000:0000:0000:0000:0000",
     "0000:0000:0000:0000:0000:0000:0000:0000"},
    {"::1", "::1", true, "0000:0000:0000:0000:0000:0000:0000:1", "0000:0000:0000:0000:0000:0000:0000:0001"},
    {"2001:db8::1", "2001:db8::1", true, "2001:db8:0000:0000:0000:0000:0000:1",
     "2001:0db8:0000:0000:0000:0000:0000:0001"},
    {"eight groups need no expansion", "fe80:0:0:0:0:0:0:1", true, "fe80:0:0:0:0:0:0:1",
     "fe80:0000:0000:0000:0000:0000:0000:0001"},
    {"trailing :: keeps the letter case", "2001:DB8::", true, "2001:DB8:0000:0000:0000:0000:0000:0000",
     "2001:0DB8:0000:0000:0000:0000:0000:0000"},
    {":: standing for one group", "1:2:3:4:5:6::7", true, "1:2:3:4:5:6:0000:7",
     "0001:0002:0003:0004:0005:0006:0000:0007"},
    {"leading empty group counts as zero", ":1:2:3:4:5:6:7", true, ":1:2:3:4:5:6:7",
     "0000:0001:0002:0003:0004:0005:0006:0007"},
    {"single-digit groups", "a:b:c:d:e:f:0:1", true, "a:b:c:d:e:f:0:1", "000a:000b:000c:000d:000e:000f:0000:0001"},
    {"three colons inside count as one ::", "1:::2", true, "1:0000:0000:0000:0000:0000::2",
     "0001:0000:0000:0000:0000:0000:0000:0002"},
    {":: at the end of eight groups adds a zero group in their place", "1:2:3:4:5:6:7::", true,
     "1:2:3:4:5:6:7:0000", "0001:0002:0003:0004:0005:0006:0007:0000"},
};

// Texts that are no address, and what the expansion makes of them.
const AddressCase InvalidCases[] = {
    {"two ::", "1::2::3", false, std::nullopt, std::nullopt},
    {"four colons count as two ::", "1::::2", false, std::nullopt, std::nullopt},
    {"a group of five digits", "12345::1", false, std::nullopt, "12345:0000:0000:0000:0000:0000:0000:0001"},
    {"nine groups", "1:2:3:4:5:6:7:8:9", false, "1:2:3:4:5:6:7:8:9", std::nullopt},
    {"nine groups once :: is expanded", "1:2:3:4:5:6:7::8", false, "1:2:3:4:5:6:7:0000:8", std::nullopt},
    {"an IPv4 tail is one long group", "::ffff:1.2.3.4", false, std::nullopt, std::nullopt},
    {"a zone index", "fe80::1%eth0", false, std::nullopt, std::nullopt},
    {"a letter beyond f", "1::g", false, std::nullopt, std::nullopt},
    {"a blank in front: the group is quoted", " 1::2", false, "\" 1\":0000:0000:0000:0000:0000:0000:2",
     std::nullopt},
    {"a comma: the group is quoted, its comma a colon", "1,2::3", false,
     "\"1:2\":0000:0000:0000:0000:0000:0000:3", std::nullopt},
    {"a quote inside a group is doubled", "a\"b::1", false, "\"a\"\"b\":0000:0000:0000:0000:0000:0000:1",
     std::nullopt},
    {"the empty text", "", false, "\"\"", std::nullopt},
    {"a lone colon", ":", false, "\"\"", std::nullopt},
    // Texts that leave groups out without "::" are rejected, though they
    // expand as they are.
    {"three groups without ::", "1:2:3", false, "1:2:3", "0001:0002:0003"},
    {"a final colon adds no group: seven", "1:2:3:4:5:6:7:", false, "1:2:3:4:5:6:7",
     "0001:0002:0003:0004:0005:0006:0007"},
    // A text ending in ":::" expands to seven groups and a final colon, so
    // its last group is lost.
    {"three colons alone", ":::", false, "0000:0000:0000:0000:0000:0000:0000:",
     "0000:0000:0000:0000:0000:0000:0000"},
    {"three colons at the end", "1:2:::", false, "1:2:0000:0000:0000:0000:0000:", std::nullopt},
    // Only the "::" of the text is expanded: a group spelled "multi" is an
    // ordinary (too long) group, wherever it stands.
    {"multi instead of ::", "1:multi:2", false, "1:multi:2", "0001:multi:0002"},
    {"MULTI in capitals", "1:MULTI:2", false, "1:MULTI:2", std::nullopt},
    {"Multi before the ::", "Multi:1::2", false, "Multi:1:0000:0000:0000:0000:0000:2", std::nullopt},
    {"multi after the ::", "1::multi", false, "1:0000:0000:0000:0000:0000:0000:multi", std::nullopt},
};

// Takes a half-open range, so end itself is never read. A mismatch does not stop the loop, and the
// label in the message tells which row failed.
void CheckAddressCases(const AddressCase* begin, const AddressCase* end) {
    for (const AddressCase* c = begin; c != end; ++c) {
        EXPECT_EQ(IsValidIPv6Address(c->Text), c->Valid) << c->Label;
        if (c->Expanded) {
            EXPECT_EQ(ExpandIPv6Address(c->Text), *c->Expanded) << c->Label;
        }
        if (c->Full) {
            EXPECT_EQ(FullIPv6Address(c->Text), *c->Full) << c->Label;
        }
    }
}

// Taking the bounds from the array lets a new row join the test without a count to maintain.
TEST(IPv6AddressText, ValidAddressesAndTheirForms) { CheckAddressCases(std::begin(ValidCases), std::end(ValidCases)); }

// Some texts fail only after expansion: in "1:2:3:4:5:6:7::8" the "::" still becomes one zero
// group, which makes nine groups in all.
TEST(IPv6AddressText, InvalidTexts) { CheckAddressCases(std::begin(InvalidCases), std::end(InvalidCases)); }

TEST(IPv6AddressText, ANulAroundAGroupIsTrimmedLikeABlankButNeverQuoted) {
    // The s suffix keeps the final NUL as a fifth character. Built from a plain literal, the
    // string would end before it, and the test would only repeat an ordinary address.
    const std::string text = "1::2\0"s;
    // Compare " 1::2" in the table above: a blank puts its group in quotes and makes the text
    // invalid, whereas the NUL disappears from the group and leaves 2.
    EXPECT_TRUE(IsValidIPv6Address(text));
    EXPECT_EQ(FullIPv6Address(text), "0001:0000:0000:0000:0000:0000:0000:0002");
}

TEST(ReplaceText, FirstOrEveryOccurrenceFromTheLeft) {
    struct Case {
        const char* Label;
        std::string Text, Old, Replacement;
        bool All;
        std::string Expected;
    };
    // The search resumes behind the text it replaced and does not look at what it inserted. In
    // ":::" the first two colons become ":Multi:" and the third is copied, giving ":Multi::". For
    // the same reason "aa" with a replaced by aa ends at four letters instead of growing without
    // end.
    const Case cases[] = {
        {"every ::", "1::2::3", "::", ":Multi:", true, "1:Multi:2:Multi:3"},
        {"only the first without the all flag", "1::2::3", "::", ":Multi:", false, "1:Multi:2::3"},
        {"three colons: the marker and one colon", ":::", "::", ":Multi:", true, ":Multi::"},
        {"four colons: two markers", "::::", "::", ":Multi:", true, ":Multi::Multi:"},
        {"old equal to new: unchanged", "a::b", "::", "::", true, "a::b"},
        {"old not in the text: unchanged", "abc", "x", "y", true, "abc"},
        {"an empty old text occurs nowhere", "abc", "", "x", true, "abc"},
        {"a replacement holding old is not replaced again", "aa", "a", "aa", true, "aaaa"},
        {"the whole text", "::", "::", "", true, ""},
        {"commas of a group list", "1,2,,3", ",", ":", true, "1:2::3"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceText(c.Text, c.Old, c.Replacement, c.All), c.Expected) << c.Label;
}

}  // namespace
}  // namespace quenvar
