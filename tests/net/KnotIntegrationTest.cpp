// The resolver and quenvar-cli against a real authoritative server: knotd on
// 127.0.0.1 with a zone of the tests' own (documentation addresses only).

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <memory>
#include <string>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "DigLayoutMask.h"
#include "IdQuenvar.h"
#include "KnotServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::Masked;
using testing::KnotZone;
using ::testing::IsEmpty;

const KnotZone kZone{"integration.test.",
                     "$ORIGIN integration.test.\n"
                     "$TTL 3600\n"
                     "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                     "@     IN NS  ns1\n"
                     "ns1   IN A   192.0.2.53\n"
                     "www   IN A   192.0.2.10\n"
                     "www   IN A   192.0.2.11\n"
                     "www   IN A   192.0.2.12\n"
                     "text  IN TXT \"no address here\"\n"};

// One knotd for the whole suite: starting it takes a while.
class KnotIntegrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(kZone);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        resolver.Host = "127.0.0.1";
        resolver.Port = server_->Port();
        resolver.WaitingTime = 5000;  // a few seconds: a loaded machine may be slow to answer
        resolver.QueryType = {qtA};
    }

    static int Port() { return server_->Port(); }

    // The message of what Resolve raises; empty when it returns normally.
    std::string ErrorOfResolve(const std::string& name) {
        try {
            resolver.Resolve(name);
        } catch (const Exception& error) {
            return error.Message();
        }
        return "";
    }

    TIdQuenvar resolver;

private:
    static inline std::unique_ptr<KnotServer> server_;
};

std::vector<std::string> Addresses(const TQueryResult& results) {
    std::vector<std::string> addresses;
    for (const auto& record : results)
        if (const auto* a = dynamic_cast<const TARecord*>(record.get())) addresses.push_back(a->Name + " " + a->IPAddress);
    return addresses;
}

TEST_F(KnotIntegrationTest, SeveralARecordsInZoneOrder) {
    EXPECT_EQ(ErrorOfResolve("www.integration.test"), "");

    EXPECT_THAT(Addresses(resolver.Results),
                ::testing::ElementsAre("www.integration.test 192.0.2.10", "www.integration.test 192.0.2.11",
                                       "www.integration.test 192.0.2.12"));
    EXPECT_EQ(resolver.Results.QuestionName, "www.integration.test");
    EXPECT_EQ(resolver.Results.QuestionType, 1);
    EXPECT_EQ(resolver.Results.QuestionClass, 1);
    EXPECT_EQ(resolver.Header.ANCount, 3);
}

TEST_F(KnotIntegrationTest, NameOutsideTheZoneDataIsNameError) {
    EXPECT_EQ(ErrorOfResolve("nosuch.integration.test"), "DNS Server Reports Query Name Error");
    EXPECT_EQ(resolver.Header.RCode(), 3);
}

// NODATA: the name exists without an A record. No error; the authority
// section's SOA is the one record.
TEST_F(KnotIntegrationTest, NameWithoutARecordGivesTheZoneSoa) {
    EXPECT_EQ(ErrorOfResolve("text.integration.test"), "");

    ASSERT_EQ(resolver.Results.Count(), 1);
    const TResultRecord& soa = resolver.Results.Items(0);
    EXPECT_EQ(soa.RecordType, qtSOA);
    EXPECT_EQ(soa.Name, "integration.test");
    EXPECT_THAT(Addresses(resolver.Results), IsEmpty());
    EXPECT_EQ(resolver.Results.QuestionName, "text.integration.test");
}

// Two questions in one message: knotd drops such a query without a word (over
// TCP it closes the connection), so the lookup ends as a time-out would: no
// error, no reply, the earlier records kept.
TEST_F(KnotIntegrationTest, TwoQuestionsGetNoReply) {
    ASSERT_EQ(ErrorOfResolve("www.integration.test"), "");
    const std::vector<std::string> before = Addresses(resolver.Results);
    resolver.QueryType = {qtA, qtMX};
    resolver.WaitingTime = 500;

    EXPECT_EQ(ErrorOfResolve("www.integration.test"), "");

    EXPECT_EQ(resolver.PendingQuery[5], 2);  // QDCOUNT
    EXPECT_TRUE(resolver.RawReply.empty());
    EXPECT_EQ(Addresses(resolver.Results), before);
}

TEST_F(KnotIntegrationTest, NameOfAnotherZoneIsRefused) {
    EXPECT_EQ(ErrorOfResolve("www.example.org"), "DNS Server Reports Query Refused Error");
}

#ifdef QUENVAR_CLI_PATH
using testing::RunCli;
TEST_F(KnotIntegrationTest, CliWindowLinesOnePerARecord) {
    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(Port()), "www.integration.test", "--window"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "TARecord: www.integration.test resolves to IP address 192.0.2.10\n"
              "TARecord: www.integration.test resolves to IP address 192.0.2.11\n"
              "TARecord: www.integration.test resolves to IP address 192.0.2.12\n");
    EXPECT_EQ(run.Err, "");
}

TEST_F(KnotIntegrationTest, CliZoneFileLines) {
    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(Port()), "www.integration.test"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(Masked(run.Out),
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr aa rd; QUERY: 1, ANSWER: 3, AUTHORITY: 0, ADDITIONAL: 1\n"
              ";; WARNING: recursion requested but not available\n"
              "\n"
              ";; OPT PSEUDOSECTION:\n"
              "; EDNS: version: 0, flags:; udp: 1232\n"
              ";; QUESTION SECTION:\n"
              ";www.integration.test.\t\tIN\tA\n"
              "\n"
              ";; ANSWER SECTION:\n"
              "www.integration.test.\t3600\tIN\tA\t192.0.2.10\n"
              "www.integration.test.\t3600\tIN\tA\t192.0.2.11\n"
              "www.integration.test.\t3600\tIN\tA\t192.0.2.12\n"
              "\n"
              ";; Query time: T msec\n"
              ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
              ";; WHEN: W\n"
              ";; MSG SIZE  rcvd: 97\n");  // with its OPT record
}

// The reply is shown, its status in the header and the zone's SOA under
// AUTHORITY, and the exit status says that the name does not exist.
TEST_F(KnotIntegrationTest, CliNameErrorExitsTwoWithTheErrorBoxText) {
    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(Port()), "nosuch.integration.test"});

    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_THAT(Masked(run.Out), ::testing::StartsWith(";; ->>HEADER<<- opcode: QUERY, status: NXDOMAIN, id: ID\n"));
    EXPECT_THAT(run.Out, ::testing::HasSubstr(";; AUTHORITY SECTION:\nintegration.test.\t300\tIN\tSOA\t"));
    EXPECT_EQ(run.Err, "DNS Server Reports Query Name Error.\n");
}
// dig's words as a dig user types them: the server with #PORT, +short, a
// class before the name, and three questions on one line, asked in turn,
// each with the type after it; the worst status counts.
TEST_F(KnotIntegrationTest, CliDigWordOrderAsksEachQuestionInTurn) {
    const auto run = RunCli({"@127.0.0.1#" + std::to_string(Port()), "+short", "IN", "text.integration.test",
                             "txt", "www.integration.test", "nosuch.integration.test", "+noshort"});

    EXPECT_EQ(run.ExitStatus, 2) << run.Err;
    EXPECT_THAT(run.Out, ::testing::StartsWith("\"no address here\"\n192.0.2.10\n192.0.2.11\n192.0.2.12\n\n"
                                               ";; ->>HEADER<<- opcode: QUERY, status: NXDOMAIN"));
    EXPECT_EQ(run.Err, "DNS Server Reports Query Name Error.\n");
}

#endif

}  // namespace
}  // namespace quenvar
