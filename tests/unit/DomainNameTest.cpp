// ReadDomainName: labels, compression pointers, the escapes that keep a label
// apart from its neighbours, and every way a name can be malformed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnswerCheck.h"
#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::MatchesRegex;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::HexRun;
using test::kReplyHeader;
using test::kWorkedReply;

// The worked reply, then at 43 the label x and a pointer to cde.fg (offset 15),
// at 47 the label y and a pointer to the pointer at 27, at 51 a pointer to 47.
const std::string kCompressedNames = kWorkedReply + "01 78 C00F" + "01 79 C01B" + "C02F";

// A name at offset 300, which only a pointer using its high offset bits reaches.
const std::string kFarName = kReplyHeader + HexRun(288, "00") + "03 6E6574 00" + "C12C";

struct NameCase {
    const char* name;
    std::string reply;
    std::int32_t start;
    std::string expected;
    std::int32_t end;
};

TEST(ReadDomainName, ReadsLabelsAndPointers) {
    const NameCase cases[] = {
        {"labels ab cde fg", kWorkedReply, 12, "ab.cde.fg", 23},
        {"pointer only: two bytes", kWorkedReply, 27, "ab.cde.fg", 29},
        {"label then pointer: four bytes", kCompressedNames, 43, "x.cde.fg", 47},
        {"label then pointer to a pointer", kCompressedNames, 47, "y.ab.cde.fg", 51},
        {"chain of three pointers", kCompressedNames, 51, "y.ab.cde.fg", 53},
        {"pointer with high offset bits", kFarName, 305, "net", 307},
        {"root", kReplyHeader + "00", 12, "", 13},
        {"pointer to the root", kReplyHeader + "00 C00C", 13, "", 15},
        {"a name of 255 bytes on the wire", kReplyHeader + "3F" + HexRun(63) + "3F" + HexRun(63) + "3F" + HexRun(63) +
                                                "3D" + HexRun(61) + "00", 12,
         std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(61, 'a'),
         267},
        {"a label of 63 bytes, the longest", kReplyHeader + "3F" + HexRun(63) + "00", 12, std::string(63, 'a'), 77},
        {"label bytes other than dot and backslash copied unchanged", kReplyHeader + "04 41200A00 00", 12,
         std::string("A \n\0", 4), 18},
        // Reading stops at the end of the reply; the position is one past the end,
        // so that whatever comes next fails on its own bounds check.
        {"runs up to the end without a zero byte", kReplyHeader + "02 6162", 12, "ab", 16},
    };
    for (const auto& c : cases) {
        std::int32_t position = c.start;
        EXPECT_EQ(TQueryResult::ReadDomainName(FromHex(c.reply), position), c.expected) << c.name;
        EXPECT_EQ(position, c.end) << c.name;
    }
}

// A "." or "\" inside a label is written "\." or "\\", so that the text of a
// name tells its labels apart: no two wire names give the same text.
TEST(ReadDomainName, DotsAndBackslashesInsideLabelsAreEscaped) {
    const NameCase cases[] = {
        {"www.bank as one label, then example and test",
         kReplyHeader + "08 7777772E62616E6B 07 6578616D706C65 04 74657374 00", 12, "www\\.bank.example.test", 35},
        {"www, bank, example and test: four labels",
         kReplyHeader + "03 777777 04 62616E6B 07 6578616D706C65 04 74657374 00", 12, "www.bank.example.test", 35},
        {"a backslash", kReplyHeader + "03 615C62 00", 12, "a\\\\b", 17},
        {"the four characters \\010", kReplyHeader + "04 5C303130 00", 12, "\\\\010", 18},
        {"a line break stays a byte: the library escapes only dot and backslash", kReplyHeader + "01 0A 00", 12,
         "\n", 15},
        {"a label that is one dot", kReplyHeader + "01 2E 01 61 00", 12, "\\..a", 17},
        {"a backslash before a dot", kReplyHeader + "02 5C2E 00", 12, "\\\\\\.", 16},
        {"a dot at the end of a label", kReplyHeader + "02 612E 01 62 00", 12, "a\\..b", 18},
        {"behind a pointer", kReplyHeader + "03 612E62 00 01 78 C00C", 17, "x.a\\.b", 21},
        // Labels of up to 16 bytes are tested 16 bytes at a time where the
        // message goes on that far (here: dots after the name's end).
        {"a dot as the 16th byte of a 16-byte label, more bytes after",
         kReplyHeader + "10" + HexRun(15) + "2E 00" + HexRun(20, "2E"), 12, std::string(15, 'a') + "\\.", 30},
        {"a backslash as the first byte, more bytes after", kReplyHeader + "03 5C6162 00" + HexRun(20, "5C"), 12,
         "\\\\ab", 17},
        {"dots beyond a short label are not its own", kReplyHeader + "02 6162 00" + HexRun(20, "2E"), 12, "ab", 16},
        // 4 labels of 63 dots: 507 characters of text, past the short-name buffer.
        {"a name of dots only, 255 bytes on the wire",
         kReplyHeader + "3F" + HexRun(63, "2E") + "3F" + HexRun(63, "2E") + "3F" + HexRun(63, "2E") + "3D" +
             HexRun(61, "2E") + "00",
         12, [] {
             std::string name;
             for (int length : {63, 63, 63, 61}) {
                 if (!name.empty()) name += '.';
                 for (int i = 0; i < length; ++i) name += "\\.";
             }
             return name;
         }(),
         267},
        {"a long name with a backslash late in it",
         kReplyHeader + "3F" + HexRun(63) + "3F" + HexRun(63) + "3F" + HexRun(63) + "3D" + HexRun(60) + "5C" + "00",
         12, std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(60, 'a') +
                 "\\\\",
         267},
    };
    for (const auto& c : cases) {
        std::int32_t position = c.start;
        EXPECT_EQ(TQueryResult::ReadDomainName(FromHex(c.reply), position), c.expected) << c.name;
        EXPECT_EQ(position, c.end) << c.name;
    }
}

struct FaultCase {
    const char* name;
    std::string reply;
    std::int32_t start;
};

TEST(ReadDomainName, LoopsAndBytesPastTheEndAreInvalidPacketSize3) {
    const FaultCase cases[] = {
        {"pointer to itself", kReplyHeader + "C00C", 12},
        {"two pointers pointing at each other", kReplyHeader + "C00E C00C", 14},
        {"pointer back into the name being read", kReplyHeader + "01 61 C00C", 12},
        {"pointer forward", kReplyHeader + "C00E 01 61 00", 12},
        {"loop through two names", kReplyHeader + "01 61 C010 01 62 C00C", 16},
        {"pointer whose second byte is missing", kReplyHeader + "C0", 12},
        {"label then a pointer cut in half", kReplyHeader + "01 61 C0", 12},
        {"label running past the end", kReplyHeader + "05 616263", 12},
        {"second label running past the end", kReplyHeader + "01 61 03 6263", 12},
        // 64 + 64 + 64 + 63 label bytes and their length bytes: 259 on the wire.
        {"a name over 255 bytes", kReplyHeader + "3F" + HexRun(63) + "3F" + HexRun(63) + "3F" + HexRun(63) + "3F" +
                                      HexRun(63) + "00", 12},
        {"a name over 255 bytes behind a pointer", kReplyHeader + "3F" + HexRun(63) + "3F" + HexRun(63) + "3F" +
                                                       HexRun(63) + "00" + "3E" + HexRun(62) + "C00C", 205},
        // Label types 01 and 10 (RFC 1035, 4.1.4; RFC 6891, 5): extended and reserved, no length.
        {"length byte 0x40", kReplyHeader + "40" + HexRun(64) + "00", 12},
        {"length byte 0x41, an extended label type", kReplyHeader + "41" + HexRun(65) + "00", 12},
        {"length byte 0x7F", kReplyHeader + "7F" + HexRun(127) + "00", 12},
        {"length byte 0x80", kReplyHeader + "80" + HexRun(128) + "00", 12},
        {"length byte 0xBF", kReplyHeader + "BF" + HexRun(191) + "01 62 00", 12},
        {"length byte 0x40 after a label", kReplyHeader + "01 61 40" + HexRun(64) + "00", 12},
        {"length byte 0x80 behind a pointer", kReplyHeader + "80" + HexRun(128) + "00 01 61 C00C", 142},
    };
    for (const auto& c : cases) {
        std::int32_t position = c.start;
        EXPECT_THAT([&] { TQueryResult::ReadDomainName(FromHex(c.reply), position); },
                    ThrowsMessage<EIdQuenvarError>(StrEq("Invalid Packet Size 3")))
            << c.name;
    }
}

// Both name readers, the records' and the question check's, take a length
// byte of 0x40 to 0xBF for what it is: no label length, a malformed reply.
TEST(ReadDomainName, ExtendedAndReservedLabelTypesAreMalformed) {
    const std::string query = "1A2B 0100 0001 0000 0000 0000 01 61 00 0001 0001";  // a. A IN
    for (const std::string lengthByte : {"40", "7F", "80", "BF"}) {
        SCOPED_TRACE(lengthByte);
        const int length = std::stoi(lengthByte, nullptr, 16);
        const TBytes name = FromHex(kReplyHeader + lengthByte + HexRun(length) + "00");
        std::int32_t position = 12;
        EXPECT_THAT([&] { TQueryResult::ReadDomainName(name, position); },
                    ThrowsMessage<EIdMalformedReply>(StrEq("Invalid Packet Size 3")));
        const TBytes reply =
            FromHex("1A2B 8180 0001 0000 0000 0000" + lengthByte + HexRun(length) + "00 0001 0001");
        EXPECT_THAT([&] { CheckResponseToQuestion(FromHex(query), reply); },
                    ThrowsMessage<EIdMalformedReply>(StrEq("Invalid Packet Size 3. (question 1, in its name: the "
                                                           "length byte 0x" + lengthByte +
                                                           " marks an extended or reserved label type, no label "
                                                           "length)")));
    }
}

TEST(ReadDomainName, ReadingAtOrPastTheEndIsAnAssertionFailure) {
    const FaultCase cases[] = {
        {"pointer past the end", kReplyHeader + "C0FF", 12},
        {"pointer to the end exactly", kReplyHeader + "C00E", 12},
        {"pointer with every offset bit set", kReplyHeader + "FFFF", 12},
        {"label then pointer past the end", kReplyHeader + "01 61 C040", 12},
        {"position at the end", kReplyHeader, 12},
        {"position past the end", kReplyHeader, 40},
        {"negative position", kReplyHeader + "00", -1},
    };
    for (const auto& c : cases) {
        std::int32_t position = c.start;
        EXPECT_THAT([&] { TQueryResult::ReadDomainName(FromHex(c.reply), position); },
                    ThrowsMessage<EAssertionFailed>(MatchesRegex("Invalid Packet Size 2 \\(.+, line [0-9]+\\)")))
            << c.name;
    }
}

}  // namespace
}  // namespace quenvar
