// --validate's own input: a trust anchor file that cannot be used stops the
// run before any query goes out, as a bad key or root hints file does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "Cli.h"
#include "CliRun.h"
#include "ScriptedServer.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::TempFile;
using testing::RunAgainst;

TEST(ValidateRun, AnUnusableTrustAnchorFileIsBadUsageAndNothingIsSent) {
    const TempFile notAnAnchor("garbage line\n");
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"records that are neither DS nor DNSKEY", notAnAnchor.Path(),
         "quenvar-cli: trust anchor file " + notAnAnchor.Path() + ": line 1: \"line\" is neither DS nor DNSKEY.\n"},
        {"a file that is not there", "/nonexistent/anchor.key",
         "quenvar-cli: cannot read trust anchor file /nonexistent/anchor.key: No such file or directory.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.ScriptUdp({});
        const auto run = RunAgainst(server.Port(), {"--validate", "--trust-anchor", c.path, "www.test"});
        EXPECT_EQ(run.Status, ExitBadUsage) << run.Out << run.Err;
        EXPECT_EQ(run.Err, c.error);
        EXPECT_EQ(run.Out, "");
        // No query came: the wait for one gives up.
        EXPECT_ANY_THROW(server.AwaitUdpQueries(1, std::chrono::milliseconds(100)));
    }
}

}  // namespace
}  // namespace quenvar::cli
