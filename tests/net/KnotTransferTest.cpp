// Zone transfers from a real knotd on 127.0.0.1: a full transfer of a zone of
// 100,000 records that knotd sends in many messages, and incremental
// transfers after the zone file changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DigLayoutMask.h"
#include "IdQuenvar.h"
#include "KnotServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::KnotZone;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

constexpr int kLargeZoneRecords = 100000;  // the SOA, the NS and its address, and hosts
constexpr int kHosts = kLargeZoneRecords - 3;

// h0 to h99996 with addresses from the benchmarking range 198.18.0.0/15.
KnotZone LargeZone() {
    std::ostringstream text;
    text << "$ORIGIN large.test.\n$TTL 3600\n"
         << "@   IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
         << "@   IN NS  ns1\n"
         << "ns1 IN A   198.18.255.254\n";
    for (int i = 0; i < kHosts; ++i) text << "h" << i << " IN A 198." << 18 + i / 65536 << "." << i / 256 % 256 << "." << i % 256 << "\n";
    return {"large.test.", text.str()};
}

std::string SmallZoneText(unsigned serial, const std::string& changing) {
    return "$ORIGIN small.test.\n$TTL 3600\n"
           "@    IN SOA ns1 hostmaster " + std::to_string(serial) + " 3600 900 604800 300\n"
           "@    IN NS  ns1\n"
           "ns1  IN A   192.0.2.53\n"
           "keep IN A   192.0.2.1\n" + changing;
}

// Serial 1, and serial 2 with one record gone, one added and one changed.
const KnotZone kSmallZoneAt1{"small.test.", SmallZoneText(1, "gone IN A 192.0.2.2\nwww  IN A 192.0.2.10\n")};
const KnotZone kSmallZoneAt2{"small.test.", SmallZoneText(2, "new  IN A 192.0.2.3\nwww  IN A 192.0.2.11\n")};

std::string Line(const TResultRecord& record) {
    std::string line = record.Name + " " + std::to_string(record.TypeCode);
    if (const auto* a = dynamic_cast<const TARecord*>(&record)) line += " " + a->IPAddress;
    if (const auto* soa = dynamic_cast<const TSOARecord*>(&record)) line += " serial " + std::to_string(soa->Serial);
    return line;
}

std::vector<std::string> Lines(const TQueryResult& results, int from = 0, int to = -1) {
    std::vector<std::string> lines;
    for (int i = from; i < (to < 0 ? results.Count() : to); ++i) lines.push_back(Line(results.Items(i)));
    return lines;
}

// One knotd with both zones for the whole suite: loading the large one takes a while.
class KnotTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(std::vector<KnotZone>{LargeZone(), kSmallZoneAt1});
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        resolver.Host = "127.0.0.1";
        resolver.Port = server_->Port();
        resolver.WaitingTime = 10000;
    }

    // The serial that knotd serves for zone now.
    std::uint32_t ServedSerial(const std::string& zone) {
        TIdQuenvar probe;
        probe.Host = "127.0.0.1";
        probe.Port = server_->Port();
        probe.QueryType = {qtSOA};
        probe.Resolve(zone);
        for (const auto& record : probe.Results)
            if (const auto* soa = dynamic_cast<const TSOARecord*>(record.get())) return soa->Serial;
        return 0;
    }

    // Waits (20 s at most) until knotd serves zone at serial.
    void AwaitSerial(const std::string& zone, std::uint32_t serial) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ServedSerial(zone) != serial) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << zone << " never reached serial " << serial;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static KnotServer& Server() { return *server_; }

    TIdQuenvar resolver;

private:
    static inline std::unique_ptr<KnotServer> server_;
};

// Streamed: the handler is given every record of every message, and the
// resolver keeps none of them.
TEST_F(KnotTransferTest, AxfrOfALargeZoneHandsOverEveryRecordOfEveryMessage) {
    int messages = 0;
    std::vector<std::string> lines;
    resolver.OnTransferMessage = [&](const TTransferProgress& progress) {
        messages = progress.Messages;
        const std::vector<std::string> these =
            Lines(resolver.Results, progress.FirstOfMessage, progress.FirstOfMessage + progress.AnswersOfMessage);
        lines.insert(lines.end(), these.begin(), these.end());
    };
    resolver.QueryType = {qtAXFR};

    resolver.Resolve("large.test");

    // Every record, and the SOA again at the end.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLargeZoneRecords + 1));
    EXPECT_GT(messages, 10);
    EXPECT_EQ(resolver.Results.Count(), 0);
    const std::string soa = "large.test 6 serial 1";
    EXPECT_EQ(lines.front(), soa);
    EXPECT_EQ(lines.back(), soa);
    std::vector<bool> seen(kHosts, false);
    for (const std::string& line : lines)
        if (line.size() > 1 && line[0] == 'h') seen.at(std::stoul(line.substr(1))) = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kHosts);
    EXPECT_EQ(resolver.Results.QuestionName, "large.test");
    EXPECT_EQ(resolver.Results.QuestionType, 252);
}

// From serial 1 the difference to 2; from 2 the SOA alone. One test, since
// the zone changes on the way.
TEST_F(KnotTransferTest, IxfrGivesTheDifferenceOrTheSoaAlone) {
    AwaitSerial("small.test", 1);
    Server().ReplaceZone(kSmallZoneAt2);
    AwaitSerial("small.test", 2);
    TSOARecord held;
    held.Name = "small.test";
    held.Serial = 1;
    resolver.QueryType = {qtIXFR};

    resolver.Resolve("small.test", &held);

    const std::string soa1 = "small.test 6 serial 1";
    const std::string soa2 = "small.test 6 serial 2";
    ASSERT_EQ(resolver.Results.Count(), 8) << ::testing::PrintToString(Lines(resolver.Results));
    EXPECT_EQ(Line(resolver.Results.Items(0)), soa2);
    EXPECT_EQ(Line(resolver.Results.Items(1)), soa1);
    EXPECT_THAT(Lines(resolver.Results, 2, 4),
                UnorderedElementsAre("gone.small.test 1 192.0.2.2", "www.small.test 1 192.0.2.10"));
    EXPECT_EQ(Line(resolver.Results.Items(4)), soa2);
    EXPECT_THAT(Lines(resolver.Results, 5, 7),
                UnorderedElementsAre("new.small.test 1 192.0.2.3", "www.small.test 1 192.0.2.11"));
    EXPECT_EQ(Line(resolver.Results.Items(7)), soa2);

    held.Serial = 2;
    resolver.Resolve("small.test", &held);

    EXPECT_THAT(Lines(resolver.Results), ElementsAre(soa2));
}

#ifdef QUENVAR_CLI_PATH
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(KnotTransferTest, CliWritesEveryRecordAndTheSummary) {
    const auto run = testing::RunProcess(
        {QUENVAR_CLI_PATH, "@127.0.0.1", "-p", std::to_string(Server().Port()), "large.test", "AXFR"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Err, "");  // no terminal: no progress line
    const std::vector<std::string> lines = TextLines(run.Out);
    ASSERT_EQ(lines.size(), 1u + kLargeZoneRecords + 1u + 4u);
    EXPECT_EQ(lines[0], ";; ANSWER SECTION:");
    EXPECT_EQ(lines[1], lines[kLargeZoneRecords + 1]);  // the SOA, first and last
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ns1.large.test.\t\t3600\tIN\tA\t198.18.255.254"), lines.end());
    EXPECT_THAT(lines[kLargeZoneRecords + 2], ::testing::MatchesRegex(";; Query time: [0-9]+ msec"));
    EXPECT_EQ(lines[kLargeZoneRecords + 3],
              ";; SERVER: 127.0.0.1#" + std::to_string(Server().Port()) + "(127.0.0.1) (TCP)");
    EXPECT_THAT(lines[kLargeZoneRecords + 4], ::testing::StartsWith(";; WHEN: "));
    EXPECT_THAT(lines[kLargeZoneRecords + 5],
                ::testing::MatchesRegex(";; XFR size: 100001 records \\(messages [0-9]+, bytes [0-9]+\\)"));
}

// The footer of an AXFR of the small zone, from its first line starting with ";;".
std::string TransferFooter(const std::string& out) {
    std::string footer;
    for (const std::string& line : TextLines(out))
        if (line.starts_with(";;") && line != ";; ANSWER SECTION:") footer += line + "\n";
    return footer;
}

// The lines after the records are dig's, line for line: the query time, the
// server with its address and the transport, when, and the transfer's size.
TEST_F(KnotTransferTest, CliFooterIsDigs) {
    const std::string port = std::to_string(Server().Port());
    const auto dig = testing::RunProcess({"/usr/bin/dig", "@127.0.0.1", "-p", port, "+nocmd", "+time=5", "+tries=1",
                                          "small.test", "AXFR"});
    if (dig.ExitStatus == 127) GTEST_SKIP() << "dig is not installed; install bind9-dnsutils";
    ASSERT_EQ(dig.ExitStatus, 0) << dig.Err;
    const auto ours = testing::RunProcess({QUENVAR_CLI_PATH, "@127.0.0.1", "-p", port, "small.test", "AXFR"});
    ASSERT_EQ(ours.ExitStatus, 0) << ours.Err;

    const std::string footer = TransferFooter(ours.Out);
    EXPECT_EQ(testing::Masked(footer), testing::Masked(TransferFooter(dig.Out)));
    EXPECT_THAT(footer, ::testing::HasSubstr(";; SERVER: 127.0.0.1#" + port + "(127.0.0.1) (TCP)\n"));
    EXPECT_THAT(footer, ::testing::ContainsRegex(";; WHEN: [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} "));
}
#endif

}  // namespace
}  // namespace quenvar
