// Runs of the command line that end before any lookup: usage errors, help,
// version, and a missing server. None of them touches the network.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct CliRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Both streams are captured apart, so a test can tell what went to standard output from what went
// to the error stream. The resolv.conf path is passed in, which keeps the machine's own name
// servers out of the result.
CliRun RunWith(const std::vector<std::string>& arguments, const std::string& resolvConf) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLine(arguments, out, err, resolvConf);
    return {status, out.str(), err.str()};
}

// A run that gets as far as looking for a server finds none here.
constexpr const char* NoSuchFile = "/nonexistent/quenvar/resolv.conf";

TEST(RunCommandLine, BadUsageExitsWithOneAndShowsTheUsageLine) {
    // The server is missing too, yet the exact match on Err allows just the port message and the
    // usage line.
    const CliRun run = RunWith({"-p", "banana", "host.lan"}, NoSuchFile);
    EXPECT_EQ(run.Status, ExitBadUsage);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err,
              "quenvar-cli: 'banana' is not a port (1 to 65535)\n"
              "usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]  (quenvar-cli --help for more)\n");
}

TEST(RunCommandLine, HelpAndVersionGoToStandardOutput) {
    const CliRun help = RunWith({"--help"}, NoSuchFile);
    // Help returns the same status as a completed lookup, although nothing was looked up.
    EXPECT_EQ(help.Status, ExitLookupRan);
    EXPECT_THAT(help.Out, StartsWith("usage: quenvar-cli"));
    EXPECT_EQ(help.Err, "");

    const CliRun version = RunWith({"--version"}, NoSuchFile);
    EXPECT_EQ(version.Status, ExitLookupRan);
    EXPECT_THAT(version.Out, StartsWith("quenvar-cli "));
}

TEST(RunCommandLine, NoServerAnywhereIsBadUsage) {
    // This file exists and can be read but names no server, so it must end like the missing one.
    const quenvar::testing::TempFile withoutNameserver("search lan\noptions edns0\n");
    for (const std::string& path : {std::string(NoSuchFile), withoutNameserver.Path()}) {
        const CliRun run = RunWith({"host.lan"}, path);
        EXPECT_EQ(run.Status, ExitBadUsage) << path;
        EXPECT_THAT(run.Err, HasSubstr("no server given and no \"nameserver\" line in " + path)) << path;
        EXPECT_EQ(run.Out, "") << path;
    }
}

}  // namespace
}  // namespace quenvar::cli
