// EDNS against a real server: knotd on 127.0.0.1 with an identifier (NSID)
// and a zone that it signs, asked by the resolver and by quenvar-cli.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "ChildProcess.h"
#include "IdQuenvar.h"
#include "KnotServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::KnotZone;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::uint16_t TypeRRSIG = 46;

const KnotZone kSignedZone{"signed.test.",
                           "$ORIGIN signed.test.\n"
                           "$TTL 3600\n"
                           "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                           "@     IN NS  ns1\n"
                           "ns1   IN A   192.0.2.53\n"
                           "www   IN A   192.0.2.80\n",
                           true};

class KnotEdnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(kSignedZone);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        resolver.Host = "127.0.0.1";
        resolver.Port = server_->Port();
        resolver.WaitingTime = 5000;
        resolver.QueryType = {qtA};
        resolver.Edns.Enabled = true;
    }

    static std::string Port() { return std::to_string(server_->Port()); }

    int RecordsOfType(std::uint16_t type) const {
        int count = 0;
        for (const auto& record : resolver.Results) count += record->TypeCode == type ? 1 : 0;
        return count;
    }

    TIdQuenvar resolver;
    static std::unique_ptr<KnotServer> server_;
};

std::unique_ptr<KnotServer> KnotEdnsTest::server_;

TEST_F(KnotEdnsTest, TheServerGivesItsIdentifierWhenAsked) {
    resolver.Resolve("www.signed.test");
    ASSERT_TRUE(resolver.ReplyEdns);
    EXPECT_TRUE(resolver.ReplyEdns->Options.empty()) << "an identifier that was not asked for";

    resolver.Edns.Nsid = true;
    resolver.Resolve("www.signed.test");
    ASSERT_TRUE(resolver.ReplyEdns);
    ASSERT_EQ(resolver.ReplyEdns->Options.size(), 1u);
    const TBytes& id = std::get<TNsidOption>(resolver.ReplyEdns->Options[0].Value).Id;
    EXPECT_EQ(std::string(id.begin(), id.end()), KnotServer::Nsid);
}

TEST_F(KnotEdnsTest, TheDoBitBringsTheSignatures) {
    resolver.Resolve("www.signed.test");
    EXPECT_EQ(RecordsOfType(TypeRRSIG), 0);

    resolver.Edns.DnssecOk = true;
    resolver.Resolve("www.signed.test");
    ASSERT_TRUE(resolver.ReplyEdns);
    EXPECT_TRUE(resolver.ReplyEdns->DnssecOk());
    EXPECT_EQ(RecordsOfType(1), 1);
    EXPECT_GE(RecordsOfType(TypeRRSIG), 1);
}

TEST_F(KnotEdnsTest, WithoutEdnsTheReplyHasNoOptRecord) {
    resolver.Edns.Enabled = false;
    resolver.Resolve("www.signed.test");
    EXPECT_FALSE(resolver.ReplyEdns);
    EXPECT_EQ(RecordsOfType(41), 0);
    EXPECT_EQ(resolver.Results.Count(), 1);
}

#ifdef QUENVAR_CLI_PATH
testing::ProcessOutcome RunCli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUENVAR_CLI_PATH);
    return testing::RunProcess(arguments);
}

TEST_F(KnotEdnsTest, CliShowsTheIdentifierInThePseudoSection) {
    const auto run = RunCli({"@127.0.0.1", "-p", Port(), "--nsid", "www.signed.test"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out,
              ";; OPT PSEUDOSECTION:\n"
              "; EDNS: version: 0, flags:; udp: 1232\n"
              "; NSID: 71 75 65 6e 76 61 72 2d 6b 6e 6f 74 (\"quenvar-knot\")\n"
              ";; ANSWER SECTION:\n"
              "www.signed.test. 3600 IN A 192.0.2.80\n");
}

TEST_F(KnotEdnsTest, CliWithDnssecListsTheSignaturesAndTheDoFlag) {
    const auto run = RunCli({"@127.0.0.1", "-p", Port(), "--dnssec", "--json", "www.signed.test"});

    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const auto document = nlohmann::json::parse(run.Out);
    EXPECT_EQ(document["EDNS"]["DO"], 1);
    int signatures = 0;
    for (const auto& record : document["answerRRs"]) signatures += record["TYPE"] == TypeRRSIG ? 1 : 0;
    EXPECT_GE(signatures, 1) << run.Out;

    const auto text = RunCli({"@127.0.0.1", "-p", Port(), "--dnssec", "www.signed.test"});
    EXPECT_THAT(text.Out, StartsWith(";; OPT PSEUDOSECTION:\n; EDNS: version: 0, flags: do; udp: 1232\n"));
}

TEST_F(KnotEdnsTest, CliWithoutEdnsShowsNoPseudoSection) {
    const auto run = RunCli({"@127.0.0.1", "-p", Port(), "--noedns", "www.signed.test"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, ";; ANSWER SECTION:\nwww.signed.test. 3600 IN A 192.0.2.80\n");
}
#endif

}  // namespace
}  // namespace quenvar
