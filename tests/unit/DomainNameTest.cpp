// ReadDomainName: labels, compression pointers, and every way a name can be
// malformed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
        {"length 64 is a label", kReplyHeader + "40" + HexRun(64) + "00", 12, std::string(64, 'a'), 78},
        {"length 128 is a label", kReplyHeader + "80" + HexRun(128) + "00", 12, std::string(128, 'a'), 142},
        {"a name of 255 bytes on the wire", kReplyHeader + "3F" + HexRun(63) + "3F" + HexRun(63) + "3F" + HexRun(63) +
                                                "3D" + HexRun(61) + "00", 12,
         std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(61, 'a'),
         267},
        {"length 191 is a label", kReplyHeader + "BF" + HexRun(191) + "01 62 00", 12, std::string(191, 'a') + ".b",
         207},
        {"label bytes copied unchanged", kReplyHeader + "03 412E00 00", 12, std::string("A.\0", 3), 17},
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
    };
    for (const auto& c : cases) {
        std::int32_t position = c.start;
        EXPECT_THAT([&] { TQueryResult::ReadDomainName(FromHex(c.reply), position); },
                    ThrowsMessage<EIdQuenvarError>(StrEq("Invalid Packet Size 3")))
            << c.name;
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
