// The tests' DNS-over-QUIC server seen from a real client: kdig +quic in
// front of a knotd gets the records that kdig gets from knotd over UDP, and
// a zone transfer the zone that TCP gives; each way the server misbehaves on
// demand makes kdig fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ChildProcess.h"
#include "DoqServer.h"
#include "KnotServer.h"
#include "Socket.h"
#include "TestCertificates.h"

namespace quenvar {
namespace {

namespace DoqError = testing::DoqError;
using testing::DoqHabits;
using testing::DoqMisbehaviour;
using testing::DoqServer;
using testing::KnotServer;
using testing::KnotZone;
using testing::ProcessOutcome;
using testing::RunProcess;
using testing::TestCertificates;
using ::testing::HasSubstr;

constexpr const char* KdigPath = "/usr/bin/kdig";

const KnotZone kZone{"doq.test.",
                     "$ORIGIN doq.test.\n"
                     "$TTL 3600\n"
                     "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                     "@     IN NS  ns1\n"
                     "@     IN MX  10 mail\n"
                     "@     IN TXT \"v=spf1\" \"-all\"\n"
                     "ns1   IN A   192.0.2.53\n"
                     "mail  IN A   192.0.2.25\n"
                     "www   IN A   192.0.2.80\n"
                     "www   IN A   192.0.2.81\n"
                     "www   IN AAAA 2001:db8::80\n"};

// One knotd and one set of certificates for the whole suite; each test
// starts the DoQ server it needs.
class DoqServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KnotServer::Available() || !TestCertificates::Available() || ::access(KdigPath, X_OK) != 0) return;
        knot_ = std::make_unique<KnotServer>(kZone);
        certificates_ = std::make_unique<TestCertificates>();
    }
    static void TearDownTestSuite() {
        certificates_.reset();
        knot_.reset();
    }

    void SetUp() override {
        if (!knot_) GTEST_SKIP() << "needs knotd, kdig and certtool (knot, knot-dnsutils, gnutls-bin)";
    }

    static std::unique_ptr<DoqServer> StartDoq(DoqHabits habits = {}) {
        return std::make_unique<DoqServer>(certificates_->Server(), certificates_->ServerKey(), knot_->Port(),
                                           std::move(habits));
    }

    // kdig with the questions given, over UDP straight to knotd.
    static ProcessOutcome KdigUdp(std::vector<std::string> words) {
        words.insert(words.begin(), {KdigPath, "@127.0.0.1", "-p", std::to_string(knot_->Port())});
        words.insert(words.end(), {"+timeout=3", "+retry=0"});
        return RunProcess(words);
    }

    // kdig with the questions given, over QUIC to the server, trusting the test CA.
    static ProcessOutcome KdigQuic(const DoqServer& doq, std::vector<std::string> words) {
        words.insert(words.begin(), {KdigPath, "@127.0.0.1", "-p", std::to_string(doq.Port()),
                                     "+tls-ca=" + certificates_->CA(),
                                     std::string("+tls-hostname=") + TestCertificates::ServerName, "+quic"});
        words.insert(words.end(), {"+timeout=3", "+retry=0"});
        return RunProcess(words);
    }

private:
    static inline std::unique_ptr<KnotServer> knot_;
    static inline std::unique_ptr<TestCertificates> certificates_;
};

// The record lines of kdig's output, without its comments and blank lines.
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && !line.starts_with(";")) lines.push_back(line);
    return lines;
}

// Several questions over one connection, a stream each, and each answer as
// knotd gives it over UDP.
TEST_F(DoqServerTest, KdigOverQuicGetsTheRecordsOfUdp) {
    const std::vector<std::string> questions = {"www.doq.test", "A",  "www.doq.test", "AAAA", "doq.test", "MX",
                                                "doq.test",     "TXT", "nothing.doq.test", "A"};
    const auto udp = KdigUdp(questions);
    ASSERT_EQ(udp.ExitStatus, 0) << udp.Err;
    const auto doq = StartDoq();
    auto overQuic = questions;
    overQuic.insert(overQuic.begin(), "+keepopen");  // before the first question: for them all
    const auto quic = KdigQuic(*doq, overQuic);
    ASSERT_EQ(quic.ExitStatus, 0) << quic.Out << quic.Err;
    EXPECT_EQ(RecordLines(quic.Out), RecordLines(udp.Out));
    EXPECT_EQ(RecordLines(quic.Out).size(), 7u);
    EXPECT_THAT(quic.Out, HasSubstr("status: NXDOMAIN; id: 0"));
    EXPECT_EQ(doq->Handshakes(), 1);
    EXPECT_EQ(doq->Queries(), 5);
}

// Every message of a zone transfer on the query's stream (RFC 9250 section 4.2.2).
TEST_F(DoqServerTest, ZoneTransferOverQuicGivesTheZoneOfTcp) {
    const auto tcp = KdigUdp({"doq.test", "AXFR", "+tcp"});
    ASSERT_EQ(tcp.ExitStatus, 0) << tcp.Err;
    const auto doq = StartDoq();
    const auto quic = KdigQuic(*doq, {"doq.test", "AXFR"});
    ASSERT_EQ(quic.ExitStatus, 0) << quic.Out << quic.Err;
    EXPECT_EQ(RecordLines(quic.Out), RecordLines(tcp.Out));
    EXPECT_EQ(RecordLines(quic.Out).size(), 10u);
}

// Each way of misbehaving, seen from kdig: the one query is never answered.
TEST_F(DoqServerTest, KdigFailsAtEachMisbehaviour) {
    struct Case {
        const char* Name;
        DoqHabits Habits;
        const char* KdigSays;
        int Handshakes;
    };
    const Case cases[] = {
        {"a reset stream", {DoqMisbehaviour::ResetStream, DoqError::RequestCancelled}, "can't receive reply", 1},
        {"a closed connection", {DoqMisbehaviour::CloseConnection, DoqError::ExcessiveLoad}, "QUIC, failed", 1},
        {"silence", {DoqMisbehaviour::Stall}, "peer took too long to respond", 1},
        {"an ID other than 0", {DoqMisbehaviour::NonZeroId}, "reply ID (20817) is different from query ID (0)", 1},
        // kdig offers doq alone: the handshake fails.
        {"another application protocol", {.Alpn = "dot"}, "failed to query server", 0},
    };
    for (const Case& c : cases) {
        const auto doq = StartDoq(c.Habits);
        const auto quic = KdigQuic(*doq, {"www.doq.test", "A", "+timeout=1"});
        EXPECT_NE(quic.ExitStatus, 0) << c.Name << ": " << quic.Out;
        EXPECT_THAT(quic.Out, ::testing::Not(HasSubstr("192.0.2.80"))) << c.Name;
        EXPECT_THAT(quic.Err, HasSubstr(c.KdigSays)) << c.Name;
        EXPECT_EQ(doq->Handshakes(), c.Handshakes) << c.Name;
        EXPECT_EQ(doq->Queries(), c.Handshakes) << c.Name;
    }
}

// The queries before FromQuery are answered on the same connection; the
// misbehaviour starts with the one it names.
TEST_F(DoqServerTest, MisbehavesFromTheQueryItIsToldOf) {
    const auto doq = StartDoq({DoqMisbehaviour::ResetStream, DoqError::InternalError, 2});
    const auto quic = KdigQuic(*doq, {"+keepopen", "+timeout=1", "www.doq.test", "A", "doq.test", "MX"});
    EXPECT_NE(quic.ExitStatus, 0);
    EXPECT_THAT(RecordLines(quic.Out), ::testing::ElementsAre(HasSubstr("192.0.2.80"), HasSubstr("192.0.2.81")));
    EXPECT_EQ(doq->Handshakes(), 1);
    EXPECT_EQ(doq->Queries(), 2);
}

// kdig 3.2 goes on without an application protocol, so the server's own
// record shows that it negotiated none.
TEST_F(DoqServerTest, NegotiatesTheApplicationProtocolItIsGiven) {
    for (const std::string alpn : {"doq", ""}) {
        const auto doq = StartDoq({.Alpn = alpn});
        const auto quic = KdigQuic(*doq, {"www.doq.test", "A"});
        EXPECT_EQ(doq->Handshakes(), 1) << alpn << ": " << quic.Err;
        EXPECT_EQ(doq->LastAlpn(), alpn);
    }
}

// A QUIC Initial packet of a client that never goes on: the long header with
// connection IDs of its own, then bytes that no key opens, 1200 in all.
TBytes BogusInitial(std::uint8_t seed) {
    TBytes packet = {0xC3, 0, 0, 0, 1, 8, seed, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9, 0};
    const std::size_t length = 1200 - packet.size() - 2;
    packet.push_back(static_cast<std::uint8_t>(0x40 | length >> 8));
    packet.push_back(static_cast<std::uint8_t>(length));
    packet.resize(1200, seed);
    return packet;
}

// A flood of Initial packets that no key opens leaves the server serving,
// and none of them stays open.
TEST_F(DoqServerTest, StaysBoundedUnderAFloodOfConnections) {
    const auto doq = StartDoq();
    SocketHandle flood(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(doq->Port()));
    for (int i = 0; i < 3 * static_cast<int>(DoqServer::MaxConnections); ++i) {
        const TBytes packet = BogusInitial(static_cast<std::uint8_t>(i));
        ::sendto(flood.Get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    const auto quic = KdigQuic(*doq, {"www.doq.test", "A"});
    EXPECT_EQ(quic.ExitStatus, 0) << quic.Err;
    EXPECT_EQ(RecordLines(quic.Out).size(), 2u);
    EXPECT_LE(doq->OpenConnections(), static_cast<int>(DoqServer::MaxConnections));
}

}  // namespace
}  // namespace quenvar
