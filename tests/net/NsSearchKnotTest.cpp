// quenvar-cli --nssearch against real name servers: two knotd on 127.0.0.2
// and 127.0.0.3 (one port, as name servers share one), each serving the zone
// whose NS records name them, with serials that agree or drift.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "ChildProcess.h"
#include "KnotServer.h"

namespace quenvar {
namespace {

using ::testing::ElementsAre;

std::string Zone(const std::string& serial, const std::string& more = "") {
    return "$ORIGIN nss.test.\n$TTL 3600\n"
           "@ SOA ns1 hostmaster " + serial + " 7200 900 1209600 300\n"
           "@ NS ns1\n@ NS ns2\n"
           "ns1 A 127.0.0.2\nns2 A 127.0.0.3\n" + more;
}

// The output's lines, sorted, with the query times masked.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(line, std::regex(" in [0-9]+ ms\\.$"), " in T ms."));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class NsSearchKnotTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::KnotServer::Available()) GTEST_SKIP() << "knotd is not installed; install the knot package";
    }

    // Starts the two name servers with the given serials; more goes into both zones.
    void Serve(const std::string& first, const std::string& second, const std::string& more = "") {
        ns1_ = std::make_unique<testing::KnotServer>(
            std::vector<testing::KnotZone>{{"nss.test.", Zone(first, more)}}, "127.0.0.2");
        ns2_ = std::make_unique<testing::KnotServer>(
            std::vector<testing::KnotZone>{{"nss.test.", Zone(second, more)}}, "127.0.0.3", ns1_->Port());
    }

    testing::ProcessOutcome NsSearch() const {
        return testing::RunProcess(
            {QUENVAR_CLI_PATH, "@127.0.0.2", "-p", std::to_string(ns1_->Port()), "--nssearch", "nss.test"});
    }

    std::unique_ptr<testing::KnotServer> ns1_;
    std::unique_ptr<testing::KnotServer> ns2_;
};

TEST_F(NsSearchKnotTest, SerialDriftIsFlagged) {
    Serve("2024010101", "2024010102");
    const auto run = NsSearch();
    EXPECT_EQ(run.ExitStatus, 4) << run.Err;
    EXPECT_THAT(SortedLines(run.Out),
                ElementsAre(";; SERIAL DRIFT: 127.0.0.2 2024010101, 127.0.0.3 2024010102",
                            "SOA ns1.nss.test. hostmaster.nss.test. 2024010101 7200 900 1209600 300 from server "
                            "127.0.0.2 in T ms.",
                            "SOA ns1.nss.test. hostmaster.nss.test. 2024010102 7200 900 1209600 300 from server "
                            "127.0.0.3 in T ms."));
}

TEST_F(NsSearchKnotTest, EqualSerialsAgree) {
    Serve("2024010101", "2024010101");
    const auto run = NsSearch();
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(SortedLines(run.Out).front(), ";; serials agree: 127.0.0.2 2024010101, 127.0.0.3 2024010101");
    EXPECT_EQ(run.Err, "");

    // --json: a document per name server address.
    const auto json = testing::RunProcess(
        {QUENVAR_CLI_PATH, "@127.0.0.2", "-p", std::to_string(ns1_->Port()), "--json", "--nssearch", "nss.test"});
    EXPECT_EQ(json.ExitStatus, 0) << json.Err;
    std::set<std::string> servers;
    for (const std::string& line : SortedLines(json.Out)) {
        const auto document = nlohmann::json::parse(line);
        EXPECT_EQ(document["serial"], 2024010101u) << line;
        servers.insert(document["server"].get<std::string>() + " " + document["nameServer"].get<std::string>());
    }
    EXPECT_EQ(servers, (std::set<std::string>{"127.0.0.2 ns1.nss.test.", "127.0.0.3 ns2.nss.test."}));
}

// A third name server at an address where nothing listens is reported on its
// own line; the two that answer still agree, and the status says that one failed.
TEST_F(NsSearchKnotTest, ANameServerThatFailsIsReported) {
    Serve("2024010101", "2024010101", "@ NS ns3\nns3 A 127.0.0.4\n");
    const auto run = NsSearch();
    EXPECT_EQ(run.ExitStatus, 2) << run.Out;
    const auto lines = SortedLines(run.Out);
    ASSERT_EQ(lines.size(), 4u) << run.Out;
    EXPECT_THAT(lines[0], ::testing::StartsWith(";; ns3.nss.test. (127.0.0.4): Socket Error # 111"));
    EXPECT_EQ(lines[1], ";; serials agree: 127.0.0.2 2024010101, 127.0.0.3 2024010101");
}

}  // namespace
}  // namespace quenvar
