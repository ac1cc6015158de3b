// Malformed replies in every output form of quenvar-cli: exit status 2, the
// resolver's text with the entry and the fault, and nothing on standard output.
// A truncated reply is the one that may lack what it counts: it is asked again
// over TCP.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Cli.h"
#include "CliRun.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;
using quenvar::testing::ScriptedServer;
using quenvar::testing::TcpStep;
using quenvar::testing::UdpStep;
using testing::CliRun;
using testing::RunAgainst;

// host.example A IN, the question of every lookup here; its records begin at 30.
const std::string kQuestion = "04686f7374 076578616d706c65 00 0001 0001";
const std::string kOwner = "04686f7374 076578616d706c65 00";

struct MalformedReply {
    const char* label;
    std::string reply;
    std::string textStart;  // the resolver's text
    std::string textEnd;    // the entry and the fault
};

const MalformedReply kReplies[] = {
    {"a header alone that counts three answers", "0000 8180 0001 0003 0000 0000",
     "Invalid Packet Size 2 (Names.cpp, line ",
     ") (question 1: the reply ends before it, after 12 bytes; its header counts 1 question, 3 answer, "
     "0 authority and 0 additional records)\n"},
    {"an additional section counted past the end",
     "0000 8180 0001 0001 0000 0002" + kQuestion + "C00C 0001 0001 00000E10 0004 C0000201" +
         "C00C 0001 0001 00000E10 0004 C0000202",
     "Invalid Packet Size 2 (Names.cpp, line ",
     ") (additional record 2: the reply ends before it, after 62 bytes; its header counts 1 question, 1 answer, "
     "0 authority and 2 additional records)\n"},
    // No question: the records begin at 12, the MX's exchange at 38 points to the name at 40.
    {"an MX exchange pointing forward",
     "0000 8180 0000 0001 0000 0001" + kOwner + "000F 0001 00000E10 0004 000A C028" +
         "02 6D78 C00C 0001 0001 00000E10 0004 C0000201",
     "Invalid Packet Size 3. ",
     "(answer record 1, owner host.example., type MX, in field ExchangeServer: a compression pointer points "
     "forward)\n"},
    {"an HINFO with one string", "0000 8180 0000 0001 0000 0000" + kOwner + "000D 0001 00000E10 0004 03 783836",
     "Invalid Packet Size 3. ",
     "(answer record 1, owner host.example., type HINFO, in field OS: the data end before it)\n"},
    {"owner pointers in a loop", "0000 8180 0000 0001 0000 0000 01 61 C00C 0001 0001 00000E10 0004 C0000201",
     "Invalid Packet Size 3. ", "(answer record 1, in its owner name: compression pointers form a loop)\n"},
};

struct OutputForm {
    const char* label;
    std::vector<std::string> words;
};

const OutputForm kForms[] = {
    {"dig's layout", {}},
    {"+short", {"+short"}},
    {"JSON", {"--json"}},
    {"the window's lines", {"--window"}},
};

TEST(MalformedReplyRun, EveryOutputFormExitsTwoWithTheText) {
    for (const auto& form : kForms) {
        for (const auto& c : kReplies) {
            ScriptedServer server;
            server.ScriptUdp({UdpStep::Answer(FromHex(c.reply))});
            std::vector<std::string> words = {"@127.0.0.1", "-w", "2000", "host.example"};
            words.insert(words.end(), form.words.begin(), form.words.end());
            const CliRun run = RunAgainst(server.Port(), words);
            EXPECT_EQ(run.Status, ExitLookupFailed) << form.label << ", " << c.label;
            EXPECT_THAT(run.Err, AllOf(StartsWith(c.textStart), EndsWith(c.textEnd))) << form.label << ", " << c.label;
            EXPECT_EQ(run.Out, "") << form.label << ", " << c.label;
        }
    }
}

// A reply with an error status is shown with the records it holds; where its
// counts promise more, a line after the status says that it is malformed.
TEST(MalformedReplyRun, AnErrorStatusWhoseCountsLieIsShownAndCalledMalformed) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex("0000 8183 0001 0000 0001 0000" + kQuestion))});
    const CliRun run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", "2000", "host.example"});
    EXPECT_EQ(run.Status, ExitLookupFailed);
    EXPECT_THAT(run.Err, AllOf(StartsWith("DNS Server Reports Query Name Error.\nquenvar-cli: malformed reply from "
                                          "127.0.0.1 port " + std::to_string(server.Port()) +
                                          ": Invalid Packet Size 2 (Names.cpp, line "),
                               EndsWith(") (authority record 1: the reply ends before it, after 30 bytes; its header "
                                        "counts 1 question, 0 answer, 1 authority and 0 additional records)\n")));
    EXPECT_THAT(run.Out, ::testing::HasSubstr("status: NXDOMAIN"));
}

// A truncated answer says that records are missing: whether it ends with its
// header or after a few of the records it counts, the lookup asks again over
// TCP and shows that answer.
TEST(MalformedReplyRun, ATruncatedAnswerShortOfItsCountsIsAskedAgainOverTcp) {
    const std::string answer = "C00C 0001 0001 00000E10 0004 C0000201";
    const struct {
        const char* label;
        std::string udpReply;
    } cases[] = {
        {"a header alone", "0000 8380 0001 0003 0000 0000"},
        {"one answer of three", "0000 8380 0001 0003 0000 0000" + kQuestion + answer},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(c.udpReply))});
        server.ScriptTcp({TcpStep::Answer(FromHex("0000 8180 0001 0001 0000 0000" + kQuestion + answer))});
        const CliRun run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", "2000", "host.example", "+short"});
        EXPECT_EQ(run.Status, ExitLookupRan) << c.label << ": " << run.Err;
        EXPECT_EQ(run.Out, "192.0.2.1\n") << c.label;
        EXPECT_EQ(server.TcpQueries().size(), 1u) << c.label;
    }
}

}  // namespace
}  // namespace quenvar::cli
