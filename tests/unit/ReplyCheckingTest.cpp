// ProcessReply: the checks of a reply in their order, and what Results and
// Header hold after each outcome.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::kAnswerA;
using test::kQuestionAbCdeFg;
using test::kWorkedReply;

// Drives ProcessReply with replies written in hex and compares what it throws with what it leaves
// behind. The fixture first processes a good reply, so a test starts with two records, a stored
// question and a filled Header, then sends a second reply and sees how far it got. Together the
// tests pin an order: size, identifier, taking over the Header, then a server error or a reply
// without records, then emptying Results, the questions and the records. A failure at one step
// must leave the state of later steps alone. This ID goes into Header.ID and opens the replies
// meant to pass the identifier check.
constexpr std::uint16_t kQueryId = 0x1A2B;

// A good reply for host.lan (QTYPE 15, QCLASS 3) with two A records; it is
// processed first so that every later check can see whether Results, the
// question fields and Header were touched.
const std::string kPrefillReply =
    "1A2B 8180 0001 0002 0000 0000"
    "04 686F7374 03 6C616E 00 000F 0003"
    "C00C 0001 0001 0000003C 0004 C6336401"
    "C00C 0001 0001 0000003C 0004 C6336402";

// GoogleTest builds a new fixture object for each TEST_F, so the resolver's state cannot leak from
// one test into the next. Tests that loop over cases do share one resolver, which works because
// each case either leaves the state alone or empties Results itself.
class ProcessReplyTest : public ::testing::Test {
protected:
    // Header.ID has to be set first, because ProcessReply compares it with the reply's first two
    // bytes. The count is asserted before Items(0) is taken, and a fatal failure here makes
    // GoogleTest skip the test body. Both snapshots come last, so that they hold the state after
    // the good reply.
    void SetUp() override {
        resolver.Header.ID = kQueryId;
        resolver.ProcessReply(FromHex(kPrefillReply), true, true);
        ASSERT_EQ(resolver.Results.Count(), 2);
        firstRecord = &resolver.Results.Items(0);
        resolver.Header.GenerateHeader(headerBefore);
    }

    // Compares the address of the first record as well as the count, since a count of 2 would not
    // show that Results had been emptied and filled again. The ASSERT guards Items(0) against an
    // empty list; it ends this helper, not the calling test.
    void ExpectResultsUnchanged(const std::string& name) {
        ASSERT_EQ(resolver.Results.Count(), 2) << name;
        EXPECT_EQ(&resolver.Results.Items(0), firstRecord) << name;
        ExpectQuestionUnchanged(name);
    }

    // Called on its own where the records change but the question fields must not. The prefill's
    // 15 and 3 differ from the 1 and 1 of the ab.cde.fg question, so a question taken over by
    // mistake shows in all three fields.
    void ExpectQuestionUnchanged(const std::string& name) {
        EXPECT_EQ(resolver.Results.QuestionName, "host.lan") << name;
        EXPECT_EQ(resolver.Results.QuestionType, 15) << name;
        EXPECT_EQ(resolver.Results.QuestionClass, 3) << name;
    }

    // Writes Header back in wire form, so that one comparison covers the ID, the flags and the
    // four counts. Where the Header must be taken over, the other side is the reply's first 12
    // bytes; where it must stay, it is headerBefore.
    std::string HeaderHex() const {
        TBytes bytes;
        resolver.Header.GenerateHeader(bytes);
        return ToHex(bytes);
    }

    TIdQuenvar resolver;
    // Points at a record held by Results and may dangle once Results is emptied, so compare the
    // address but do not dereference it.
    const TResultRecord* firstRecord = nullptr;
    TBytes headerBefore;
};

// QTYPE and QCLASS are different numbers here, so reading them in the wrong order would give 3 and
// 15 instead of 15 and 3.
TEST_F(ProcessReplyTest, PrefillReadsTheQuestionTypeThenClass) {
    ExpectQuestionUnchanged("prefill");
    EXPECT_EQ(dynamic_cast<const TARecord&>(resolver.Results.Items(1)).IPAddress, "198.51.100.2");
}

// Cuts a good reply to 5 up to 11 bytes, just below the fixed 12 of a DNS header. Header must
// still match headerBefore, so the size check has to run before any header field is taken over.
TEST_F(ProcessReplyTest, ReplyShorterThanTwelveBytesLeavesEverything) {
    const TBytes good = FromHex(kWorkedReply);
    for (std::size_t size = 5; size < 12; ++size) {
        const TBytes reply(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        const std::string name = std::to_string(size) + " bytes";
        EXPECT_THAT([&] { resolver.ProcessReply(reply, true, true); },
                    ThrowsMessage<EIdQuenvarError>(StrEq("Received Packet is too small. Less than 12 bytes 29")))
            << name;
        ExpectResultsUnchanged(name);
        EXPECT_EQ(HeaderHex(), ToHex(headerBefore)) << name;
    }
}

// The flags 8583 carry RCODE 3, so a check of the RCODE before the identifier would throw the
// Query Name Error text instead. The number in the expected text is the ID that the resolver
// holds, 0x1A2B = 6699, not the reply's 0x1A2C = 6700.
TEST_F(ProcessReplyTest, WrongIdentifierLeavesEverything) {
    const std::string wrongId = "1A2C 8583 0001 0001 0000 0000" + kQuestionAbCdeFg + kAnswerA;
    EXPECT_THAT([&] { resolver.ProcessReply(FromHex(wrongId), true, true); },
                ThrowsMessage<EIdQuenvarError>(StrEq("Invalid Header Id 6699")));
    ExpectResultsUnchanged("wrong identifier");
    EXPECT_EQ(HeaderHex(), ToHex(headerBefore));
}

// Unlike a wrong identifier, an RCODE other than 0 is reported after the Header has been taken
// over, so a caller can still read the flags and counts of the refused reply. Results must not
// have been emptied by then.
TEST_F(ProcessReplyTest, ServerErrorTakesTheHeaderAndLeavesResults) {
    const char* const texts[16] = {
        nullptr,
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
    // Starts at 1 because RCODE 0 is no error and its slot in texts is a null pointer. Codes 1 to
    // 5 have their own texts, 6 to 15 share one.
    for (int rcode = 1; rcode < 16; ++rcode) {
        // The reply carries a record, which must not be collected.
        TBytes reply = FromHex(kWorkedReply);
        // Byte 3 is the low half of the flags: 0x80 is the RA bit and the low four bits are the
        // RCODE, so RCODE 3 gives 0x83.
        reply[3] = static_cast<std::uint8_t>(0x80 | rcode);
        const std::string name = "RCODE " + std::to_string(rcode);
        EXPECT_THAT([&] { resolver.ProcessReply(reply, true, true); },
                    ThrowsMessage<EIdQuenvarError>(StrEq(texts[rcode])))
            << name;
        ExpectResultsUnchanged(name);
        EXPECT_EQ(HeaderHex(), ToHex(TBytes(reply.begin(), reply.begin() + 12))) << name;
    }
}

// A reply that ends with its header, or whose three record counts are all 0, is accepted without
// an exception and without emptying Results. Even a question it carries is not stored: the third
// case holds ab.cde.fg, yet host.lan stays. The Header is still taken over.
TEST_F(ProcessReplyTest, RepliesWithoutRecordsLeaveResults) {
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {
        {"exactly 12 bytes, counts saying one answer", "1A2B 8180 0001 0001 0000 0000"},
        {"exactly 12 bytes, every count set", "1A2B 8180 0001 0001 0001 0001"},
        {"all record counts 0, with a question", "1A2B 8180 0001 0000 0000 0000" + kQuestionAbCdeFg},
        {"all counts 0, with trailing bytes", "1A2B 8180 0000 0000 0000 0000" + kAnswerA},
    };
    for (const auto& c : cases) {
        const TBytes reply = FromHex(c.reply);
        EXPECT_NO_THROW(resolver.ProcessReply(reply, true, true)) << c.name;
        ExpectResultsUnchanged(c.name);
        EXPECT_EQ(HeaderHex(), ToHex(TBytes(reply.begin(), reply.begin() + 12))) << c.name;
    }
}

TEST_F(ProcessReplyTest, OneQuestionAndOneAnswerReplaceResults) {
    resolver.ProcessReply(FromHex(kWorkedReply), true, true);
    ASSERT_EQ(resolver.Results.Count(), 1);
    const auto& record = dynamic_cast<const TARecord&>(resolver.Results.Items(0));
    EXPECT_EQ(record.Name, "ab.cde.fg");
    EXPECT_EQ(record.IPAddress, "192.168.0.1");
    EXPECT_EQ(resolver.Results.QuestionName, "ab.cde.fg");
    EXPECT_EQ(resolver.Results.QuestionType, 1);
    EXPECT_EQ(resolver.Results.QuestionClass, 1);
    EXPECT_EQ(resolver.Header.ANCount, 1);
}

// The pointer C00F leads to offset 15: the question's name starts at 12 with the length byte 02
// and the two letters of ab, so 15 is where cde begins and the owner is cde.fg. Type 99 with no
// data must still take its place between the two A records.
TEST_F(ProcessReplyTest, RecordsOfEverySectionInMessageOrder) {
    const std::string reply = "1A2B 8180 0001 0001 0001 0001" + kQuestionAbCdeFg +
                              "C00C 0001 0001 00000E10 0004 C0A80001"   // answer
                              "C00F 0063 0001 00000E10 0000"            // authority, type 99
                              "C00C 0001 0001 00000E10 0004 C0A80003";  // additional
    resolver.ProcessReply(FromHex(reply), true, true);
    ASSERT_EQ(resolver.Results.Count(), 3);
    EXPECT_EQ(dynamic_cast<const TARecord&>(resolver.Results.Items(0)).IPAddress, "192.168.0.1");
    EXPECT_EQ(resolver.Results.Items(1).Name, "cde.fg");
    EXPECT_EQ(resolver.Results.Items(1).TypeCode, 99);
    EXPECT_EQ(dynamic_cast<const TARecord&>(resolver.Results.Items(2)).IPAddress, "192.168.0.3");
}

// The second question is a pointer of 2 bytes plus QTYPE and QCLASS, 6 bytes in all. Stepping over
// it by any other length would misplace the answer, which the checks of its name and address would
// show.
TEST_F(ProcessReplyTest, TwoQuestionEntriesAreSteppedOverAndKeepTheQuestionFields) {
    const std::string reply = "1A2B 8180 0002 0001 0000 0000" + kQuestionAbCdeFg + "C00C 000F 0001" + kAnswerA;
    resolver.ProcessReply(FromHex(reply), true, true);
    ASSERT_EQ(resolver.Results.Count(), 1);
    const auto& record = dynamic_cast<const TARecord&>(resolver.Results.Items(0));
    EXPECT_EQ(record.Name, "ab.cde.fg");
    EXPECT_EQ(record.IPAddress, "192.168.0.1");
    ExpectQuestionUnchanged("two questions");
}

// The two good answers end at byte 59 (12 of header, 15 of question, 16 for each answer), so the
// bad record starts there. C0FF points to offset 255, past the end, and C03B to offset 59, which
// is the pointer itself. Results then holds this reply's question and two good answers, not the
// prefill's records.
TEST_F(ProcessReplyTest, MalformedRecordAfterGoodOnesKeepsTheGoodOnes) {
    struct Case {
        const char* name;
        std::string badRecord;
        bool assertion;  // EAssertionFailed "Invalid Packet Size 2 ..." rather than EIdQuenvarError
        std::string detail;  // behind the resolver's text: the record and what is wrong with it
    };
    const Case cases[] = {
        {"owner pointer past the end", "C0FF 0001 0001 00000E10 0000", true,
         "(answer record 3, in its owner name: a compression pointer points past the end of the reply)"},
        {"owner pointer loop", "C03B 0001 0001 00000E10 0000", false,
         "(answer record 3, in its owner name: a compression pointer points to itself)"},
        {"fixed fields cut", "C00C 0001 00", false,
         "(answer record 3, owner ab.cde.fg.: its TYPE, CLASS, TTL and RDLENGTH run past the end of the reply)"},
        {"record missing entirely", "", true,
         "(answer record 3: the reply ends before it, after 59 bytes; its header counts 1 question, 3 answer, "
         "0 authority and 0 additional records)"},
    };
    for (const auto& c : cases) {
        const std::string reply = "1A2B 8180 0001 0003 0000 0000" + kQuestionAbCdeFg + kAnswerA +
                                  "C00C 0001 0001 00000E10 0004 C0A80002" + c.badRecord;
        auto process = [&] { resolver.ProcessReply(FromHex(reply), true, true); };
        // The assertion's text contains a source line number, which moves with edits to Names.cpp,
        // so only its start and end are compared.
        if (c.assertion)
            EXPECT_THAT(process, ThrowsMessage<EAssertionFailed>(
                                     AllOf(StartsWith("Invalid Packet Size 2 (Names.cpp, line "), EndsWith(") " + c.detail))))
                << c.name;
        else
            EXPECT_THAT(process, ThrowsMessage<EIdMalformedReply>(StrEq("Invalid Packet Size 3. " + c.detail))) << c.name;
        ASSERT_EQ(resolver.Results.Count(), 2) << c.name;
        EXPECT_EQ(dynamic_cast<const TARecord&>(resolver.Results.Items(0)).IPAddress, "192.168.0.1") << c.name;
        EXPECT_EQ(dynamic_cast<const TARecord&>(resolver.Results.Items(1)).IPAddress, "192.168.0.2") << c.name;
        EXPECT_EQ(resolver.Results.QuestionName, "ab.cde.fg") << c.name;
    }
}

// The question's name is complete in these cases, but it must not be stored until QTYPE and QCLASS
// have been read too. Results is emptied before that, so a failure here leaves no records beside
// the old question fields.
TEST_F(ProcessReplyTest, QuestionTypeAndClassPastTheEndFail) {
    struct Case {
        const char* name;
        std::string counts;  // QDCOUNT to ARCOUNT
        std::string questions;
        std::string entry;  // the question that the text names
    };
    const Case cases[] = {
        {"QCLASS missing", "0001 0001 0000 0000", "02 6162 00 0001", "question 1"},
        {"QCLASS cut in half", "0001 0001 0000 0000", "02 6162 00 0001 00", "question 1"},
        {"QTYPE and QCLASS missing", "0001 0001 0000 0000", "02 6162 00", "question 1"},
        {"second question cut", "0002 0001 0000 0000", "02 6162 00 0001 0001 C00C 00", "question 2"},
    };
    for (const auto& c : cases) {
        const std::string reply = "1A2B 8180" + c.counts + c.questions;
        EXPECT_THAT([&] { resolver.ProcessReply(FromHex(reply), true, true); },
                    ThrowsMessage<EIdMalformedReply>(StrEq("Invalid Packet Size 3. (" + c.entry +
                                                           ": its QTYPE and QCLASS run past the end of the reply)")))
            << c.name;
        EXPECT_EQ(resolver.Results.Count(), 0) << c.name << ": emptied before the question was read";
        ExpectQuestionUnchanged(c.name);
    }
}

// The foreign ID 0x7777 is accepted and ends up in Header.ID, replacing the query's own. The new
// record goes behind the two of the prefill, giving 3, and the first one keeps its address.
TEST_F(ProcessReplyTest, WithoutIdentifierCheckOrClearingRecordsAreAdded) {
    // The form a TCP exchange uses: it has emptied Results itself beforehand.
    const std::string otherId = "7777 8180 0001 0001 0000 0000" + kQuestionAbCdeFg + kAnswerA;
    resolver.ProcessReply(FromHex(otherId), false, false);
    ASSERT_EQ(resolver.Results.Count(), 3);
    EXPECT_EQ(&resolver.Results.Items(0), firstRecord);
    EXPECT_EQ(resolver.Results.Items(2).Name, "ab.cde.fg");
    EXPECT_EQ(resolver.Header.ID, 0x7777);
}

}  // namespace
}  // namespace quenvar
