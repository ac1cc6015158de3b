// Names typed with zone-file escapes against the scripted server: the labels
// the query carries (as dig and kdig send them), the name shown back escaped,
// and a bad escape refused before anything is sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliRun.h"
#include "ReplyBuilders.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::Framed;
using quenvar::testing::ScriptedServer;
using quenvar::testing::TcpStep;
using quenvar::testing::UdpStep;
using testing::RunAgainst;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Where the name of a query's question ends: behind its closing zero.
std::size_t QuestionNameEnd(const TBytes& query) {
    std::size_t at = 12;
    while (at < query.size() && query[at] != 0) at += query[at] + 1u;
    return std::min(at + 1, query.size());
}

std::string QuestionNameHex(const TBytes& query) {
    return ToHex(TBytes(query.begin() + 12, query.begin() + static_cast<std::ptrdiff_t>(QuestionNameEnd(query))));
}

// An answer to whatever was asked: the query's question, and one address
// owned by its name.
TBytes OneAddressFor(const TBytes& query) {
    {
        const std::size_t questionEnd = std::min(QuestionNameEnd(query) + 4, query.size());
        TBytes reply(query.begin(), query.begin() + static_cast<std::ptrdiff_t>(questionEnd));
        reply[2] = 0x81;
        reply[3] = 0x80;
        reply[7] = 1;   // ANCOUNT
        reply[11] = 0;  // ARCOUNT: no OPT record, which the query's EDNS allows
        const TBytes answer = FromHex("C00C 0001 0001 00000E10 0004 C0000201");
        reply.insert(reply.end(), answer.begin(), answer.end());
        return reply;
    }
}

UdpStep AnswerWithOneAddress() { return UdpStep::MadeFrom(OneAddressFor); }

TEST(TypedNameRun, EscapesMakeTheLabelsDigSendsAndTheNameIsShownEscaped) {
    struct Case {
        const char* Name;
        std::vector<std::string> Words;  // after @SERVER
        std::string Wire;                // the question's name
        std::string Shown;               // the question line's name
    };
    const Case cases[] = {
        {"an escaped dot", {"a\\.b.test"}, "03 612E62 04 74657374 00", "a\\.b.test."},
        {"an escaped backslash", {"a\\\\b.test"}, "03 615C62 04 74657374 00", "a\\\\b.test."},
        {"\\DDD", {"\\065\\000x.test"}, "03 410078 04 74657374 00", "A\\000x.test."},
        {"\\X: the character itself", {"a\\-b.test"}, "03 612D62 04 74657374 00", "a-b.test."},
        {"a label in Unicode beside one with an escape", {"a\\.b.b\xC3\xBC" "cher.test"},
         "03 612E62 0D 786E2D2D62636865722D6B7661 04 74657374 00", "a\\.b.xn--bcher-kva.test."},
        {"a batch line", {"-f", "-"}, "03 612E62 04 74657374 00", "a\\.b.test."},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({AnswerWithOneAddress()});
        std::vector<std::string> arguments{"@127.0.0.1", "-w", "2000"};
        arguments.insert(arguments.end(), c.Words.begin(), c.Words.end());

        const auto run = RunAgainst(server.Port(), arguments, "a\\.b.test\n");

        EXPECT_EQ(run.Status, ExitLookupRan) << c.Name << ": " << run.Err;
        const std::vector<TBytes> queries = server.UdpQueries();
        ASSERT_EQ(queries.size(), 1u) << c.Name;
        EXPECT_EQ(QuestionNameHex(queries[0]), ToHex(FromHex(c.Wire))) << c.Name;
        EXPECT_THAT(run.Out, HasSubstr(";; QUESTION SECTION:\n;" + c.Shown + "\t")) << c.Name;
        EXPECT_THAT(run.Out, HasSubstr(";; ANSWER SECTION:\n" + c.Shown)) << c.Name;  // the answer's owner
    }
}

// Batch lines over TCP go out together ahead of their turn, through their
// own checks of the name: the same labels.
TEST(TypedNameRun, ABatchOverTcpSendsTheSameLabels) {
    ScriptedServer server;
    TcpStep answer;
    answer.Make = [](const TBytes& query) { return Framed(OneAddressFor(query)); };
    server.ScriptTcp({answer});

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", "2000", "+tcp", "-f", "-"}, "a\\.b.test\n");

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    const std::vector<TBytes> queries = server.TcpQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(QuestionNameHex(queries[0]), ToHex(FromHex("03 612E62 04 74657374 00")));
    EXPECT_THAT(run.Out, HasSubstr(";; ANSWER SECTION:\na\\.b.test."));
}

// What dig refuses is a usage error that says why; nothing is sent.
TEST(TypedNameRun, ABadEscapeOrALabelTooLongIsAUsageError) {
    std::string label64;
    for (int i = 0; i < 64; ++i) label64 += "\\046";
    const struct {
        const char* Name;
        std::string Typed;
        std::string Error;
    } cases[] = {
        {"two digits", "a\\25.test", "Invalid host name: \\25 is no escape: a backslash takes three decimal digits"},
        {"over 255", "a\\256.test", "Invalid host name: \\256 is over \\255"},
        {"a backslash at the end", "a.test\\", "Invalid host name: the name ends in a backslash that escapes nothing"},
        {"64 escaped bytes in a label", label64 + ".test", " is 64 bytes long, at most 63 are allowed"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", "2000", c.Typed});
        EXPECT_EQ(run.Status, ExitBadUsage) << c.Name;
        EXPECT_THAT(run.Err, StartsWith("quenvar-cli: Invalid host name: ")) << c.Name;
        EXPECT_THAT(run.Err, HasSubstr(c.Error)) << c.Name;
        EXPECT_EQ(run.Out, "") << c.Name;
        EXPECT_TRUE(server.UdpQueries().empty()) << c.Name;
    }
}

}  // namespace
}  // namespace quenvar::cli
