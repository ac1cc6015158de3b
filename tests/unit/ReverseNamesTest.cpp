// Reverse-lookup names: the labels of a PTR question for an address text, the
// choice of a question's name bytes, and the dotted names that -x asks for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "IdQuenvar.h"

namespace quenvar {
namespace {

using namespace std::string_literals;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The expected names are written as wire labels, a length byte followed by the text: 07 stands
// before the seven bytes of in-addr, 04 before arpa. Neither suffix ends with a 00 byte, so a
// comparison also fails when a function appends the root label.
const std::string kInAddrArpa = "07 696E2D61646472 04 61727061";
const std::string kIP6Int = "03 495036 03 494E54";

// Going through bytes and back drops the spaces that group the labels, so an expected text can be
// compared directly with the output of ToHex.
std::string Hex(const std::string& spaced) { return ToHex(FromHex(spaced)); }

// One label of length 1 per character: "1a" gives 01 31 01 61.
std::string SingleCharacterLabels(const std::string& characters) {
    // The length byte is fixed at 01, which holds because the loop makes a separate label of each
    // char. The cast is needed: a char variable in the braces of a TBytes would be a narrowing
    // conversion and would not compile.
    std::string hex;
    for (const char c : characters) hex += "01" + ToHex(TBytes{static_cast<std::uint8_t>(c)});
    return hex;
}

// The message of what call raises, or "" when it raises nothing.
template <typename Call>
std::string RaisedMessage(Call call) {
    // Only EIdQuenvarError is turned into text. Another exception type passes through and fails
    // the calling test, so it cannot be mistaken for a matching message.
    try {
        call();
    } catch (const EIdQuenvarError& error) {
        return error.Message();
    }
    return "";
}

struct NameCase {
    const char* Label;
    std::string Address;
    std::string Expected;  // hex of the labels
};

TEST(ReverseNameIPv4, FourPartsReversedUnderInAddrArpa) {
    const NameCase cases[] = {
        {"1.2.3.4", "1.2.3.4", "01 34 01 33 01 32 01 31" + kInAddrArpa},
        {"192.168.0.10", "192.168.0.10", "02 3130 01 30 03 313638 03 313932" + kInAddrArpa},
        // The parts are taken as they are: nothing about them is checked.
        {"three parts: an empty first label ends the name at once", "1.2.3", "00 01 33 01 32 01 31" + kInAddrArpa},
        {"five parts: the fourth label keeps the rest", "1.2.3.4.5", "03 342E35 01 33 01 32 01 31" + kInAddrArpa},
        {"letters", "a.b.c.d", "01 64 01 63 01 62 01 61" + kInAddrArpa},
        {"numbers beyond 255 and leading zeros", "256.01.2.3", "01 33 01 32 02 3031 03 323536" + kInAddrArpa},
        {"the empty text", "", "00 00 00 00" + kInAddrArpa},
    };
    for (const auto& c : cases) EXPECT_EQ(ToHex(ReverseNameIPv4(c.Address)), Hex(c.Expected)) << c.Label;
}

TEST(ReverseNameIPv6, ThirtyTwoDigitsLastFirstUnderIP6Int) {
    // The address is first widened to 32 hex digits and then read backwards. 2001:db8::1 becomes
    // 20010db8, 23 zeros and 1, so the labels run 1, 23 zeros, 8bd01002. The digits keep the
    // letter case of the input, as the DB8 row shows.
    const NameCase cases[] = {
        {"::1, all 72 bytes", "::1",
         "01 31" + SingleCharacterLabels(std::string(31, '0')) + kIP6Int},
        {"2001:db8::1", "2001:db8::1", SingleCharacterLabels("1" + std::string(23, '0') + "8bd01002") + kIP6Int},
        {"fe80:0:0:0:0:0:0:1", "fe80:0:0:0:0:0:0:1",
         SingleCharacterLabels("1" + std::string(28, '0') + "8ef") + kIP6Int},
        {"2001:DB8:: keeps the letter case", "2001:DB8::",
         SingleCharacterLabels(std::string(24, '0') + "8BD01002") + kIP6Int},
    };
    for (const auto& c : cases) {
        const TBytes name = ReverseNameIPv6(c.Address);
        EXPECT_EQ(ToHex(name), Hex(c.Expected)) << c.Label;
        // 32 digits of two bytes each make 64, and the labels IP6 and INT add four bytes each: 72,
        // with no closing zero byte.
        EXPECT_EQ(name.size(), 72u) << c.Label;
    }
}

TEST(ReverseNameIPv6, InvalidAddressRaisesWithTheTextAsGiven) {
    EXPECT_THAT([] { ReverseNameIPv6("1::2::3"); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid IP V6 Address. 1::2::3")));
    // The blanks of the argument survive in the message: one of the two spaces before 1:2:3
    // belongs to the message, the other to the text.
    EXPECT_THAT([] { ReverseNameIPv6(" 1:2:3 "); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid IP V6 Address.  1:2:3 ")));
}

TEST(ReverseNameIPv4, TextWithAColonGivesWhatReverseNameIPv6Gives) {
    for (const std::string address : {"::1", "2001:DB8::", "1:2:3:4:5:6:7:8", "1::2::3", ":", "1.2.3.4:53", "x:"}) {
        // Comparing messages also compares whether the calls raise at all, since a call that
        // succeeds gives "". The list therefore can mix valid and invalid texts, including an IPv4
        // address with a port.
        EXPECT_EQ(RaisedMessage([&] { ReverseNameIPv4(address); }), RaisedMessage([&] { ReverseNameIPv6(address); }))
            << address;
        // The bytes are compared only for valid addresses, because ReverseNameIPv6 raises on an
        // invalid one and the exception would end the test.
        if (IsValidIPv6Address(address)) {
            EXPECT_EQ(ReverseNameIPv4(address), ReverseNameIPv6(address)) << address;
        }
    }
}

TEST(QuestionNameBytes, PtrQuestionsAskForTheReverseNameOfAnAddress) {
    const std::string hostLan = "04 686F7374 03 6C616E";
    const std::string reversed192021 = "01 31 01 32 01 30 03 313932" + kInAddrArpa;
    struct Case {
        const char* Label;
        std::string Name;
        TQueryRecordTypes Type;
        std::string Expected;
    };
    // The type is decisive first: only a PTR question turns an address into its reverse name.
    // Within PTR, a text with a colon takes the IPv6 way and a strict dotted quad the IPv4 way;
    // the other texts are split at their dots in the order written, with letter case kept. The s
    // suffix on the NUL row keeps the bytes behind the NUL, so its last label is 03 34 00 78.
    const Case cases[] = {
        {"dotted quad", "192.0.2.1", qtPTR, reversed192021},
        {"dotted quad of the extremes", "0.0.0.255", qtPTR, "03 323535 01 30 01 30 01 30" + kInAddrArpa},
        {"IPv6 text", "::1", qtPTR, "01 31" + SingleCharacterLabels(std::string(31, '0')) + kIP6Int},
        {"in-addr.arpa name as written", "1.2.0.192.In-Addr.Arpa", qtPTR,
         "01 31 01 32 01 30 03 313932 07 496E2D41646472 04 41727061"},
        {"IP6.INT name as written", "1.0.ip6.int", qtPTR, "01 31 01 30 03 697036 03 696E74"},
        {"ip6.arpa name as written", "1.0.IP6.ARPA", qtPTR, "01 31 01 30 03 495036 04 41525041"},
        {"host name", "host.lan", qtPTR, hostLan},
        // Only four decimal numbers from 0 to 255 make an IPv4 address; any
        // other text is a name of its own.
        {"three numbers", "1.2.3", qtPTR, "01 31 01 32 01 33"},
        {"five numbers", "1.2.3.4.5", qtPTR, "01 31 01 32 01 33 01 34 01 35"},
        {"a number above 255", "256.1.1.1", qtPTR, "03 323536 01 31 01 31 01 31"},
        {"a leading zero", "01.2.3.4", qtPTR, "02 3031 01 32 01 33 01 34"},
        {"a trailing dot", "192.0.2.1.", qtPTR, "03 313932 01 30 01 32 01 31"},
        {"a blank in front", " 192.0.2.1", qtPTR, "04 20313932 01 30 01 32 01 31"},
        {"a NUL inside", "1.2.3.4\0x"s, qtPTR, "01 31 01 32 01 33 03 340078"},
        {"other types keep the address", "192.0.2.1", qtA, "03 313932 01 30 01 32 01 31"},
        {"other types keep an IPv6 text, valid or not", "1::2::3", qtAAAA, "07 313A3A323A3A33"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToHex(QuestionNameBytes(c.Name, c.Type)), Hex(c.Expected)) << c.Label;
}

TEST(QuestionNameBytes, InvalidIPv6TextInAPtrQuestionRaises) {
    // In a PTR question the colon alone selects the IPv6 way, so even host:lan raises instead of
    // becoming a label. The same kind of text in an AAAA question is kept as one plain label.
    EXPECT_THAT([] { QuestionNameBytes("1::2::3", qtPTR); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid IP V6 Address. 1::2::3")));
    EXPECT_THAT([] { QuestionNameBytes("host:lan", qtPTR); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid IP V6 Address. host:lan")));
}

TEST(ReverseLookupName, AddressesGiveTheirArpaNames) {
    // The lowest digit of ::1 comes first, followed by 31 zeros, which makes the full 32 digits
    // before the suffix.
    const std::string loopbackNibbles = "1." + [] {
        std::string zeros;
        for (int i = 0; i < 31; ++i) zeros += "0.";
        return zeros;
    }();
    struct Case {
        const char* Label;
        std::string Address;
        std::optional<std::string> Expected;
    };
    const Case cases[] = {
        {"IPv4", "192.0.2.1", "1.2.0.192.in-addr.arpa"},
        {"IPv4 extremes", "255.0.0.0", "0.0.0.255.in-addr.arpa"},
        {"IPv6 compressed", "2001:db8::1", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
        {"IPv6 full form in capitals: digits in lower case", "2001:0DB8:0000:0000:0000:0000:0000:0001",
         "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
        {"IPv6 loopback", "::1", loopbackNibbles + "ip6.arpa"},
        {"IPv4-mapped IPv6", "::ffff:192.0.2.1",
         "1.0.2.0.0.0.0.c.f.f.f.f.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
        {"the empty text", "", std::nullopt},
        {"a host name", "host.lan", std::nullopt},
        {"a reverse name", "1.2.0.192.in-addr.arpa", std::nullopt},
        {"three numbers", "1.2.3", std::nullopt},
        {"a number above 255", "256.1.1.1", std::nullopt},
        {"a leading zero", "192.0.2.01", std::nullopt},
        {"a blank in front", " 192.0.2.1", std::nullopt},
        {"a NUL behind the address", "192.0.2.1\0"s, std::nullopt},
        {"two ::", "1::2::3", std::nullopt},
        {"nine groups", "1:2:3:4:5:6:7:8:9", std::nullopt},
        {"a zone index", "fe80::1%eth0", std::nullopt},
        {"brackets", "[::1]", std::nullopt},
    };
    // Comparing the optionals checks presence and text together, so a missing name and an empty
    // one are told apart.
    for (const auto& c : cases) EXPECT_EQ(ReverseLookupName(c.Address), c.Expected) << c.Label;
}

}  // namespace
}  // namespace quenvar
