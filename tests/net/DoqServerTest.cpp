// The tests' DNS-over-QUIC server seen from a real client: kdig +quic in
// front of a knotd gets the records that kdig gets from knotd over UDP, and
// a zone transfer the zone that TCP gives; each way the server misbehaves on
// demand makes kdig fail. A bare client of the test kit (DoqProbe) shows
// what kdig cannot: the codes on the wire, many streams at once, the
// client's protocol errors, and the bound on open connections; a scripted
// upstream shows how each stream's answer is told from the others'.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ChildProcess.h"
#include "DoqProbe.h"
#include "DoqServer.h"
#include "KnotServer.h"
#include "ScriptedServer.h"
#include "Socket.h"
#include "TestCertificates.h"

namespace quenvar {
namespace {

namespace DoqError = testing::DoqError;
using testing::DoqHabits;
using testing::DoqFramed;
using testing::DoqMisbehaviour;
using testing::DoqProbe;
using testing::DoqStreamOutcome;
using testing::DoqServer;
using testing::KnotServer;
using testing::KnotZone;
using testing::ProcessOutcome;
using testing::RunProcess;
using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;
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

// A zone whose transfer takes many messages and more than any first window of
// flow control: 4000 names, each with an A record and a long TXT record.
KnotZone BigZone() {
    std::string text = "$ORIGIN big.doq.test.\n$TTL 3600\n@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
                       "@ IN NS ns1\nns1 IN A 192.0.2.53\n";
    for (int i = 0; i < 4000; ++i) {
        const std::string name = "host" + std::to_string(i);
        text += name + " IN A 192.0.2." + std::to_string(i % 250) + "\n" + name + " IN TXT \"" +
                std::string(100, 'a' + i % 26) + "\"\n";
    }
    return {"big.doq.test.", text};
}

// A zone whose TXT set at the apex (40 records of 100 bytes) is too long for
// any UDP answer.
KnotZone WideZone() {
    std::string text = "$ORIGIN wide.doq.test.\n$TTL 3600\n@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
                       "@ IN NS ns1\nns1 IN A 192.0.2.53\n";
    for (int i = 0; i < 40; ++i) text += "@ IN TXT \"" + std::string(100, 'a' + i % 26) + std::to_string(i) + "\"\n";
    return {"wide.doq.test.", text};
}

// One knotd and one set of certificates for the whole suite; each test
// starts the DoQ server it needs.
class DoqServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KnotServer::Available() || !TestCertificates::Available() || ::access(KdigPath, X_OK) != 0) return;
        knot_ = std::make_unique<KnotServer>(std::vector<KnotZone>{kZone, BigZone(), WideZone()});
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

    // kdig with the questions given, over UDP straight to knotd. The options
    // here come first, so that those of a question override them.
    static ProcessOutcome KdigUdp(std::vector<std::string> words) {
        words.insert(words.begin(), {KdigPath, "@127.0.0.1", "-p", std::to_string(knot_->Port()), "+timeout=3",
                                     "+retry=0"});
        return RunProcess(words);
    }

    // kdig with the questions given, over QUIC to the server, trusting the test CA.
    static ProcessOutcome KdigQuic(const DoqServer& doq, std::vector<std::string> words) {
        words.insert(words.begin(), {KdigPath, "@127.0.0.1", "-p", std::to_string(doq.Port()),
                                     "+tls-ca=" + certificates_->CA(),
                                     std::string("+tls-hostname=") + TestCertificates::ServerName, "+quic",
                                     "+timeout=3", "+retry=0"});
        return RunProcess(words);
    }

    static const TestCertificates& Certificates() { return *certificates_; }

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

// Every message of a zone transfer on the query's stream (RFC 9250 section
// 4.2.2), a zone of many messages among them.
TEST_F(DoqServerTest, ZoneTransferOverQuicGivesTheZoneOfTcp) {
    const auto doq = StartDoq();
    for (const auto& [zone, records] : {std::pair{"doq.test", 10u}, std::pair{"big.doq.test", 8004u}}) {
        const auto tcp = KdigUdp({zone, "AXFR", "+tcp"});
        ASSERT_EQ(tcp.ExitStatus, 0) << tcp.Err;
        const auto quic = KdigQuic(*doq, {zone, "AXFR"});
        ASSERT_EQ(quic.ExitStatus, 0) << quic.Err;
        EXPECT_EQ(RecordLines(quic.Out), RecordLines(tcp.Out)) << zone;
        EXPECT_EQ(RecordLines(quic.Out).size(), records) << zone;
    }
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
        // kdig words these as failures to send or to receive, by when the frame comes.
        {"a reset stream", {DoqMisbehaviour::ResetStream, DoqError::RequestCancelled}, "failed to query server", 1},
        {"a closed connection", {DoqMisbehaviour::CloseConnection, DoqError::ExcessiveLoad}, "failed to query server",
         1},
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
TBytes BogusInitial(std::uint8_t seed, std::uint32_t version = 1) {
    TBytes packet = {0xC3, static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
                     static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version),
                     8, seed, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9, 0};
    const std::size_t length = 1200 - packet.size() - 2;
    packet.push_back(static_cast<std::uint8_t>(0x40 | length >> 8));
    packet.push_back(static_cast<std::uint8_t>(length));
    packet.resize(1200, seed);
    return packet;
}

// A flood of Initial packets that no key opens leaves the server serving,
// and none of them stays open.
TEST_F(DoqServerTest, ServesOnThroughAFloodOfUnreadableInitials) {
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

// A first packet in a version the server does not speak is answered with a
// Version Negotiation packet that offers QUIC version 1 (RFC 9000 section
// 17.2.1), its connection IDs those of the packet, swapped.
TEST_F(DoqServerTest, OffersVersionOneForAnotherVersion) {
    const auto doq = StartDoq();
    SocketHandle client(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const timeval limit{10, 0};
    ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(doq->Port()));
    const TBytes packet = BogusInitial(7, 0x1A2A3A4A);
    ::sendto(client.Get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    TBytes reply(1500);
    const ssize_t got = ::recv(client.Get(), reply.data(), reply.size(), 0);
    ASSERT_GT(got, 0) << "no Version Negotiation packet";
    reply.resize(static_cast<std::size_t>(got));
    ASSERT_GE(reply.size(), 7u);
    EXPECT_EQ(reply[0] & 0x80, 0x80);
    // Version 0; the packet's source ID as destination, its destination ID as source; version 1 offered.
    EXPECT_EQ(TBytes(reply.begin() + 1, reply.end()),
              FromHex("00000000 08 0909090909090909 08 0701020304050607 00000001"));
    EXPECT_EQ(doq->OpenConnections(), 0);
}

// www.doq.test A, with the message ID 0 that DoQ asks for.
const TBytes kQuery = FromHex("0000 0100 0001 0000 0000 0000 03 777777 03 646F71 04 74657374 00 0001 0001");

TBytes WithId(TBytes message, std::uint16_t id) {
    message[0] = static_cast<std::uint8_t>(id >> 8);
    message[1] = static_cast<std::uint8_t>(id);
    return message;
}

// The answer that came on a stream: one framed message, ended by FIN.
TBytes OnlyMessage(const DoqStreamOutcome& outcome) {
    EXPECT_TRUE(outcome.Fin);
    EXPECT_FALSE(outcome.ResetCode);
    const TBytes& bytes = outcome.Received;
    if (bytes.size() < 2 + 12 || bytes.size() != 2u + (bytes[0] << 8 | bytes[1])) {
        ADD_FAILURE() << "not one framed message: " << bytes.size() << " bytes";
        return {};
    }
    return TBytes(bytes.begin() + 2, bytes.end());
}

// Many queries at once on one connection, a stream each: every one answered
// on its own stream, with the ID 0 and the question asked.
TEST_F(DoqServerTest, AnswersManyStreamsAtOnce) {
    const auto doq = StartDoq();
    DoqProbe probe(doq->Port());
    EXPECT_EQ(probe.Alpn(), "doq");
    const std::vector<TBytes> queries(100, DoqFramed(kQuery));
    const auto outcomes = probe.Exchange(queries);
    for (const auto& outcome : outcomes) {
        const TBytes answer = OnlyMessage(outcome);
        ASSERT_GE(answer.size(), kQuery.size());
        EXPECT_EQ(answer[0] << 8 | answer[1], 0);
        EXPECT_EQ(answer[2] & 0x80, 0x80);  // QR
        EXPECT_TRUE(std::equal(kQuery.begin() + 12, kQuery.end(), answer.begin() + 12));
    }
    EXPECT_EQ(doq->Handshakes(), 1);
    EXPECT_EQ(doq->Queries(), 100);
}

// What the RFC calls the client's protocol errors closes the connection
// with DOQ_PROTOCOL_ERROR (RFC 9250 sections 4.2 and 4.2.1).
TEST_F(DoqServerTest, ClosesWithProtocolErrorAtAClientsFault) {
    TBytes twoMessages = DoqFramed(kQuery);
    const TBytes second = DoqFramed(kQuery);
    twoMessages.insert(twoMessages.end(), second.begin(), second.end());
    TBytes cutShort = DoqFramed(kQuery);
    cutShort.pop_back();
    struct Case {
        const char* Name;
        TBytes Payload;
    };
    const Case cases[] = {
        {"an ID other than 0", DoqFramed(WithId(kQuery, 0x1234))},
        {"two messages on one stream", twoMessages},
        {"a message cut short by FIN", cutShort},
        {"no length prefix", kQuery},
        {"a message shorter than a header", DoqFramed(TBytes(kQuery.begin(), kQuery.begin() + 11))},
    };
    const auto doq = StartDoq();
    for (const Case& c : cases) {
        DoqProbe probe(doq->Port());
        const auto outcomes = probe.Exchange({c.Payload});
        EXPECT_EQ(probe.ApplicationCloseCode(), DoqError::ProtocolError) << c.Name;
        EXPECT_TRUE(outcomes[0].Received.empty()) << c.Name;
    }
}

// The misbehaviours as they go over the wire: the codes, the ID, the ALPN.
TEST_F(DoqServerTest, MisbehavesOnTheWireAsItIsTold) {
    {
        const auto doq = StartDoq({DoqMisbehaviour::ResetStream, DoqError::Reserved});
        DoqProbe probe(doq->Port());
        const auto outcomes = probe.Exchange({DoqFramed(kQuery), DoqFramed(kQuery)});
        for (const auto& outcome : outcomes) {
            EXPECT_EQ(outcome.ResetCode, DoqError::Reserved);
            EXPECT_FALSE(outcome.Fin);
        }
        EXPECT_FALSE(probe.ApplicationCloseCode());
    }
    {
        const auto doq = StartDoq({DoqMisbehaviour::CloseConnection, DoqError::UnspecifiedError});
        DoqProbe probe(doq->Port());
        probe.Exchange({DoqFramed(kQuery)});
        EXPECT_EQ(probe.ApplicationCloseCode(), DoqError::UnspecifiedError);
    }
    {
        const auto doq = StartDoq({DoqMisbehaviour::NonZeroId});
        DoqProbe probe(doq->Port());
        const TBytes answer = OnlyMessage(probe.Exchange({DoqFramed(kQuery)})[0]);
        ASSERT_GE(answer.size(), 12u);
        EXPECT_NE(answer[0] << 8 | answer[1], 0);
    }
    {
        const auto doq = StartDoq({.Alpn = ""});
        DoqProbe probe(doq->Port());
        EXPECT_EQ(probe.Alpn(), "");
        EXPECT_EQ(doq->LastAlpn(), "");
    }
    {
        // The ALPN that the server insists on, not offered: no handshake.
        const auto doq = StartDoq();
        EXPECT_THROW(DoqProbe(doq->Port(), "dot"), std::runtime_error);
        EXPECT_THROW(DoqProbe(doq->Port(), ""), std::runtime_error);
        EXPECT_EQ(doq->Handshakes(), 0);
    }
}

// An upstream that cannot be reached: the query's stream is reset with
// DOQ_INTERNAL_ERROR, and the connection serves on.
TEST_F(DoqServerTest, ResetsTheStreamWhenNoUpstreamAnswers) {
    const DoqServer doq(Certificates().Server(), Certificates().ServerKey(), testing::FreeLoopbackPort());
    DoqProbe probe(doq.Port());
    const auto outcomes = probe.Exchange({DoqFramed(kQuery), DoqFramed(kQuery)});
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome.ResetCode, DoqError::InternalError);
    EXPECT_FALSE(probe.ApplicationCloseCode());
}

// www.doq.test A answered: 192.0.2.80 in the first, 192.0.2.99 in the other;
// the same question asked for AAAA and answered; a header that says the
// answer did not fit (TC).
const TBytes kAnswer = FromHex("0000 8580 0001 0001 0000 0000 03 777777 03 646F71 04 74657374 00 0001 0001"
                               "C00C 0001 0001 00000E10 0004 C0000250");
const TBytes kOtherAnswer = FromHex("0000 8580 0001 0001 0000 0000 03 777777 03 646F71 04 74657374 00 0001 0001"
                                    "C00C 0001 0001 00000E10 0004 C0000263");
const TBytes kAaaaAnswer = FromHex("0000 8580 0001 0001 0000 0000 03 777777 03 646F71 04 74657374 00 001C 0001"
                                   "C00C 001C 0001 00000E10 0010 20010DB8000000000000000000000080");
const TBytes kTruncated = FromHex("0000 8780 0001 0000 0000 0000 03 777777 03 646F71 04 74657374 00 0001 0001");

// A datagram sent from the upstream's port before its answer, made from the query.
UdpStep AfterOneStray(std::function<TBytes(const TBytes& query)> stray, UdpStep then) {
    return UdpStep::AfterStrays(
        1, [stray = std::move(stray)](const TBytes& query, std::size_t) { return stray(query); }, std::move(then));
}

// Queries go upstream over UDP all at once, each under an ID of the
// server's own, and each stream gets the answer to its own query: not a
// datagram with another ID or another question, and over TCP when the UDP
// answer was truncated. An upstream that says nothing resets the stream with
// DOQ_INTERNAL_ERROR once the query's time limit has passed.
TEST_F(DoqServerTest, TakesEachStreamsAnswerFromAScriptedUpstream) {
    struct Case {
        const char* Name;
        std::vector<UdpStep> Udp;
        std::vector<TcpStep> Tcp;
        std::size_t Streams;
        std::optional<TBytes> Answer;  // on every stream; none: each reset
    };
    const Case cases[] = {
        // Asked one after the other, the first answer would never come.
        {"the first answer held until the second query came",
         {UdpStep::AnswerAfterNextQuery(kAnswer), UdpStep::Answer(kAnswer)}, {}, 2, kAnswer},
        {"a datagram with another ID first",
         {AfterOneStray([](const TBytes& query) { return WithId(kOtherAnswer, (query[0] << 8 | query[1]) ^ 0x8000); },
                        UdpStep::Answer(kAnswer))},
         {}, 1, kAnswer},
        {"an answer to another question first, with the query's ID",
         {AfterOneStray([](const TBytes& query) { return WithId(kAaaaAnswer, query[0] << 8 | query[1]); },
                        UdpStep::Answer(kAnswer))},
         {}, 1, kAnswer},
        {"a truncated answer, then the whole over TCP", {UdpStep::Answer(kTruncated)}, {TcpStep::Answer(kOtherAnswer)},
         1, kOtherAnswer},
        {"silence", {}, {}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        ScriptedServer upstream;
        upstream.ScriptUdp(c.Udp);
        upstream.ScriptTcp(c.Tcp);
        const DoqServer doq(Certificates().Server(), Certificates().ServerKey(), upstream.Port());
        DoqProbe probe(doq.Port());
        const auto outcomes = probe.Exchange(std::vector<TBytes>(c.Streams, DoqFramed(kQuery)));
        for (const auto& outcome : outcomes) {
            if (c.Answer) EXPECT_EQ(OnlyMessage(outcome), *c.Answer) << c.Name;
            else EXPECT_EQ(outcome.ResetCode, DoqError::InternalError) << c.Name;
        }
        const auto asked = upstream.UdpQueries();
        ASSERT_FALSE(asked.empty()) << c.Name;
        EXPECT_NE(asked[0][0] << 8 | asked[0][1], 0) << c.Name << ": the upstream ID";
        EXPECT_FALSE(probe.ApplicationCloseCode()) << c.Name;
    }
}

// An answer too long for UDP, as knotd gives it, comes whole over QUIC.
TEST_F(DoqServerTest, AnAnswerTooLongForUdpComesWhole) {
    const auto tcp = KdigUdp({"wide.doq.test", "TXT", "+tcp"});
    ASSERT_EQ(tcp.ExitStatus, 0) << tcp.Err;
    const auto doq = StartDoq();
    const auto quic = KdigQuic(*doq, {"wide.doq.test", "TXT"});
    ASSERT_EQ(quic.ExitStatus, 0) << quic.Err;
    EXPECT_EQ(RecordLines(quic.Out), RecordLines(tcp.Out));
    EXPECT_EQ(RecordLines(quic.Out).size(), 40u);
}

// Connections that clients leave open without a word are given up, the
// longest idle first, once MaxConnections are open; a new client is served.
TEST_F(DoqServerTest, KeepsAtMostMaxConnectionsOpen) {
    const auto doq = StartDoq();
    std::vector<std::unique_ptr<DoqProbe>> idle;
    for (std::size_t i = 0; i < DoqServer::MaxConnections + 8; ++i)
        idle.push_back(std::make_unique<DoqProbe>(doq->Port()));
    DoqProbe last(doq->Port());
    EXPECT_GT(OnlyMessage(last.Exchange({DoqFramed(kQuery)})[0]).size(), 12u);
    EXPECT_LE(doq->OpenConnections(), static_cast<int>(DoqServer::MaxConnections));
    EXPECT_EQ(doq->Handshakes(), static_cast<int>(DoqServer::MaxConnections) + 9);
}

}  // namespace
}  // namespace quenvar
