// --repeat against the scripted server: a line per try, then the loss and
// the times, and an exit status that tells a lossy server from a dead one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "CliRun.h"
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

}  // namespace
}  // namespace quenvar::cli
