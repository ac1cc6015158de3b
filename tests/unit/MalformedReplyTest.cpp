// Malformed replies through ProcessReply: the resolver's text comes first, as
// it always did, and then which entry (section, number, owner, type, field)
// and what its bytes break.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::kAnswerA;
using test::kQuestionAbCdeFg;

// The question for ab.cde.fg ends at 27, where the first record begins.
std::string Reply(const std::string& counts, const std::string& records) {
    // The counts go in unchecked as four words (questions, answers, authority, additional), so a
    // case can promise more entries than its records hold. The fixed parts put the first record at
    // 12 + 15 = 27, which is why C01B in the cases below points at that record's own start.
    return "1A2B 8180" + counts + kQuestionAbCdeFg + records;
}

// Sixteen bytes like kAnswerA, differing only in the last address byte, so a record placed behind
// the first answer starts at 27 + 16 = 43.
const std::string kSecondA = "C00C 0001 0001 00000E10 0004 C0A80002";

// Malformed stands for EIdMalformedReply and Assertion for EAssertionFailed. In the table, entries
// missing at the end of the reply and a pointer past that end raise the assertion, while faults
// inside the bytes that are there raise the other.
enum class Raised { Malformed, Assertion };

struct MalformedCase {
    const char* name;
    std::string reply;
    Raised raised;
    std::string detail;  // behind the resolver's own text
};

// The numbers in the texts follow from the bytes: a header of 12, a question of 15 and an answer
// of 16 give "after 43 bytes", and without the answer it is 27. Faults in record data are judged
// against RDLENGTH, not the end of the reply. The MX pointer cut short has RDLENGTH 3, which
// leaves one byte of the pointer, although another record follows directly. The SOA's four bytes
// are two root names and half of the serial.
const MalformedCase kCases[] = {
    // Counts that promise entries the reply does not hold.
    {"answers counted past the end", Reply("0001 0003 0000 0000", kAnswerA), Raised::Assertion,
     "(answer record 2: the reply ends before it, after 43 bytes; its header counts 1 question, 3 answer, "
     "0 authority and 0 additional records)"},
    {"an authority record counted, none there", Reply("0001 0001 0001 0000", kAnswerA), Raised::Assertion,
     "(authority record 1: the reply ends before it, after 43 bytes; its header counts 1 question, 1 answer, "
     "1 authority and 0 additional records)"},
    {"an OPT record counted, none there", Reply("0001 0001 0000 0001", kAnswerA), Raised::Assertion,
     "(additional record 1: the reply ends before it, after 43 bytes; its header counts 1 question, 1 answer, "
     "0 authority and 1 additional record)"},
    {"two questions counted, one there", Reply("0002 0001 0000 0000", ""), Raised::Assertion,
     "(question 2: the reply ends before it, after 27 bytes; its header counts 2 questions, 1 answer, "
     "0 authority and 0 additional records)"},
    {"the additional section cut inside a record", Reply("0001 0001 0000 0002", kAnswerA + kSecondA + "C00C 0001"),
     Raised::Malformed,
     "(additional record 2, owner ab.cde.fg.: its TYPE, CLASS, TTL and RDLENGTH run past the end of the reply)"},
    // Owner names.
    {"owner pointers in a loop", Reply("0001 0001 0000 0000", "01 61 C01B 0001 0001 00000E10 0004 C0A80001"),
     Raised::Malformed, "(answer record 1, in its owner name: compression pointers form a loop)"},
    {"an owner pointer to itself", Reply("0001 0001 0000 0000", "C01B 0001 0001 00000E10 0004 C0A80001"),
     Raised::Malformed, "(answer record 1, in its owner name: a compression pointer points to itself)"},
    {"an owner pointer past the end", Reply("0001 0001 0000 0000", "C0FF 0001 0001 00000E10 0004 C0A80001"),
     Raised::Assertion,
     "(answer record 1, in its owner name: a compression pointer points past the end of the reply)"},
    // Record data. The MX's exchange at 39 points to the name at 43.
    {"an MX exchange pointing forward",
     Reply("0001 0001 0000 0001", "C00C 000F 0001 00000E10 0004 000A C02B" "02 6D78 C00C 0001 0001 00000E10 0004 C0A80002"),
     Raised::Malformed,
     "(answer record 1, owner ab.cde.fg., type MX, in field ExchangeServer: a compression pointer points forward)"},
    {"an MX exchange pointer cut by the data's end",
     Reply("0001 0002 0000 0000", "C00C 000F 0001 00000E10 0003 000A C0" + kSecondA), Raised::Malformed,
     "(answer record 1, owner ab.cde.fg., type MX, in field ExchangeServer: a compression pointer is cut short)"},
    {"an HINFO with one string", Reply("0001 0001 0000 0000", "C00C 000D 0001 00000E10 0004 03 783836"),
     Raised::Malformed, "(answer record 1, owner ab.cde.fg., type HINFO, in field OS: the data end before it)"},
    {"a TXT string past the data", Reply("0001 0001 0000 0000", "C00C 0010 0001 00000E10 0003 05 6162"),
     Raised::Malformed, "(answer record 1, owner ab.cde.fg., type TXT, in field Text: it runs past the end of the data)"},
    {"an SOA cut inside its serial", Reply("0001 0001 0000 0000", "C00C 0006 0001 00000E10 0004 00 00 0000"),
     Raised::Malformed,
     "(answer record 1, owner ab.cde.fg., type SOA, in field Serial: it runs past the end of the data)"},
    {"a CNAME target with an extended label type", Reply("0001 0001 0000 0000", "C00C 0005 0001 00000E10 0002 4000"),
     Raised::Malformed,
     "(answer record 1, owner ab.cde.fg., type CNAME, in field HostName: the length byte 0x40 marks an extended or "
     "reserved label type, no label length)"},
};

// Runs each row of kCases through ProcessReply and checks both the exception class and its text,
// so a fault that moves from one class to the other fails even when its wording stays the same.
TEST(MalformedReply, TheTextNamesTheEntryAndTheFaultAfterTheResolversOwn) {
    for (const auto& c : kCases) {
        TIdQuenvar resolver;
        const TBytes reply = FromHex(c.reply);
        // The call is wrapped because ThrowsMessage runs it itself and inspects what it throws;
        // calling it here directly would end the test with the exception.
        auto process = [&] { resolver.ProcessReply(reply, false, true); };
        // The assertion's text carries a source line number that shifts with edits to Names.cpp,
        // so only its start and end are compared. The other text has no such part and must match
        // exactly.
        if (c.raised == Raised::Assertion)
            EXPECT_THAT(process, ThrowsMessage<EAssertionFailed>(AllOf(
                                     StartsWith("Invalid Packet Size 2 (Names.cpp, line "), EndsWith(") " + c.detail))))
                << c.name;
        else
            EXPECT_THAT(process, ThrowsMessage<EIdMalformedReply>(StrEq("Invalid Packet Size 3. " + c.detail))) << c.name;
    }
}

// A name that is not printable ASCII is written as the zone-file text would:
// the owner's bytes never reach a terminal as they are.
TEST(MalformedReply, AnOwnerOfOddBytesIsWrittenEscaped) {
    TIdQuenvar resolver;
    // The owner is one label of three bytes, 61 1B 20, and only three of the ten fixed bytes after
    // it are present. The escapes are decimal: 1B becomes \027 and the space, 20, becomes \032.
    const TBytes reply = FromHex(Reply("0001 0001 0000 0000", "03 611B20 00 0001 00"));
    EXPECT_THAT([&] { resolver.ProcessReply(reply, false, true); },
                ThrowsMessage<EIdMalformedReply>(StrEq("Invalid Packet Size 3. (answer record 1, owner a\\027\\032.: its "
                                                       "TYPE, CLASS, TTL and RDLENGTH run past the end of the reply)")));
}

}  // namespace
}  // namespace quenvar
