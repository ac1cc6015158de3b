// The trace's rounds over real sockets, against scripted root servers on
// 127.0.0.41 and 127.0.0.42 (one port): every query goes out with RD clear,
// a truncated answer is asked again over TCP at that server alone, a
// silent server is lame while the other's answer is followed, and Ctrl-C
// ends a round whose servers are all silent without waiting it out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FakeTree.h"
#include "ScriptedServer.h"
#include "TempFile.h"
#include "TraceEngine.h"
#include "TraceMessage.h"

namespace quenvar {
namespace {

using testing::BuiltReply;
using testing::BuiltReplySpec;
using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;

const char* const First = "127.0.0.41";
const char* const Second = "127.0.0.42";

// How a scripted root server answers "www.test. A" over UDP.
enum class Behaviour { Answers, Truncates, Silent };

// What a root of the two serves: ". NS" with both servers and their
// addresses, NXDOMAIN for every other name.
TBytes RootReply(const TBytes& query) {
    const TTraceQuestion question = ReadTraceMessage(query).Question.at(0);
    if (question.Name == "." && question.Type == tracetype::NS)
        return BuiltReply(question, {true, 0, {". NS a.root.", ". NS b.root."}, {},
                                     {std::string("a.root. A ") + First, std::string("b.root. A ") + Second}});
    return BuiltReply(question, {true, tracercode::NxDomain, {}, {". SOA 7"}});
}

TBytes WithId(TBytes reply, const TBytes& query) {
    reply[0] = query[0];
    reply[1] = query[1];
    return reply;
}

void Script(ScriptedServer& server, Behaviour behaviour) {
    std::vector<UdpStep> udp;
    for (int i = 0; i < 4; ++i)
        udp.push_back(UdpStep::MadeFrom([behaviour](const TBytes& query) -> TBytes {
            TBytes reply = WithId(RootReply(query), query);
            const bool question = ReadTraceMessage(query).Question.at(0).Name != ".";
            if (question && behaviour == Behaviour::Truncates) {
                // The header alone, TC set and nothing counted.
                reply.resize(12);
                reply[3] = 0;
                reply[2] |= 0x02;
                for (int at = 4; at < 12; ++at) reply[at] = 0;
            }
            return reply;
        }));
    if (behaviour == Behaviour::Silent) udp.assign(4, UdpStep::Silent());
    server.ScriptUdp(udp);
    TcpStep tcp;
    tcp.Make = [](const TBytes& query) { return testing::Framed(WithId(RootReply(query), query)); };
    server.ScriptTcp({tcp, tcp});
}

struct ExchangeCase {
    const char* Name;
    Behaviour SecondDoes;
    TTransport SecondTransport;       // that carried its reply
    std::vector<std::string> Problems;
    TTraceStatus Status = TTraceStatus::NxDomain;
};

const ExchangeCase ExchangeCases[] = {
    {"both answer over UDP", Behaviour::Answers, TTransport::UDP, {}},
    {"a truncated answer is asked again over TCP", Behaviour::Truncates, TTransport::TCP, {}},
    {"a silent server is lame", Behaviour::Silent, TTransport::UDP, {"lame-timeout ."}},
};

TEST(TraceExchangeTest, EachServerOfARoundIsAskedOnItsOwn) {
    for (const ExchangeCase& c : ExchangeCases) {
        ScriptedServer first(First);
        ScriptedServer second(Second, first.Port());
        Script(first, Behaviour::Answers);
        Script(second, c.SecondDoes);
        TTraceSettings settings;
        settings.Port = first.Port();
        settings.WaitingTime = 1500;
        settings.RootServers = {{"a.root", {First}, {}}, {"b.root", {Second}, {}}};
        const TTraceResult result = RunTrace(settings, {"www.test.", 1, 1});

        EXPECT_EQ(result.Status, c.Status) << c.Name << ": " << result.Error;
        std::vector<std::string> problems;
        for (const TTraceProblem& problem : result.Problems)
            problems.push_back(std::string(TraceProblemKindName(problem.Kind)) + " " + problem.Zone);
        EXPECT_EQ(problems, c.Problems) << c.Name;
        ASSERT_EQ(result.Steps.size(), 1u) << c.Name;
        const TTraceStep& step = result.Steps.front();
        ASSERT_EQ(step.Asked.size(), 2u) << c.Name;
        EXPECT_EQ(step.Asked[0].Server, (TTraceServer{"a.root.", First})) << c.Name;
        EXPECT_EQ(step.Asked[0].Transport, TTransport::UDP) << c.Name;
        EXPECT_EQ(step.Asked[1].Transport, c.SecondTransport) << c.Name;
        EXPECT_EQ(step.Asked[1].TimedOut, c.SecondDoes == Behaviour::Silent) << c.Name;
        EXPECT_EQ(step.Checks.size(), 4u) << c.Name;  // the root's NS and SOA at each server
        for (const auto* exchanges : {&step.Asked, &step.Checks})
            for (const TTraceExchange& exchange : *exchanges) {
                ASSERT_GE(exchange.Query.size(), 12u) << c.Name;
                EXPECT_EQ(exchange.Query[2] & 0x01, 0) << c.Name << ": RD set for " << exchange.Server.Address;
            }
        for (const TBytes& query : first.UdpQueries()) EXPECT_EQ(query[2] & 0x01, 0) << c.Name;
        EXPECT_EQ(second.TcpQueries().size(), c.SecondDoes == Behaviour::Truncates ? 1u : 0u) << c.Name;
        EXPECT_THAT(first.TcpQueries(), ::testing::IsEmpty()) << c.Name;
    }
}

#ifdef QUENVAR_CLI_PATH
// Ctrl-C while every query of a round waits for a silent server: SIGINT
// reaches one of the round's threads, and the others' waits must break too.
// The waiting time is ten minutes; a run still going a minute after Ctrl-C
// waited the round out.
TEST(TraceExchangeTest, CtrlCBreaksEveryWaitOfARound) {
    ScriptedServer first(First);
    ScriptedServer second(Second, first.Port());  // neither scripted: both silent
    const testing::TempFile hints(std::string(". 3600000 NS a.root.\na.root. 3600000 A ") + First +
                                  "\n. 3600000 NS b.root.\nb.root. 3600000 A " + Second + "\n");
    const testing::TempFile output("");
    std::vector<std::string> arguments = {QUENVAR_CLI_PATH, "--trace", "--root-hints", hints.Path(), "-p",
                                          std::to_string(first.Port()), "-w", "600000", "www.test"};
    std::vector<std::string> environment = testing::MergedEnvironment({});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.Path().c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, testing::NullTerminated(arguments).data(),
                          testing::NullTerminated(environment).data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    // The question, the root's NS and its SOA at each server: the round is under way.
    first.AwaitUdpQueries(3);
    second.AwaitUdpQueries(3);
    ::kill(child, SIGINT);

    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the trace still waited a minute after Ctrl-C";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::ifstream written(output.Path());
    std::ostringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), "") << "a walk cut short is no trace";
}
#endif

}  // namespace
}  // namespace quenvar
