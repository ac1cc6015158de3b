// Whole runs of dig's word order against the scripted server: several
// questions on one line, each asked in turn, and lines that ask nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliRun.h"
#include "ScriptedServer.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::UdpStep;
using testing::RunAgainst;
using ::testing::HasSubstr;

// host.example A with one address, and host.example MX (IDs set by the server).
constexpr const char* OneAddress =
    "0000 8180 0001 0001 0000 0000 04686f7374 076578616d706c65 00 0001 0001 c00c 0001 0001 00000e10 0004 c0000201";
constexpr const char* OneMx =
    "0000 8180 0001 0001 0000 0000 04686f7374 076578616d706c65 00 000f 0001 c00c 000f 0001 0000012c 0004 000a c00c";

// The QTYPE of a query for host.example: after the header (12 bytes) and
// the name (14).
int QueryType(const TBytes& query) { return query.size() < 28 ? -1 : query[26] << 8 | query[27]; }

// Two questions on a line: asked in the order written, each in its own
// form, the first one's +short its own.
TEST(WordOrderRun, TwoQuestionsOnALineAreAskedInTurn) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(OneMx)), UdpStep::Answer(FromHex(OneAddress))});

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "host.example", "+short", "mx", "host.example"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    ASSERT_EQ(server.UdpQueries().size(), 2u);
    EXPECT_EQ(QueryType(server.UdpQueries()[0]), 15);
    EXPECT_EQ(QueryType(server.UdpQueries()[1]), 1);
    // The first question's data alone, then a blank line and dig's layout of the second.
    EXPECT_THAT(run.Out, ::testing::StartsWith("10 host.example.\n\n;; ->>HEADER<<-"));
    EXPECT_THAT(run.Out, HasSubstr("\nhost.example.\t\t3600\tIN\tA\t192.0.2.1\n"));
}

// Lines without a name send nothing: the scripted server counts no query.
TEST(WordOrderRun, LinesWithoutANameSendNothing) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"@127.0.0.1", "+short"}, {"@127.0.0.1", "+short", "a"}, {"@127.0.0.1", "+shrot", "host.example"}}) {
        ScriptedServer server;
        const auto run = RunAgainst(server.Port(), arguments);
        EXPECT_EQ(run.Status, ExitBadUsage) << arguments.back();
        EXPECT_THAT(run.Err, ::testing::AnyOf(HasSubstr("no NAME to look up"), HasSubstr("unknown option '+shrot'")));
        EXPECT_TRUE(server.UdpQueries().empty()) << arguments.back();
    }
}

// @SERVER#PORT, as the footer's SERVER line prints it, reaches that port
// without -p.
TEST(WordOrderRun, ServerWithHashAndPort) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(OneAddress))});
    const quenvar::testing::TempFile resolvConf("nameserver 127.0.0.1\n");
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLine({"@127.0.0.1#" + std::to_string(server.Port()), "+short", "host.example"}, out,
                                      err, resolvConf.Path(), nullptr, {}, nullptr);
    EXPECT_EQ(status, ExitLookupRan) << err.str();
    EXPECT_EQ(out.str(), "192.0.2.1\n");
    EXPECT_EQ(server.UdpQueries().size(), 1u);
}

}  // namespace
}  // namespace quenvar::cli
