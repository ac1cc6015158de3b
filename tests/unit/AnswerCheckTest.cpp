// WhyNotTheAnswer: which messages answer the query that was sent, and the
// text of the fault of each one that does not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "AnswerCheck.h"
#include "Exceptions.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// host.lan MX IN, ID 1A2B (6699).
const std::string kQuery = "1A2B 0100 0001 0000 0000 0000 04 686F7374 03 6C616E 00 000F 0001";
const std::string kQuestion = "04 686F7374 03 6C616E 00 000F 0001";

struct AnswerCase {
    const char* Name;
    std::string Reply;
    std::optional<std::string> Fault;  // nothing: the reply answers
};

const AnswerCase kAnswerCases[] = {
    {"the same question, one record", "1A2B 8180 0001 0001 0000 0000" + kQuestion + "C00C 000F 0001 0000003C 0004 000A C00C",
     std::nullopt},
    {"the name in other letter case", "1A2B 8180 0001 0000 0000 0000 04 484F5354 03 4C414E 00 000F 0001", std::nullopt},
    // Some servers leave the question out of an error.
    {"no question", "1A2B 8181 0000 0000 0000 0000", std::nullopt},
    {"a header and nothing behind it", "1A2B 8180 0001 0000 0000 0000", std::nullopt},
    // Records cut short are the answer's own fault, for the resolver to find.
    {"a record cut short behind the question", "1A2B 8180 0001 0001 0000 0000" + kQuestion + "C00C 00", std::nullopt},
    // Shorter than a header: left to ProcessReply.
    {"three bytes", "1A2B 81", std::nullopt},
    {"another ID", "1A2C 8180 0001 0000 0000 0000" + kQuestion, "Invalid Header Id 6699"},
    // The ID is looked at first: a stray's question is never read.
    {"another ID, its question unreadable", "0000 8180 0001 0000 0000 0000 C0FF", "Invalid Header Id 6699"},
    {"the query echoed", kQuery, "Reply is not a response: its QR bit is 0"},
    {"another type", "1A2B 8180 0001 0000 0000 0000 04 686F7374 03 6C616E 00 0001 0001",
     "Reply answers another question: host.lan. A IN"},
    {"another class", "1A2B 8180 0001 0000 0000 0000 04 686F7374 03 6C616E 00 000F 0003",
     "Reply answers another question: host.lan. MX CH"},
    {"another name", "1A2B 8180 0001 0000 0000 0000 04 686F7374 02 6C61 00 000F 0001",
     "Reply answers another question: host.la. MX IN"},
    {"a longer name", "1A2B 8180 0001 0000 0000 0000 01 61 04 686F7374 03 6C616E 00 000F 0001",
     "Reply answers another question: a.host.lan. MX IN"},
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.Name; }

class WhyNotTheAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(WhyNotTheAnswerTest, NamesTheFaultOfAReplyThatDoesNotAnswer) {
    const AnswerCase& c = GetParam();
    EXPECT_EQ(WhyNotTheAnswer(FromHex(kQuery), FromHex(c.Reply)), c.Fault);
    if (c.Fault) {
        EXPECT_THAT([&] { CheckReplyAnswersQuery(FromHex(kQuery), FromHex(c.Reply)); },
                    ThrowsMessage<EIdForeignReply>(StrEq(*c.Fault)));
    } else {
        EXPECT_NO_THROW(CheckReplyAnswersQuery(FromHex(kQuery), FromHex(c.Reply)));
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, WhyNotTheAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.Name)) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

// A response with the query's ID is the answer as far as its header goes: a
// question in it that cannot be read makes it a malformed answer, never a
// stray to wait past.
TEST(WhyNotTheAnswer, AnUnreadableQuestionInAResponseWithTheQuerysIdIsMalformed) {
    const struct {
        const char* Name;
        std::string Reply;
        std::string Detail;  // behind the resolver's text
    } cases[] = {
        {"a pointer past the end", "1A2B 8180 0001 0000 0000 0000 C0FF",
         "(question 1, in its name: a compression pointer points past the end of the reply)"},
        {"a name without its end", "1A2B 8180 0001 0000 0000 0000 04 686F7374",
         "(question 1, in its name: the name runs past the end of the reply)"},
        {"type and class cut short", "1A2B 8180 0001 0000 0000 0000 04 686F7374 03 6C616E 00 000F",
         "(question 1: its QTYPE and QCLASS run past the end of the reply)"},
        {"an extended label type", "1A2B 8180 0001 0000 0000 0000 41 61 00 000F 0001",
         "(question 1, in its name: the length byte 0x41 marks an extended or reserved label type, no label "
         "length)"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT([&] { WhyNotTheAnswer(FromHex(kQuery), FromHex(c.Reply)); },
                    ThrowsMessage<EIdMalformedReply>(StrEq("Invalid Packet Size 3. " + c.Detail)))
            << c.Name;
    }
}

// The question check reads names by the same rules as the collecting of a
// reply's records: a question name that fails gives both the same text.
TEST(WhyNotTheAnswer, AQuestionNameFailsAsTheCollectingOfTheRecordsFinds) {
    std::string longName;
    for (int i = 0; i < 4; ++i) longName += "3F" + std::string(126, '6');
    const struct {
        const char* Name;
        std::string Question;
    } cases[] = {
        {"a pointer forward", "C00E 00 000F 0001"},
        {"a pointer to itself", "C00C 000F 0001"},
        {"a pointer cut short", "C0"},
        {"a label past the end", "05 6162"},
        {"a reserved label type", "81 61 00 000F 0001"},
        {"a name over 255 bytes", longName + "00 000F 0001"},
        // Both faults at once: the label past the end is the one named.
        {"a name over 255 bytes, its last label cut", longName.substr(0, longName.size() - 10)},
    };
    for (const auto& c : cases) {
        // One answer record counted, so that the collecting reads the question.
        const TBytes reply = FromHex("1A2B 8180 0001 0001 0000 0000" + c.Question);
        std::string checked;
        std::string collected;
        try {
            WhyNotTheAnswer(FromHex(kQuery), reply);
        } catch (const EIdMalformedReply& error) {
            checked = error.what();
        }
        try {
            TIdQuenvar resolver;
            resolver.ProcessReply(reply, false, true);
        } catch (const EIdMalformedReply& error) {
            collected = error.what();
        }
        EXPECT_THAT(checked, ::testing::StartsWith("Invalid Packet Size 3. (question 1, in its name: ")) << c.Name;
        EXPECT_EQ(checked, collected) << c.Name;
    }
}

}  // namespace
}  // namespace quenvar
