// quenvar-cli's exit statuses when the server is not there: a port nobody
// listens on, and a server that never answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScriptedServer.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

testing::ProcessOutcome RunCli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUENVAR_CLI_PATH);
    return testing::RunProcess(arguments);
}

TEST(CliExchangeTest, UnreachablePortExitsTwoWithTheSocketError) {
    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(testing::UnusedUdpPort()), "www.example.test"});

    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, StartsWith("Socket Error # 111\n"));
    EXPECT_THAT(run.Err, HasSubstr("Connection refused"));
}

TEST(CliExchangeTest, SilentServerExitsThree) {
    testing::ScriptedServer server;
    server.ScriptUdp({testing::UdpStep::Silent()});

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server.Port()), "-w", "300", "www.example.test"});

    EXPECT_EQ(run.ExitStatus, 3);
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, HasSubstr("300 ms"));
    EXPECT_EQ(server.UdpQueries().size(), 1u);
}

}  // namespace
}  // namespace quenvar
