// quenvar-cli run as a process: its exit statuses when the server is not
// there (a port nobody listens on, a server that never answers), the questions
// that reverse lookups send, and servers written as bracketed IPv6 addresses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "ScriptedServer.h"

namespace quenvar {
namespace {

using testing::RunCli;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ScriptedServer;
using testing::UdpStep;

const std::string kReplyHeaderOneQuestion = "0000 8180 0001 0000 0000 0000";

TEST(CliExchangeTest, UnreachablePortExitsTwoWithTheSocketErrorOfThatServer) {
    const std::string port = std::to_string(testing::UnusedUdpPort());
    const auto run = RunCli({"@127.0.0.1", "-p", port, "www.example.test"});

    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, StartsWith("quenvar-cli: 127.0.0.1 port " + port + ": Socket Error # 111 "));
    EXPECT_THAT(run.Err, HasSubstr("Connection refused"));
}

TEST(CliExchangeTest, SilentServerExitsThree) {
    testing::ScriptedServer server;
    server.ScriptUdp({testing::UdpStep::Silent()});

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server.Port()), "-w", "300", "www.example.test"});

    EXPECT_EQ(run.ExitStatus, 3);
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, HasSubstr("300 ms"));
    EXPECT_EQ(server.AwaitUdpQueries(1).size(), 1u);
}

// The query after its random identifier, as hex.
std::string QueryWithoutId(const TBytes& query) {
    return query.size() < 2 ? ToHex(query) : ToHex(TBytes(query.begin() + 2, query.end()));
}

TEST(CliExchangeTest, ReverseLookupSendsOnePtrQuestionForTheArpaName) {
    std::string nibbles = "01 31";  // 2001:db8::1, last digit first
    for (int i = 0; i < 23; ++i) nibbles += "01 30";
    nibbles += "01 38 01 62 01 64 01 30 01 31 01 30 01 30 01 32";
    const struct {
        const char* Address;
        std::string Question;
    } cases[] = {
        {"192.0.2.1", "01 31 01 32 01 30 03 313932 07 696E2D61646472 04 61727061 00 000C 0001"},
        {"2001:db8::1", nibbles + "03 697036 04 61727061 00 000C 0001"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(kReplyHeaderOneQuestion + c.Question))});

        const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server.Port()), "-x", c.Address});

        EXPECT_EQ(run.ExitStatus, 0) << c.Address << ": " << run.Err;
        const std::vector<TBytes> queries = server.UdpQueries();
        ASSERT_EQ(queries.size(), 1u) << c.Address;
        EXPECT_EQ(QueryWithoutId(queries[0]),
                  ToHex(FromHex("0100 0001 0000 0000 0001" + c.Question + "00 0029 04D0 00 00 0000 0000")))
            << c.Address;
    }
}

TEST(CliExchangeTest, ReverseLookupOfAHostNameIsABadUsageAndSendsNothing) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Silent()});

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server.Port()), "-x", "host.example.test"});

    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_THAT(run.Err, HasSubstr("-x needs an IPv4 or IPv6 address, not 'host.example.test'"));
    EXPECT_TRUE(server.UdpQueries().empty());
}

TEST(CliExchangeTest, BracketedIPv6ServerIsReachedAtThatAddress) {
    std::unique_ptr<ScriptedServer> server;
    try {
        server = std::make_unique<ScriptedServer>("::1");
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    // www.example.test A IN with one answer, 192.0.2.1.
    const std::string answer = "0000 8180 0001 0001 0000 0000"
                               "03777777 076578616D706C65 0474657374 00 0001 0001"
                               "C00C 0001 0001 00000E10 0004 C0000201";
    server->ScriptUdp({UdpStep::Answer(FromHex(answer)), UdpStep::Answer(FromHex(answer))});
    const std::string port = std::to_string(server->Port());

    for (const std::vector<std::string>& how : {std::vector<std::string>{"@[::1]"}, {"-s", "[::1]"}}) {
        std::vector<std::string> arguments = how;
        arguments.insert(arguments.end(), {"-p", port, "-w", "2000", "www.example.test"});
        const auto run = RunCli(arguments);
        EXPECT_EQ(run.ExitStatus, 0) << how.back() << ": " << run.Err;
        EXPECT_THAT(run.Out, HasSubstr("www.example.test.\t3600\tIN\tA\t192.0.2.1")) << how.back();
    }
    EXPECT_EQ(server->UdpQueries().size(), 2u);
}

}  // namespace
}  // namespace quenvar
