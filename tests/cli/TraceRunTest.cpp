// Traces that end without an answer, against the scripted server on
// 127.0.0.1: what the command line says and the status it exits with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Cli.h"
#include "CliRun.h"
#include "ReplyBuilders.h"
#include "ScriptedServer.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using ::testing::HasSubstr;
using quenvar::testing::ScriptedServer;
using quenvar::testing::TempFile;
using quenvar::testing::UdpStep;
using testing::RunAgainst;

// Runs whole trace commands that cannot reach an answer and checks output, error text and exit
// status together. The first starts from a hints file, the other two from a server given with @.
// Scripted servers on local ports play the root or priming server, so the port in the expected
// text is taken from the server at run time.
TEST(TraceRun, ASilentRootServerIsNoReplyFlaggedAsLame) {
    ScriptedServer root;
    root.ScriptUdp({});
    // The glue address leads the trace to the scripted server, so no real root server is asked.
    const TempFile hints(". 3600000 NS a.root.test.\na.root.test. 3600000 A 127.0.0.1\n");
    const auto run = RunAgainst(root.Port(), {"--trace", "--root-hints", hints.Path(), "-w", "300", "www.test"});
    // The silent server is also flagged as a problem, and a flagged problem outranks ExitNoReply
    // in the exit status.
    EXPECT_EQ(run.Status, ExitServersDiffer) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr(";; No reply from 127.0.0.1#" + std::to_string(root.Port()) + "(a.root.test) in "));
    EXPECT_THAT(run.Out, HasSubstr(";; WARNING: a.root.test. (127.0.0.1) gave no reply"));
    EXPECT_EQ(run.Err, "quenvar-cli: trace of www.test. A: no server of the last zone replied within 300 ms\n");
}

TEST(TraceRun, APrimingServerThatRefusesGivesNoRootServers) {
    ScriptedServer priming;
    // REFUSED to ". NS", the ID copied from the query.
    const TBytes refused = quenvar::testing::Message("00 0002 0001", {}, "0000", "8005");
    priming.ScriptUdp({UdpStep::Answer(refused)});
    const auto run = RunAgainst(priming.Port(), {"@127.0.0.1", "+trace", "-w", "300", "www.test"});
    EXPECT_EQ(run.Status, ExitLookupFailed) << run.Out << run.Err;
    // The reason for the failure goes to the error stream, while the refused reply itself is still
    // shown in the normal output, as the next two checks require.
    EXPECT_THAT(run.Err, HasSubstr("quenvar-cli: trace of www.test. A: priming server 127.0.0.1 gave no root servers"));
    EXPECT_THAT(run.Out, HasSubstr(";; Priming: . NS from 1 server\n"));
    EXPECT_THAT(run.Out, HasSubstr(";; status: REFUSED\n"));
}

TEST(TraceRun, APrimingServerGivenByNameIsRefusedBeforeAnythingIsSent) {
    // This server supplies a port for the command line and has no reply scripted.
    ScriptedServer unused;
    const auto run = RunAgainst(unused.Port(), {"@priming.invalid", "+trace", "www.test"});
    EXPECT_EQ(run.Status, ExitBadUsage) << run.Out << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("quenvar-cli: "));
    EXPECT_THAT(run.Err, HasSubstr("priming.invalid"));
    EXPECT_EQ(run.Out, "");
}

}  // namespace
}  // namespace quenvar::cli
