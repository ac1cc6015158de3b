// --repeat against the scripted server: a line per try, then the loss and
// the times, and an exit status that tells a lossy server from a dead one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "CliRun.h"
#include "LocalHostLookup.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::UdpStep;
using testing::RunAgainst;

// The reply used for the tries that get an answer; the output below sums it up as NOERROR with 1
// answer.
constexpr const char* OneAddress =
    "0000 8180 0001 0001 0000 0000 04686f7374 076578616d706c65 00 0001 0001 c00c 0001 0001 00000e10 0004 c0000201";

// Replaces measured times so that output can be compared exactly. Only numbers with three decimals
// followed by " ms", "/" or " msec" match: "0.412/0.500/0.588 msec" becomes "T/T/T msec", while
// "33.333%" and the "200 ms" of the waiting time stay as they are.
std::string TimesMasked(const std::string& text) {
    return std::regex_replace(text, std::regex("[0-9]+\\.[0-9]{3}( ms|/| msec)"), "T$1");
}

// Each try is one datagram: the second try's query is lost, and no second
// send of it takes the answer that the third step holds for the third try.
TEST(RepeatRun, ALineForEachTryThenLossAndTimes) {
    ScriptedServer server;
    // One step per try. The silent one in the middle makes 1 of 3 queries go unanswered, hence the
    // 33.333% loss.
    server.ScriptUdp({UdpStep::Answer(FromHex(OneAddress)), UdpStep::Silent(), UdpStep::Answer(FromHex(OneAddress))});

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", "200", "--repeat", "3", "host.example"});

    // One lost try does not turn the run into a failure as long as other tries were answered.
    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    const std::string port = std::to_string(server.Port());
    EXPECT_EQ(TimesMasked(run.Out),
              ";; 1/3: NOERROR from 127.0.0.1#" + port + " in T ms, 1 answer\n"
              ";; 2/3: quenvar-cli: no reply from 127.0.0.1 port " + port + " within 200 ms\n"
              ";; 3/3: NOERROR from 127.0.0.1#" + port + " in T ms, 1 answer\n"
              ";; 3 queries, 2 replies, 33.333% loss; time min/avg/max = T/T/T msec\n");
    // Each try sends a single query; a resend after the silent step would raise this count.
    EXPECT_EQ(server.UdpQueries().size(), 3u);
}

// A status that the OPT record extends is named by all its 12 bits: BADVERS
// (16) has 0 in the header's four, which alone would read NOERROR.
TEST(RepeatRun, AStatusTheOptRecordExtendsIsNamedWhole) {
    const TBytes badVersion = FromHex("0000 8180 0001 0000 0000 0001 04686f7374 076578616d706c65 00 0001 0001 "
                                      "00 0029 04d0 01 00 0000 0000");
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(badVersion), UdpStep::Answer(badVersion)});

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "--repeat", "2", "host.example"});

    EXPECT_EQ(run.Status, ExitLookupFailed);
    const std::string port = std::to_string(server.Port());
    EXPECT_EQ(TimesMasked(run.Out),
              ";; 1/2: BADVERS from 127.0.0.1#" + port + " in T ms, 0 answers\n"
              ";; 2/2: BADVERS from 127.0.0.1#" + port + " in T ms, 0 answers\n"
              ";; 2 queries, 2 replies, 0.000% loss; time min/avg/max = T/T/T msec\n");
}

TEST(RepeatRun, NoReplyAtAllExitsThreeAndJsonSumsUp) {
    ScriptedServer server;  // silent throughout
    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", "50", "--repeat", "2", "--json", "host.example"});
    EXPECT_EQ(run.Status, ExitNoReply);
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["queries"], 2);
    EXPECT_EQ(json["replies"], 0);
    EXPECT_EQ(json["lossPercent"], 100.0);
    // Without a reply there is no time to report, so the key is left out instead of being zero.
    // The test asks contains() because operator[] on a const json requires the key to exist.
    EXPECT_FALSE(json.contains("minMs"));
}


// A server name that is not UTF-8 goes into the summary escaped, as in the
// lookup's own document, and the document stays JSON.
TEST(RepeatRun, JsonOfAServerNameThatIsNotUtf8) {
    if (!quenvar::testing::HostLookupOfBadLabelStaysLocal())
        GTEST_SKIP() << "the hosts line of /etc/nsswitch.conf has sources other than files and dns; "
                        "a failing host lookup might leave the machine";
    // No DNS query can carry a label of 64 bytes: the lookup fails locally.
    const std::string serverName = "caf\xe9." + std::string(64, 'q') + ".invalid";
    ScriptedServer server;
    const auto run = RunAgainst(server.Port(), {"@" + serverName, "-w", "50", "--repeat", "2", "--json", "host.example"});
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["server"], "caf\\233." + std::string(64, 'q') + ".invalid");
    EXPECT_EQ(json["queries"], 2);
}

}  // namespace
}  // namespace quenvar::cli
