// quenvar-cli --trace down the knotd tree: every fault of the tree shows as
// warnings in the text and as problems in the JSON document alike, the clean
// zone shows none, and the answer's lines are the servers' records.

#include <gmock/gmock.h>
#include <net/if.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliBinary.h"
#include "KnotHierarchy.h"
#include "TempFile.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using testing::KnotHierarchy;

class TraceCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tree_ = std::make_unique<KnotHierarchy>(); }
    static void TearDownTestSuite() { tree_.reset(); }

    // A trace from the tree's root hints file, every server on the tree's port.
    static testing::ProcessOutcome Trace(std::vector<std::string> words) {
        std::vector<std::string> arguments = {"--trace", "--root-hints", tree_->RootHintsPath(), "-p",
                                              std::to_string(tree_->Port()), "-w", "2000"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return testing::RunCli(arguments);
    }

    static std::unique_ptr<KnotHierarchy> tree_;
};

std::unique_ptr<KnotHierarchy> TraceCli::tree_;

// The lines of text that begin with prefix.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
}

// The problems of the JSON document, as their warning lines would read.
std::vector<std::string> ProblemLines(const std::string& json) {
    std::vector<std::string> lines;
    const nlohmann::json document = nlohmann::json::parse(json);
    for (const auto& problem : document["problems"])
        lines.push_back(";; WARNING: " + problem["text"].get<std::string>());
    return lines;
}

struct TraceCase {
    const char* Label;
    std::vector<std::string> Question;
    int Exit;
    std::string Lines;     // lines of the output, in this order
    bool Problems;         // whether any warning is expected
};

const TraceCase TraceCases[] = {
    {"the clean zone", {"www.clean.test"}, 0, "www.clean.test.\t\t3600\tIN\tA\t192.0.2.1\n", false},
    {"no such name: its status and the zone's SOA", {"nx.clean.test"}, 2,
     ";; status: NXDOMAIN\n"
     "clean.test.\t\t300\tIN\tSOA\tns1.clean.test. hostmaster.clean.test. 2027010102 7200 900 1209600 300\n", false},
    {"no data of the type", {"www.clean.test", "MX"}, 0, ";; status: NOERROR, no MX records\n", false},
    {"an alias into another zone, followed there", {"www.cname.test"}, 0,
     "www.cname.test.\t\t3600\tIN\tCNAME\twww.clean.test.\n", false},
    {"a lame server", {"www.lame.test"}, 4, "www.lame.test.\t\t3600\tIN\tA\t192.0.2.3\n", true},
    {"an older serial", {"www.serial.test"}, 4, "www.serial.test.\t3600\tIN\tA\t192.0.2.20\n", true},
    {"an older serial with the same data", {"www.stale.test"}, 4,
     "www.stale.test.\t\t3600\tIN\tA\t192.0.2.9\n\n"
     ";; WARNING: the servers of stale.test. serve different serials: 2027010102 at ns1.stale.test. (127.0.0.21); "
     "2027010101 at ns2.stale.test. (127.0.0.22)\n",
     true},
    {"NS sets of parent and child", {"www.nsmismatch.test"}, 4, "www.nsmismatch.test.\t3600\tIN\tA\t192.0.2.4\n", true},
    {"missing glue", {"www.noglue.test"}, 4, "www.noglue.test.\t3600\tIN\tA\t192.0.2.5\n", true},
    {"wrong glue", {"www.badglue.test"}, 4, "www.badglue.test.\t3600\tIN\tA\t192.0.2.6\n", true},
    {"a name server that does not exist", {"www.nxns.test"}, 4, "www.nxns.test.\t\t3600\tIN\tA\t192.0.2.7\n", true},
    {"a name server found through the tree, without glue", {"www.outofzone.test"}, 0,
     "www.outofzone.test.\t3600\tIN\tA\t192.0.2.8\n", false},
    {"servers that refer back to the zone itself", {"www.upward.test"}, 4,
     ";; WARNING: ns1.test. (127.0.0.4), ns2.test. (127.0.0.5) referred back to upward.test. itself", true},
};

TEST_F(TraceCli, EveryFaultWarnedInTextAndListedInJsonAlike) {
    for (const auto& c : TraceCases) {
        SCOPED_TRACE(c.Label);
        const auto text = Trace(c.Question);
        EXPECT_EQ(text.ExitStatus, c.Exit) << text.Out << text.Err;
        EXPECT_THAT(text.Out, HasSubstr(c.Lines));
        std::vector<std::string> json = c.Question;
        json.push_back("--json");
        const auto document = Trace(json);
        EXPECT_EQ(document.ExitStatus, c.Exit);
        const std::vector<std::string> warnings = LinesStarting(text.Out, ";; WARNING: ");
        EXPECT_EQ(warnings, ProblemLines(document.Out));
        EXPECT_EQ(!warnings.empty(), c.Problems) << text.Out;
    }
}

TEST_F(TraceCli, ALoopOfReferralsEndsTheWalkWithAnError) {
    const auto run = Trace({"www.loop1.test"});
    EXPECT_EQ(run.ExitStatus, 2) << run.Out;
    EXPECT_THAT(run.Err, HasSubstr("quenvar-cli: trace of www.loop1.test. A: loop in the referrals"));
    EXPECT_THAT(run.Out, HasSubstr("looking up a name server of loop1.test."));
}

TEST_F(TraceCli, ShortGivesTheAnswersDataAndTheWarnings) {
    const auto clean = Trace({"www.cname.test", "--short"});
    EXPECT_EQ(clean.ExitStatus, 0);
    EXPECT_EQ(clean.Out, "www.clean.test.\n192.0.2.1\n");
    const auto lame = Trace({"+short", "www.lame.test"});
    EXPECT_EQ(lame.ExitStatus, 4);
    EXPECT_EQ(lame.Out, "192.0.2.3\n;; WARNING: ns2.lame.test. (127.0.0.7) answered REFUSED: lame for lame.test.\n");
}

TEST_F(TraceCli, PrimedByAServerOverTcp) {
    const auto run = testing::RunCli({"@127.0.0.2", "-p", std::to_string(tree_->Port()), "+trace", "+tcp",
                                      "www.clean.test"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(run.Out.starts_with(";; Priming: . NS from 1 server\n;; Received ")) << run.Out;
    EXPECT_THAT(run.Out, HasSubstr(".\t\t\t3600\tIN\tNS\ta.root.test.\n"));
    EXPECT_THAT(run.Out, HasSubstr("www.clean.test.\t\t3600\tIN\tA\t192.0.2.1\n"));
    for (const std::string& line : LinesStarting(run.Out, ";; Received ")) EXPECT_TRUE(line.ends_with(" over TCP")) << line;
}

TEST_F(TraceCli, RootHintsThatCannotBeReadAreAnErrorBeforeAnythingIsAsked) {
    const auto run = testing::RunCli({"--trace", "--root-hints", "/nonexistent/root.hints", "-p",
                                      std::to_string(tree_->Port()), "www.clean.test"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_THAT(run.Err, HasSubstr("root hints file /nonexistent/root.hints"));
    EXPECT_EQ(run.Out, "");
}

// Whether this process's network has no interface but loopback: a network
// namespace of its own (unshare -n), where nothing can leave the machine.
bool OnlyLoopback() {
    struct if_nameindex* interfaces = ::if_nameindex();
    if (interfaces == nullptr) return false;
    bool onlyLoopback = true;
    for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i)
        onlyLoopback = onlyLoopback && std::string(i->if_name) == "lo";
    ::if_freenameindex(interfaces);
    return onlyLoopback;
}

// The record lines of a trace's output: every line but comments and blank ones.
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && !line.starts_with(";")) lines.push_back(line);
    return lines;
}

// dig +trace asks one server per zone, we ask all: where they all agree the
// lines are the same. ctest runs this in a network namespace of loopback
// alone (TraceDigInLoopbackNamespace); anywhere else it is skipped. dig finds
// the name servers' addresses through /etc/hosts, which a mount namespace of
// its own replaces for it.
TEST_F(TraceCli, AnswerLinesAreThoseOfDigTraceForTheCleanZone) {
    if (!OnlyLoopback()) GTEST_SKIP() << "dig +trace runs only in a network namespace of loopback alone";
    if (testing::RunProcess({"sh", "-c", "command -v dig"}).ExitStatus != 0) GTEST_SKIP() << "dig is not installed";
    // dig looks every name server up through the system, glue or not.
    std::string hostLines;
    for (const char* zone : {".", "test.", "clean.test."})
        for (const auto& server : KnotHierarchy::Zone(zone).Delegation) 
            hostLines += server.Address + " " + server.Name.substr(0, server.Name.size() - 1) + "\n";
    testing::TempFile hosts(hostLines);
    testing::TempFile resolvConf("nameserver 127.0.0.1\n");
    const std::string port = std::to_string(tree_->Port());
    const std::vector<std::vector<std::string>> questions = {{"www.clean.test"}, {"nx.clean.test"}, {"clean.test", "MX"}};
    for (const auto& question : questions) {
        SCOPED_TRACE(question.front());
        std::vector<std::string> dig = {"unshare", "-m", "sh", "-c",
                                        "mount --bind \"$1\" /etc/hosts && mount --bind \"$2\" /etc/resolv.conf && "
                                        "shift 2 && exec dig \"$@\"",
                                        "sh", hosts.Path(), resolvConf.Path(), "+trace", "@127.0.0.2", "-p", port};
        std::vector<std::string> ours = {"@127.0.0.2", "-p", port, "+trace"};
        dig.insert(dig.end(), question.begin(), question.end());
        ours.insert(ours.end(), question.begin(), question.end());
        const auto digRun = testing::RunProcess(dig);
        ASSERT_EQ(digRun.ExitStatus, 0) << digRun.Err;
        const auto ourRun = testing::RunCli(ours);
        EXPECT_EQ(RecordLines(ourRun.Out), RecordLines(digRun.Out)) << ourRun.Out << digRun.Out;
    }
}

}  // namespace
}  // namespace quenvar
