// What a lookup refuses, against the scripted test server on 127.0.0.1: names
// that cannot be DNS names (nothing is sent), and datagrams that do not answer
// the query that was sent (nothing of them is collected).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "IdQuenvar.h"
#include "ErrorOf.h"
#include "ScriptedServer.h"

namespace quenvar {
namespace {

using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Waiting times: long where a reply is expected (a loaded machine may be slow
// to deliver it), short where silence is.
constexpr int WaitForReply = 5000;
constexpr int WaitForSilence = 100;

using testing::ErrorOf;

std::vector<std::string> Addresses(const TQueryResult& results) {
    std::vector<std::string> lines;
    for (const auto& record : results)
        if (const auto* a = dynamic_cast<const TARecord*>(record.get())) lines.push_back(a->Name + " " + a->IPAddress);
    return lines;
}

// A dotted name of labels of the given lengths, letters only.
std::string NameOfLabels(const std::vector<int>& lengths) {
    std::string name;
    for (const int length : lengths) name += (name.empty() ? "" : ".") + std::string(length, 'a');
    return name;
}

// --- Names -------------------------------------------------------------------

struct NameCase {
    const char* Label;
    std::string Name;
    std::string Rule;  // a part of the error text; empty: the name is asked
};

// 63 + 63 + 63 + 61 labels take 4 + 250 + 1 = 255 bytes encoded.
const std::string Name255Encoded = NameOfLabels({63, 63, 63, 61});

const NameCase kNameCases[] = {
    {"label of 63 bytes", NameOfLabels({63, 4}), ""},
    {"label of 64 bytes", NameOfLabels({64, 4}), "is 64 bytes long, at most 63 are allowed"},
    {"label of 256 bytes", NameOfLabels({256}), "is 256 bytes long, at most 63 are allowed"},
    {"255 bytes encoded", Name255Encoded, ""},
    {"255 bytes encoded, trailing dot", Name255Encoded + ".", ""},
    {"256 bytes encoded", NameOfLabels({63, 63, 63, 62}), "takes 256 bytes encoded, at most 255 are allowed"},
    {"two dots in a row", "a..b", "has an empty label (a leading dot or two dots in a row)"},
    {"leading dot", ".a", "has an empty label (a leading dot or two dots in a row)"},
    {"two trailing dots", "a.b..", "has an empty label"},
    {"a lone dot", ".", "has an empty label; the root is the empty name"},
    {"trailing dot", "x.test.", ""},
    {"empty name (the root)", "", ""},
    {"a name of 64,000 characters", std::string(64000, 'a'), "is 64000 bytes long, at most 63 are allowed"},
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.Label; }

class NameRefusalTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRefusalTest, ImpossibleNamesAreRefusedBeforeAnythingIsSent) {
    const NameCase& c = GetParam();
    ScriptedServer server;  // silent: only what it receives matters
    TIdQuenvar resolver;
    resolver.Host = "127.0.0.1";
    resolver.Port = server.Port();
    resolver.WaitingTime = WaitForSilence;
    resolver.QueryType = {qtA};

    const std::string error = ErrorOf([&] { resolver.Resolve(c.Name); });

    if (c.Rule.empty()) {
        EXPECT_EQ(error, "");
        ASSERT_EQ(server.AwaitUdpQueries(1).size(), 1u);
        // The question carries the name exactly as the encoder writes it.
        TBytes question = EncodeDomainName(c.Name);
        const TBytes typeAndClass = FromHex("00 0001 0001");
        question.insert(question.end(), typeAndClass.begin(), typeAndClass.end());
        const TBytes sent = server.UdpQueries()[0];
        EXPECT_EQ(TBytes(sent.begin() + TDNSHeader::Size, sent.end()), question);
    } else {
        EXPECT_THAT(error, ::testing::StartsWith("Invalid host name: "));
        EXPECT_THAT(error, HasSubstr(c.Rule));
        EXPECT_LT(error.size(), 200u) << "the message quotes a short piece of the name only";
        EXPECT_THAT(server.UdpQueries(), IsEmpty());
        EXPECT_THAT(server.TcpQueries(), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, NameRefusalTest, ::testing::ValuesIn(kNameCases), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.Label)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Bytes outside printable ASCII are escaped in the message, so that it cannot
// garble a terminal or a log.
TEST(NameRefusal, MessageEscapesControlBytes) {
    EXPECT_EQ(ErrorOf([] { CheckHostName("a\n..b"); }),
              "Invalid host name: \"a\\010..b\" has an empty label (a leading dot or two dots in a row)");
}

// --- Replies that answer another query ---------------------------------------

// The query is x.test A IN; every reply carries the query's identifier (the
// scripted server copies it in).
const std::string kNameX = "01 78 04 74657374 00";  // x.test
const std::string kAnswerX = "C00C 0001 0001 00000E10 0004 C0000207";  // x.test A 192.0.2.7
// old.test A 198.51.100.9: what an earlier lookup left in Results.
const std::string kOldReply = "0000 8180 0001 0001 0000 0000 03 6F6C64 04 74657374 00 0001 0001"
                              "C00C 0001 0001 00000E10 0004 C6336409";

struct ReplyCase {
    const char* Name;
    std::string Reply;
    std::string Error;                   // empty: the reply is taken
    std::vector<std::string> Addresses;  // in Results when the reply is taken
    // No answer: set aside while the wait goes on, its fault told at the end.
    bool SetAside = false;
};

const ReplyCase kReplyCases[] = {
    {"EchoedQuery", "0000 0100 0001 0000 0000 0000" + kNameX + "0001 0001",
     "Reply is not a response: its QR bit is 0", {}, true},
    {"ResponseBitMissingFromAnAnswer", "0000 0180 0001 0001 0000 0000" + kNameX + "0001 0001" + kAnswerX,
     "Reply is not a response: its QR bit is 0", {}, true},
    {"OtherName", "0000 8180 0001 0001 0000 0000 01 79 00 0001 0001 C00C 0001 0001 00000E10 0004 C0000207",
     "Reply answers another question: y. A IN", {}, true},
    {"OtherType", "0000 8180 0001 0000 0000 0000" + kNameX + "000F 0001",
     "Reply answers another question: x.test. MX IN", {}, true},
    {"OtherClass", "0000 8180 0001 0000 0000 0000" + kNameX + "0001 0003",
     "Reply answers another question: x.test. A CH", {}, true},
    {"LongerName", "0000 8180 0001 0000 0000 0000 01 78 04 74657374 01 7A 00 0001 0001",
     "Reply answers another question: x.test.z. A IN", {}, true},
    {"NameWithOddBytes", "0000 8180 0001 0000 0000 0000 03 0A2E5C 00 0001 0001",
     "Reply answers another question: \\010\\.\\\\. A IN", {}, true},
    {"NameWithZoneFileSyntax", "0000 8180 0001 0000 0000 0000 03 403B28 03 22295C 00 0001 0001",
     "Reply answers another question: \\@\\;\\(.\\\"\\)\\\\. A IN", {}, true},
    {"SameNameInOtherLetterCase", "0000 8180 0001 0001 0000 0000 01 58 04 54655354 00 0001 0001" + kAnswerX, "",
     {"X.TeST 192.0.2.7"}},
    {"NoQuestion", "0000 8180 0000 0001 0000 0000 01 78 04 74657374 00 0001 0001 00000E10 0004 C0000207", "",
     {"x.test 192.0.2.7"}},
    {"QuestionCountButOnlyAHeader", "0000 8180 0001 0000 0000 0000", "", {"old.test 198.51.100.9"}},
    {"QuestionNameByPointer",
     "0000 8180 0001 0001 0000 0000 C01E 0001 0001"  // question x.test, by a pointer to offset 30
     "C00C 0001 0001 00000E10 0004 C0000207 01 78 04 74657374 00",
     "Invalid Packet Size 3. (question 1, in its name: a compression pointer points forward)", {}},
    {"QuestionPointerLoop", "0000 8180 0001 0000 0000 0000 01 78 C00E 0001 0001",
     "Invalid Packet Size 3. (question 1, in its name: a compression pointer points to itself)", {}},
    {"QuestionNameCut", "0000 8180 0001 0000 0000 0000 01 78 04 7465",
     "Invalid Packet Size 3. (question 1, in its name: a label runs past the end of the reply)", {}},
    // Length bytes 0x40 to 0xBF are extended and reserved label types, not lengths.
    {"QuestionLabelType01", "0000 8180 0001 0000 0000 0000 40" + std::string(128, '7') + "00 0001 0001",
     "Invalid Packet Size 3. (question 1, in its name: the length byte 0x40 marks an extended or reserved label "
     "type, no label length)",
     {}},
    {"QuestionLabelType10AfterALabel",
     "0000 8180 0001 0000 0000 0000 01 78 BF" + std::string(382, '7') + "00 0001 0001",
     "Invalid Packet Size 3. (question 1, in its name: the length byte 0xBF marks an extended or reserved label "
     "type, no label length)",
     {}},
    {"QuestionTypeCut", "0000 8180 0001 0000 0000 0000" + kNameX + "0001",
     "Invalid Packet Size 3. (question 1: its QTYPE and QCLASS run past the end of the reply)", {}},
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.Name; }

// A resolver whose last lookup, of old.test, left one record in Results.
class ReplyMatchFixture : public ::testing::Test {
protected:
    ReplyMatchFixture() {
        resolver.Host = "127.0.0.1";
        resolver.Port = server.Port();
        resolver.WaitingTime = WaitForReply;
        resolver.QueryType = {qtA};
        server.ScriptUdp({UdpStep::Answer(FromHex(kOldReply))});
        resolver.Resolve("old.test");
    }

    ScriptedServer server;
    TIdQuenvar resolver;
};

class ReplyMatchTest : public ReplyMatchFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyMatchTest, OnlyAResponseToTheQuestionAskedIsCollected) {
    const ReplyCase& c = GetParam();
    ASSERT_THAT(Addresses(resolver.Results), ElementsAre("old.test 198.51.100.9"));
    server.ScriptUdp({UdpStep::Answer(FromHex(c.Reply))});
    if (c.SetAside) resolver.WaitingTime = WaitForSilence;

    const std::string error = ErrorOf([&] { resolver.Resolve("x.test"); });

    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(Addresses(resolver.Results),
              c.Error.empty() ? c.Addresses : std::vector<std::string>{"old.test 198.51.100.9"});
    EXPECT_THAT(server.TcpQueries(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyMatchTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A truncated datagram that answers another question is no answer at all: it
// neither fills Results nor sends the query over TCP.
TEST_F(ReplyMatchFixture, TruncatedReplyToAnotherQuestionIsNotAskedAgainOverTcp) {
    server.ScriptUdp({UdpStep::Answer(FromHex("0000 8380 0001 0000 0000 0000 01 79 00 0001 0001"))});
    server.ScriptTcp({TcpStep::Answer(FromHex("0000 8180 0001 0001 0000 0000" + kNameX + "0001 0001" + kAnswerX))});
    resolver.WaitingTime = WaitForSilence;  // set aside, and waited past to the end

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("x.test"); }), "Reply answers another question: y. A IN");

    EXPECT_THAT(server.TcpQueries(), IsEmpty());
    EXPECT_THAT(Addresses(resolver.Results), ElementsAre("old.test 198.51.100.9"));
}

// The reply over TCP must answer the query as well.
TEST_F(ReplyMatchFixture, TcpReplyToAnotherQuestionIsRefused) {
    server.ScriptUdp({UdpStep::Answer(FromHex("0000 8380 0001 0000 0000 0000" + kNameX + "0001 0001"))});
    server.ScriptTcp({TcpStep::Answer(
        FromHex("0000 8180 0001 0001 0000 0000 01 79 00 0001 0001 C00C 0001 0001 00000E10 0004 C0000207"))});

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("x.test"); }), "Reply answers another question: y. A IN");

    EXPECT_EQ(server.TcpQueries().size(), 1u);
    EXPECT_THAT(Addresses(resolver.Results), ElementsAre("old.test 198.51.100.9"));
}

}  // namespace
}  // namespace quenvar
