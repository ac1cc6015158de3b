// One question to several scripted servers on 127.0.0.1, 127.0.0.2, ... (one
// port for all, as the name servers of a zone have): each answer under its
// server's line, then the comparison, and an exit status that says whether
// they agree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "CliRun.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::UdpStep;
using testing::Masked;
using testing::RunAgainst;
using testing::SendsToASilentServer;
using ::testing::HasSubstr;
using ::testing::Not;

// example.test SOA IN with the zone's SOA of the given serial (8 hex digits).
std::string SoaReply(const std::string& serial) {
    return "0000 8500 0001 0001 0000 0000 07 6578616d706c65 04 74657374 00 0006 0001 "
           "c00c 0006 0001 00000e10 0016 00 00 " +
           serial + " 00001c20 00000384 00127500 0000012c";
}

// Servers on 127.0.0.1 to 127.0.0.n, all on the first one's port, each
// answering with its own reply (an empty one: silence).
struct TServers {
    std::vector<std::unique_ptr<ScriptedServer>> All;
    std::vector<std::string> Arguments;  // "@127.0.0.1", ...

    explicit TServers(const std::vector<std::string>& replies) {
        for (std::size_t i = 0; i < replies.size(); ++i) {
            const std::string address = "127.0.0." + std::to_string(i + 1);
            All.push_back(std::make_unique<ScriptedServer>(address, i == 0 ? 0 : All.front()->Port()));
            All.back()->ScriptUdp({replies[i].empty() ? UdpStep::Silent() : UdpStep::Answer(FromHex(replies[i]))});
            Arguments.push_back("@" + address);
        }
    }
    int Port() const { return All.front()->Port(); }
};

TEST(MultiServerRun, TwoServersWithDifferentSerialsAreFlagged) {
    TServers servers({SoaReply("78a3f175"), SoaReply("78a3f176")});
    std::vector<std::string> arguments = servers.Arguments;
    arguments.insert(arguments.end(), {"example.test", "SOA"});

    const auto run = RunAgainst(servers.Port(), arguments);

    EXPECT_EQ(run.Status, ExitServersDiffer) << run.Err;
    const std::string out = Masked(run.Out);
    EXPECT_THAT(out, HasSubstr(";; <<>> 127.0.0.1#PORT <<>>\n;; ->>HEADER<<-"));
    EXPECT_THAT(out, HasSubstr(";; <<>> 127.0.0.2#PORT <<>>\n;; ->>HEADER<<-"));
    EXPECT_THAT(out, HasSubstr("example.test.\t\t3600\tIN\tSOA\t. . 2024010101 7200 900 1209600 300\n"));
    EXPECT_THAT(out, HasSubstr("example.test.\t\t3600\tIN\tSOA\t. . 2024010102 7200 900 1209600 300\n"));
    EXPECT_THAT(out, HasSubstr("\n;; COMPARISON: the servers differ: 2 answers\n"
                               ";;   answer 1 (NOERROR, 1 record): 127.0.0.1#PORT\n"
                               ";;     + example.test. IN SOA . . 2024010101 7200 900 1209600 300\n"
                               ";;     - example.test. IN SOA . . 2024010102 7200 900 1209600 300\n"
                               ";;   answer 2 (NOERROR, 1 record): 127.0.0.2#PORT\n"
                               ";;     + example.test. IN SOA . . 2024010102 7200 900 1209600 300\n"
                               ";;     - example.test. IN SOA . . 2024010101 7200 900 1209600 300\n"
                               ";; SOA serials: 127.0.0.1#PORT 2024010101, 127.0.0.2#PORT 2024010102 (they differ)\n"));
}

TEST(MultiServerRun, ThreeAgreeingServersSaySo) {
    // TTLs differ, as they do between caches: the records still agree.
    std::string otherTtl = SoaReply("78a3f175");
    otherTtl.replace(otherTtl.find("00000e10"), 8, "00000e0f");
    TServers servers({SoaReply("78a3f175"), otherTtl, SoaReply("78a3f175")});
    std::vector<std::string> arguments = servers.Arguments;
    arguments.insert(arguments.end(), {"example.test", "SOA"});

    const auto run = RunAgainst(servers.Port(), arguments);

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    EXPECT_THAT(Masked(run.Out),
                HasSubstr("\n;; COMPARISON: all 3 servers agree\n"
                          ";; SOA serials: 127.0.0.1#PORT 2024010101, 127.0.0.2#PORT 2024010101, "
                          "127.0.0.3#PORT 2024010101 (the same)\n"));
}

// www.example.test A IN with one address record (8 hex digits).
std::string AddressReply(const std::string& address) {
    return "0000 8580 0001 0001 0000 0000 03 777777 07 6578616d706c65 04 74657374 00 0001 0001 "
           "c00c 0001 0001 00000e10 0004 " +
           address;
}

// Two servers that give other addresses: the comparison says which record
// each holds that the other lacks; two that agree say so in those words.
TEST(MultiServerRun, TheRecordsThatDifferAreListed) {
    const struct {
        const char* Label;
        std::vector<std::string> Replies;
        int Status;
        std::string Comparison;
    } cases[] = {
        {"other addresses",
         {AddressReply("c000020c"), AddressReply("c0000263")},
         ExitServersDiffer,
         "\n;; COMPARISON: the servers differ: 2 answers\n"
         ";;   answer 1 (NOERROR, 1 record): 127.0.0.1#PORT\n"
         ";;     + www.example.test. IN A 192.0.2.12\n"
         ";;     - www.example.test. IN A 192.0.2.99\n"
         ";;   answer 2 (NOERROR, 1 record): 127.0.0.2#PORT\n"
         ";;     + www.example.test. IN A 192.0.2.99\n"
         ";;     - www.example.test. IN A 192.0.2.12\n"},
        {"the same address", {AddressReply("c000020c"), AddressReply("c000020c")}, ExitLookupRan,
         "\n;; COMPARISON: both servers agree\n"},
    };
    for (const auto& c : cases) {
        TServers servers(c.Replies);
        std::vector<std::string> arguments = servers.Arguments;
        arguments.insert(arguments.end(), {"www.example.test"});

        const auto run = RunAgainst(servers.Port(), arguments);

        EXPECT_EQ(run.Status, c.Status) << c.Label << ": " << run.Err;
        const std::string out = Masked(run.Out);
        EXPECT_TRUE(out.ends_with(c.Comparison)) << c.Label << ":\n" << out;
    }
}

// The silent server is named, the other two are shown and compared; all three
// are asked at once, so the run waits one waiting time, not one per server.
TEST(MultiServerRun, ASilentServerAmongThreeIsReported) {
    TServers servers({SoaReply("78a3f175"), "", SoaReply("78a3f175")});
    std::vector<std::string> arguments = servers.Arguments;
    arguments.insert(arguments.end(), {"-w", "300", "example.test", "SOA"});

    const auto run = RunAgainst(servers.Port(), arguments);

    EXPECT_EQ(run.Status, ExitNoReply);
    const std::string out = Masked(run.Out);
    EXPECT_THAT(out, HasSubstr(";; <<>> 127.0.0.2#PORT <<>>\n;; quenvar-cli: no reply from 127.0.0.2 port "));
    EXPECT_THAT(out, HasSubstr(";; COMPARISON: both servers that replied agree\n;;   no reply: 127.0.0.2#PORT\n"));
    EXPECT_EQ(out.find(";; ->>HEADER<<-"), out.find(";; <<>> 127.0.0.1#PORT <<>>\n") + 28);
    EXPECT_NE(out.find(";; <<>> 127.0.0.3#PORT <<>>\n;; ->>HEADER<<-"), std::string::npos);
    EXPECT_THAT(run.Err, HasSubstr("no reply from 127.0.0.2 port"));
    // The two that answered were asked once; the silent one again and again.
    EXPECT_EQ(servers.All[0]->AwaitUdpQueries(1).size(), 1u);
    EXPECT_EQ(servers.All[1]->AwaitUdpQueries(SendsToASilentServer).size(), SendsToASilentServer);
    EXPECT_EQ(servers.All[2]->AwaitUdpQueries(1).size(), 1u);
}

// --json: one document per server that replied, each naming its server.
TEST(MultiServerRun, JsonIsOneDocumentPerServer) {
    TServers servers({SoaReply("78a3f175"), SoaReply("78a3f176")});
    std::vector<std::string> arguments = servers.Arguments;
    arguments.insert(arguments.end(), {"--json", "example.test", "SOA"});

    const auto run = RunAgainst(servers.Port(), arguments);

    EXPECT_EQ(run.Status, ExitServersDiffer);
    std::istringstream lines(run.Out);
    std::vector<nlohmann::json> documents;
    for (std::string line; std::getline(lines, line);) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0]["server"], "127.0.0.1");
    EXPECT_EQ(documents[1]["server"], "127.0.0.2");
    EXPECT_EQ(documents[1]["answerRRs"][0]["Serial"], 2024010102u);
    EXPECT_THAT(run.Out, Not(HasSubstr("COMPARISON")));
    // The comparison last: each answer with the records only it holds.
    const nlohmann::json& comparison = documents[2]["comparison"];
    EXPECT_EQ(comparison["agree"], false);
    ASSERT_EQ(comparison["answers"].size(), 2u);
    EXPECT_EQ(comparison["answers"][0]["servers"][0], "127.0.0.1#" + std::to_string(servers.Port()));
    EXPECT_EQ(comparison["answers"][0]["onlyHere"],
              nlohmann::json::array({"example.test. IN SOA . . 2024010101 7200 900 1209600 300"}));
    EXPECT_EQ(comparison["answers"][1]["onlyHere"],
              nlohmann::json::array({"example.test. IN SOA . . 2024010102 7200 900 1209600 300"}));
    EXPECT_EQ(comparison["serialsDiffer"], true);
}

// A silent server still has its document, saying why it has no records.
TEST(MultiServerRun, JsonNamesASilentServerWithItsError) {
    TServers servers({SoaReply("78a3f175"), ""});
    std::vector<std::string> arguments = servers.Arguments;
    arguments.insert(arguments.end(), {"--json", "-w", "300", "example.test", "SOA"});

    const auto run = RunAgainst(servers.Port(), arguments);

    EXPECT_EQ(run.Status, ExitNoReply);
    std::istringstream lines(run.Out);
    std::vector<nlohmann::json> documents;
    for (std::string line; std::getline(lines, line);) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0]["answerRRs"][0]["Serial"], 2024010101u);
    EXPECT_EQ(documents[1]["server"], "127.0.0.2");
    EXPECT_EQ(documents[1]["port"], servers.Port());
    EXPECT_THAT(documents[1]["error"].get<std::string>(), ::testing::StartsWith("no reply from 127.0.0.2 port"));
    EXPECT_EQ(documents[1]["exitStatus"], ExitNoReply);
    EXPECT_EQ(documents[2]["comparison"]["noReply"][0], "127.0.0.2#" + std::to_string(servers.Port()));
}


// An error that echoes a file name in Latin-1 (the CA file of --tls-ca) is
// written into the server's document as valid UTF-8, bytes as \DDD.
TEST(MultiServerRun, JsonOfAnErrorThatIsNotUtf8) {
    TServers servers({"", ""});
    std::vector<std::string> arguments = servers.Arguments;
    arguments.insert(arguments.end(),
                     {"--json", "--tls", "--tls-ca", "/nonexistent/caf\xe9.pem", "-w", "300", "host.example"});

    const auto run = RunAgainst(servers.Port(), arguments);

    std::istringstream lines(run.Out);
    std::vector<nlohmann::json> documents;
    for (std::string line; std::getline(lines, line);) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 3u) << run.Out << run.Err;
    for (const auto& document : {documents[0], documents[1]})
        EXPECT_THAT(document["error"].get<std::string>(), HasSubstr("/nonexistent/caf\\233.pem"));
}

}  // namespace
}  // namespace quenvar::cli
