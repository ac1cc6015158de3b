// The OPT record of a reply: its options decoded from hex fixtures, where a
// message may hold it, and the names EDNS gives its numbers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Edns.h"
#include "Exceptions.h"

namespace quenvar {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// One decoded option, written out so that a table can compare it whole.
std::string Described(const TEdnsOption& option) {
    // The name comes from the code, not from the decoded value, so options without a type of their
    // own still get one: 0xFDE9 becomes OPT65001.
    std::string text = EdnsOptionName(option.Code) + " ";
    // get_if gives null when the variant holds another type, so control falls through to the next
    // test; at most one of them can match.
    if (const auto* nsid = std::get_if<TNsidOption>(&option.Value)) return text + "id " + ToHex(nsid->Id);
    if (const auto* cookie = std::get_if<TCookieOption>(&option.Value))
        return text + "client " + ToHex(cookie->Client) + " server " + ToHex(cookie->Server);
    if (const auto* subnet = std::get_if<TClientSubnet>(&option.Value))
        return text + "family " + std::to_string(subnet->Family) + " /" + std::to_string(subnet->SourcePrefix) + "/" +
               std::to_string(subnet->ScopePrefix) + " " + ToHex(subnet->Address);
    // Only the length is described, so padding bytes that are not zero look the same here as zero
    // ones.
    if (const auto* padding = std::get_if<TPaddingOption>(&option.Value))
        return text + std::to_string(padding->Length) + " bytes";
    // The quotes make an absent text visible, as in EDE 6 ''.
    if (const auto* error = std::get_if<TExtendedError>(&option.Value))
        return text + std::to_string(error->InfoCode) + " '" + error->ExtraText + "'";
    // Reached by options that none of the types above decoded, which are shown by their raw bytes.
    return text + "data " + ToHex(option.Data);
}

TEST(EdnsOptions, EveryKindDecodes) {
    const struct {
        const char* Name;
        // Two bytes of code, two of length, both most significant byte first, then the data. In
        // the 16-byte cookie case 0x0018 is 24, the 8 client bytes plus 16 server bytes; for the
        // /24 subnet 0x0007 is 4 fixed bytes plus 3 of address.
        std::string Hex;
        // The hex parts are in lower case because that is how ToHex writes them, whatever the case
        // of the input.
        std::vector<std::string> Expected;
    } cases[] = {
        {"no options", "", {}},
        {"NSID", "0003 000C 7175656E7661722D74657374", {"NSID id 7175656e7661722d74657374"}},
        {"empty NSID", "0003 0000", {"NSID id "}},
        {"client cookie alone", "000A 0008 0102030405060708", {"COOKIE client 0102030405060708 server "}},
        {"client and 16-byte server cookie", "000A 0018 0102030405060708 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF",
         {"COOKIE client 0102030405060708 server a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"}},
        {"the longest server cookie, 32 bytes", "000A 0028 0102030405060708" + std::string(64, 'F'),
         {"COOKIE client 0102030405060708 server " + std::string(64, 'f')}},
        {"client subnet IPv4 /24 scope /24", "0008 0007 0001 18 18 C00002", {"CLIENT-SUBNET family 1 /24/24 c00002"}},
        {"client subnet IPv6 /32 scope /48", "0008 0008 0002 20 30 20010DB8",
         {"CLIENT-SUBNET family 2 /32/48 20010db8"}},
        {"client subnet /0", "0008 0004 0001 00 00", {"CLIENT-SUBNET family 1 /0/0 "}},
        {"client subnet of another family", "0008 0006 0010 10 00 ABCD", {"CLIENT-SUBNET family 16 /16/0 abcd"}},
        {"padding", "000C 0004 00000000", {"PADDING 4 bytes"}},
        {"padding that is not zero is still padding", "000C 0002 FFFF", {"PADDING 2 bytes"}},
        {"extended error with text", "000F 000E 0012 4E6F7420616C6C6F7765642E", {"EDE 18 'Not allowed.'"}},
        {"extended error without text", "000F 0002 0006", {"EDE 6 ''"}},
        {"an unknown option", "FDE9 0002 01FF", {"OPT65001 data 01ff"}},
        {"several, in the order sent, two errors among them",
         "000F 0002 0003 0003 0001 41 000F 0003 0016 78 000C 0000",
         {"EDE 3 ''", "NSID id 41", "EDE 22 'x'", "PADDING 0 bytes"}},
    };
    for (const auto& c : cases) {
        const TBytes data = FromHex(c.Hex);
        const std::vector<TEdnsOption> options = ParseEdnsOptions(data);
        std::vector<std::string> described;
        for (const TEdnsOption& option : options) described.push_back(Described(option));
        EXPECT_EQ(described, c.Expected) << c.Name;
        // Encoding must restore the input byte for byte, including what the description leaves
        // out: padding of FF FF has to come back as FF FF, not as two zeros.
        EXPECT_EQ(EncodeEdnsOptions(options), data) << c.Name << ": the options as sent";
    }
}

TEST(EdnsOptions, MalformedOptionsAreRefusedWithWhatIsWrong) {
    // Each row should break just one rule, so that the message is unambiguous. The /33 subnet, for
    // instance, carries the 5 address bytes that 33 bits need, which leaves the prefix limit as
    // the only complaint. The cookie rows sit beside the permitted sizes: 8 + 7 is 15 and 8 + 33
    // is 41, just outside 16 to 40.
    const struct {
        const char* Name;
        std::string Hex;
        std::string Message;
    } cases[] = {
        {"a length running past the OPT data", "0003 0005 4142",
         "Malformed OPT record: option NSID of length 5 runs past the end of the OPT data (2 bytes left)"},
        {"a second option running past", "000C 0000 FDE9 0010 00",
         "Malformed OPT record: option OPT65001 of length 16 runs past the end of the OPT data (1 bytes left)"},
        {"an option header cut short", "000C 0000 000A 00",
         "Malformed OPT record: 3 bytes after the last option, too few for another"},
        {"a cookie of 5 bytes", "000A 0005 0102030405",
         "Malformed OPT record: the COOKIE option holds 5 bytes (8, or 16 to 40)"},
        {"a server cookie of 7 bytes", "000A 000F 0102030405060708 01020304050607",
         "Malformed OPT record: the COOKIE option holds 15 bytes (8, or 16 to 40)"},
        {"a server cookie of 33 bytes", "000A 0029 0102030405060708" + std::string(66, 'A'),
         "Malformed OPT record: the COOKIE option holds 41 bytes (8, or 16 to 40)"},
        {"an empty cookie", "000A 0000", "Malformed OPT record: the COOKIE option holds 0 bytes (8, or 16 to 40)"},
        {"an extended error of one byte", "000F 0001 00",
         "Malformed OPT record: the EDE option holds 1 bytes (at least 2)"},
        {"a client subnet without its prefixes", "0008 0003 000118",
         "Malformed OPT record: the CLIENT-SUBNET option holds 3 bytes (at least 4)"},
        {"a client subnet address longer than its prefix", "0008 0008 0001 18 00 C0000201",
         "Malformed OPT record: the CLIENT-SUBNET address holds 4 bytes for a prefix of /24"},
        {"a client subnet address shorter than its prefix", "0008 0006 0001 18 00 C000",
         "Malformed OPT record: the CLIENT-SUBNET address holds 2 bytes for a prefix of /24"},
        {"an IPv4 subnet prefix of /33", "0008 0009 0001 21 00 C000020100",
         "Malformed OPT record: the CLIENT-SUBNET prefixes /33/0 are longer than the address"},
        {"an IPv6 scope of /129", "0008 0004 0002 00 81",
         "Malformed OPT record: the CLIENT-SUBNET prefixes /0/129 are longer than the address"},
    };
    for (const auto& c : cases) {
        const TBytes data = FromHex(c.Hex);
        // StrEq compares the whole message, so a change of wording, even in a number or a bracket,
        // has to be made in this table too.
        EXPECT_THAT([&] { ParseEdnsOptions(data); }, ThrowsMessage<EIdMalformedReply>(StrEq(c.Message))) << c.Name;
    }
}

// Replies for example. A (question at 12), with records given per case.
std::string Reply(const std::string& counts, const std::string& records) {
    // The question count is fixed at 1, and counts supplies the answer, authority and additional
    // counts. They are not checked against records, which lets a case promise more than it holds.
    // The question takes 9 bytes of name and 4 of type and class, so the records start at offset
    // 25.
    return "1A2B 8180 0001 " + counts + " 07 6578616D706C65 00 0001 0001 " + records;
}

// The owner C00C is a pointer to offset 12, so this record needs a question name there, as Reply
// provides. It takes 16 bytes.
const std::string kAnswer = "C00C 0001 0001 00000E10 0004 C0000201 ";
// The root owner is the single byte 00 and the type 0x0029 is 41. The class position holds the
// payload size, 0x04D0 or 1232, and the four TTL bytes hold the upper response code bits, the
// version and the flags. The 6 data bytes are one option: 4 of header and 2 of content.
const std::string kOpt = "00 0029 04D0 00 00 8000 0006 0003 0002 6E31 ";

TEST(OptRecord, IsReadFromTheAdditionalSection) {
    const struct {
        const char* Name;
        std::string Reply;
        std::uint16_t Payload;
        std::uint8_t ExtendedRCode;
        std::uint8_t Version;
        std::uint16_t Flags;
        // Only the number of options is compared here; their decoding is covered by the
        // EdnsOptions tests.
        std::size_t Options;
    } cases[] = {
        {"behind an answer", Reply("0001 0000 0001", kAnswer + kOpt), 1232, 0, 0, 0x8000, 1},
        {"alone", Reply("0000 0000 0001", kOpt), 1232, 0, 0, 0x8000, 1},
        {"between other additional records", Reply("0000 0000 0003", kAnswer + kOpt + kAnswer), 1232, 0, 0, 0x8000, 1},
        {"BADCOOKIE's upper bits, version 1, reserved flags", Reply("0000 0000 0001", "00 0029 1000 01 01 4001 0000"),
         4096, 1, 1, 0x4001, 0},
        {"behind a record that points back into the question",
         Reply("0001 0001 0001", kAnswer + "C00C 0002 0001 00000E10 0002 C00C " + kOpt), 1232, 0, 0, 0x8000, 1},
    };
    for (const auto& c : cases) {
        const std::optional<TEdnsData> opt = ReadOptRecord(FromHex(c.Reply));
        // ASSERT is needed because the lines below dereference the optional, which is undefined
        // when it is empty. A failure therefore ends the whole test, not just this case.
        ASSERT_TRUE(opt) << c.Name;
        EXPECT_EQ(opt->UdpPayloadSize, c.Payload) << c.Name;
        EXPECT_EQ(opt->ExtendedRCode, c.ExtendedRCode) << c.Name;
        EXPECT_EQ(opt->Version, c.Version) << c.Name;
        EXPECT_EQ(opt->Flags, c.Flags) << c.Name;
        EXPECT_EQ(opt->Options.size(), c.Options) << c.Name;
    }
}

TEST(OptRecord, NoneWhereThereIsNoneOrTheWalkCannotReachIt) {
    // In the last row the pointer C025 leads to offset 37. The record starts at 25 and takes 12
    // bytes, so 37 is the root owner of the OPT record behind it: a readable name, but a forward
    // reference, and the walk stops before reaching that record.
    const struct {
        const char* Name;
        std::string Reply;
    } cases[] = {
        {"a plain answer", Reply("0001 0000 0000", kAnswer)},
        {"a header alone", "1A2B 8180 0000 0000 0000 0000"},
        {"fewer bytes than a header", "1A2B 8180 0000"},
        {"counts that promise more than there is", Reply("0003 0000 0005", kAnswer)},
        // Reading the records reports these; the search only stops.
        {"an answer cut inside its fixed fields", Reply("0001 0000 0001", "C00C 0001 00")},
        {"an answer's data running past the end", Reply("0001 0000 0001", "C00C 0001 0001 00000E10 0040 C0000201")},
        {"a forward pointer before it", Reply("0001 0000 0001", "C025 0001 0001 00000E10 0000 " + kOpt)},
    };
    // The result must be empty without an exception, since one thrown here would fail the test.
    // Damage in ordinary records ends the search quietly, unlike the faults of the OPT record
    // itself tested next.
    for (const auto& c : cases) EXPECT_FALSE(ReadOptRecord(FromHex(c.Reply))) << c.Name;
}

TEST(OptRecord, MisplacedOrRepeatedOptRecordsMakeTheReplyMalformed) {
    // The position counts as well as the content: the same bytes of kOpt that are accepted among
    // the additional records are refused when the counts place them in another section. In the
    // last row the data are complete, but after the 4-byte option header only 2 of the 6 bytes
    // remain for a stated length of 8.
    const struct {
        const char* Name;
        std::string Reply;
        std::string Message;
    } cases[] = {
        {"a second OPT record", Reply("0000 0000 0002", kOpt + kOpt),
         "Malformed reply: a second OPT record (a message holds one at most)"},
        {"an OPT record in the answer section", Reply("0001 0000 0000", kOpt),
         "Malformed reply: an OPT record in the answer section (it belongs in the additional section)"},
        {"an OPT record in the authority section", Reply("0000 0001 0001", kOpt + kAnswer),
         "Malformed reply: an OPT record in the authority section (it belongs in the additional section)"},
        {"an OPT record owned by example.", Reply("0000 0000 0001", "C00C 0029 04D0 00000000 0000"),
         "Malformed reply: an OPT record whose owner is not the root"},
        {"an OPT record whose data run past the reply", Reply("0000 0000 0001", "00 0029 04D0 00000000 0010 0003"),
         "Malformed OPT record: its data run past the end of the reply (RDLENGTH 16, 2 bytes present)"},
        {"an option running past the OPT data", Reply("0000 0000 0001", "00 0029 04D0 00000000 0006 0003 0008 6E31"),
         "Malformed OPT record: option NSID of length 8 runs past the end of the OPT data (2 bytes left)"},
    };
    for (const auto& c : cases) {
        const TBytes reply = FromHex(c.Reply);
        EXPECT_THAT([&] { ReadOptRecord(reply); }, ThrowsMessage<EIdMalformedReply>(StrEq(c.Message))) << c.Name;
    }
}

TEST(OptRecord, TheRCodeJoinsTheUpperBitsToTheHeaders) {
    // The extended bits stand above the four of the header: 1 * 16 + 7 is 23 and 1 * 16 + 0 is 16.
    // With 0xFF and 0xF the result fills all twelve bits, 4095.
    TEdnsData opt;
    opt.ExtendedRCode = 1;
    EXPECT_EQ(opt.RCode(7), edns::RCodeBadCookie);
    EXPECT_EQ(opt.RCode(0), edns::RCodeBadVers);
    opt.ExtendedRCode = 0xFF;
    EXPECT_EQ(opt.RCode(0xF), 0xFFF);
}

TEST(EdnsNames, ServerErrorsAboveFifteenAreNamed) {
    // Up to 15 the texts are the ones RCodeText gives, so a plain header code reads the same with
    // or without an OPT record. From 16 on the number is part of the text, and a code without a
    // name, such as 17, still gets a usable message.
    EXPECT_EQ(ExtendedRCodeText(3), "DNS Server Reports Query Name Error");
    EXPECT_EQ(ExtendedRCodeText(15), "Server Returned Unknown Error");
    EXPECT_EQ(ExtendedRCodeText(16), "DNS Server Reports BADVERS (16)");
    EXPECT_EQ(ExtendedRCodeText(23), "DNS Server Reports BADCOOKIE (23)");
    EXPECT_EQ(ExtendedRCodeText(17), "DNS Server Reports RCODE 17");
    EXPECT_EQ(ExtendedRCodeText(4095), "DNS Server Reports RCODE 4095");
}

TEST(EdnsNames, ExtendedErrorsHaveTheirRegistryNames) {
    EXPECT_EQ(ExtendedErrorName(0), "Other Error");
    EXPECT_EQ(ExtendedErrorName(3), "Stale Answer");
    EXPECT_EQ(ExtendedErrorName(6), "DNSSEC Bogus");
    EXPECT_EQ(ExtendedErrorName(15), "Blocked");
    EXPECT_EQ(ExtendedErrorName(18), "Prohibited");
    EXPECT_EQ(ExtendedErrorName(19), "Stale NXDomain Answer");
    EXPECT_EQ(ExtendedErrorName(24), "Invalid Data");
    // An unregistered number gives no value instead of a placeholder text, so a caller has to test
    // the result before using it.
    EXPECT_EQ(ExtendedErrorName(4000), std::nullopt);
}

}  // namespace
}  // namespace quenvar
