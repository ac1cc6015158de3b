// quenvar-cli run as a process: its exit statuses when the server is not
// there (a port nobody listens on, a server that never answers), the questions
// that reverse lookups send, and servers written as bracketed IPv6 addresses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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
const std::string kQuestionWww = "03777777 076578616D706C65 0474657374 00 0001 0001";  // www.example.test A IN

TEST(CliExchangeTest, UnreachablePortExitsTwoWithTheSocketErrorOfThatServer) {
    const std::string port = std::to_string(testing::UnusedUdpPort());
    const auto run = RunCli({"@127.0.0.1", "-p", port, "www.example.test"});

    // A datagram to a closed loopback port comes back as ECONNREFUSED, 111 on Linux, so the run
    // ends with 2 rather than the 3 that silence gives.
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, StartsWith("quenvar-cli: 127.0.0.1 port " + port + ": Socket Error # 111 "));
    EXPECT_THAT(run.Err, HasSubstr("Connection refused"));
}

// By default the query goes out three times within the waiting time, and no
// more: a second run, answered by the fourth step, shows that the first one
// took exactly the three silent ones.
TEST(CliExchangeTest, SilentServerIsAskedThreeTimesThenExitsThree) {
    testing::ScriptedServer server;
    server.ScriptUdp({UdpStep::Silent(), UdpStep::Silent(), UdpStep::Silent(),
                      UdpStep::Answer(FromHex(kReplyHeaderOneQuestion + kQuestionWww))});
    const std::string port = std::to_string(server.Port());

    const auto run = RunCli({"@127.0.0.1", "-p", port, "-w", "300", "www.example.test"});

    EXPECT_EQ(run.ExitStatus, 3);
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, HasSubstr("300 ms"));
    EXPECT_EQ(RunCli({"@127.0.0.1", "-p", port, "-w", "5000", "--short", "www.example.test"}).ExitStatus, 0);
    const std::vector<TBytes> queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[1], queries[0]);
    EXPECT_EQ(queries[2], queries[0]);
}

// A datagram lost on the way costs one try, not the lookup.
TEST(CliExchangeTest, QueryLostOnceIsAnsweredOnTheSecondSend) {
    testing::ScriptedServer server;
    server.ScriptUdp({UdpStep::Silent(),
                      UdpStep::Answer(FromHex("0000 8180 0001 0001 0000 0000" + kQuestionWww +
                                              "C00C 0001 0001 00000E10 0004 C0000201"))});

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server.Port()), "-w", "2000", "--short",
                             "www.example.test"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "192.0.2.1\n");
    EXPECT_EQ(server.UdpQueries().size(), 2u);
}

// The options file, as the binary finds it: under XDG_CONFIG_HOME, or under
// HOME when that is empty. Its words come first, so the command line's own
// override them; dig's file is never read.
class CliOptionsFileTest : public ::testing::Test {
protected:
    CliOptionsFileTest() {
        server.ScriptUdp({UdpStep::Answer(FromHex(kAnswerWww))});
        std::filesystem::create_directories(home / ".config/quenvar");
    }
    ~CliOptionsFileTest() override { std::filesystem::remove_all(home); }

    void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

    testing::ProcessOutcome Run(std::vector<std::string> arguments, const testing::Environment& environment) {
        arguments.insert(arguments.begin(), {"@127.0.0.1", "-p", std::to_string(server.Port())});
        arguments.push_back("www.example.test");
        return RunCli(arguments, environment);
    }

    static constexpr const char* kAnswerWww =
        "0000 8180 0001 0001 0000 0000 03777777 076578616D706C65 0474657374 00 0001 0001"
        "C00C 0001 0001 00000E10 0004 C0000201";
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("quenvar-cli-home-" + std::to_string(::getpid()));
    ScriptedServer server;
};

TEST_F(CliOptionsFileTest, WordsOfTheFileUnderXdgConfigHomeComeFirst) {
    std::filesystem::create_directories(home / "xdg/quenvar");
    WriteFile(home / "xdg/quenvar/options", "# how I like it\n--short -w 4000\n");

    const auto run = Run({}, {{"XDG_CONFIG_HOME", (home / "xdg").string()}});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "192.0.2.1\n");
}

TEST_F(CliOptionsFileTest, UnderHomeWhenXdgConfigHomeIsEmpty) {
    WriteFile(home / ".config/quenvar/options", "--short\n");

    const auto run = Run({}, {{"XDG_CONFIG_HOME", ""}, {"HOME", home.string()}});

    EXPECT_EQ(run.Out, "192.0.2.1\n");
}

// -p in the file names a port where nothing listens; the command line's -p
// comes later and wins.
TEST_F(CliOptionsFileTest, TheCommandLineOverridesTheFile) {
    WriteFile(home / ".config/quenvar/options", "-p " + std::to_string(testing::UnusedUdpPort()) + " --short\n");

    const auto run = Run({}, {{"XDG_CONFIG_HOME", ""}, {"HOME", home.string()}});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "192.0.2.1\n");
}

TEST_F(CliOptionsFileTest, DigsFileIsNeverRead) {
    WriteFile(home / ".digrc", "--short\n");

    const auto run = Run({}, {{"XDG_CONFIG_HOME", ""}, {"HOME", home.string()}});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr(";; ANSWER SECTION:"));
}

TEST_F(CliOptionsFileTest, FileThatCannotBeReadStopsTheRunAndIsNamed) {
    const std::filesystem::path options = home / ".config/quenvar/options";
    std::filesystem::create_directories(options);  // a directory where the file would be

    const auto run = Run({}, {{"XDG_CONFIG_HOME", ""}, {"HOME", home.string()}});

    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "quenvar-cli: cannot read the options file " + options.string() + ": Is a directory\n");
    EXPECT_TRUE(server.UdpQueries().empty());
}

// The query after its random identifier, as hex.
std::string QueryWithoutId(const TBytes& query) {
    // A query too short to hold the two identifier bytes is returned whole, which keeps begin() +
    // 2 within the buffer.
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
                  ToHex(FromHex("0120 0001 0000 0000 0001" + c.Question + "00 0029 04D0 00 00 0000 0000")))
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
