// The resolver's exchange with a server, against the scripted test server on
// 127.0.0.1: what is sent, what is kept of the reply, and what each fault of
// the server leaves behind in RawReply, Results and Header.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IdQuenvar.h"
#include "ErrorOf.h"
#include "LocalHostLookup.h"
#include "Random.h"
#include "RecordingIOHandler.h"
#include "ScriptedServer.h"
#include "TcpClient.h"

namespace quenvar {
namespace {

using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Replies to an A query for www.example.test. The identifier is 0000 here; the
// scripted server puts the query's identifier in its place.
const std::string kNameWww = "03 777777 07 6578616D706C65 04 74657374 00";
const std::string kNameOld = "03 6F6C64 07 6578616D706C65 04 74657374 00";
const std::string kQuestionWww = kNameWww + "0001 0001";
const std::string kGoodReply =
    "0000 8580 0001 0003 0000 0000" + kQuestionWww +
    "C00C 0001 0001 00000E10 0004 C0000201"   // 192.0.2.1
    "C00C 0001 0001 00000E10 0004 C0000202"   // 192.0.2.2
    "C00C 0001 0001 00000E10 0004 C0000203";  // 192.0.2.3
// The same answer cut short: TC set, no records.
const std::string kTruncatedReply = "0000 8380 0001 0000 0000 0000" + kQuestionWww;
// RCODE 3 (name error) with the zone's SOA in the authority section.
const std::string kNameErrorReply =
    "0000 8583 0001 0000 0001 0000" + kQuestionWww +
    "C010 0006 0001 00000E10 0022"             // example.test SOA
    "02 6E73 C010  0A 686F73746D6173746572 C010"
    "00000001 00000E10 00000384 00093A80 0000012C";
// A reply to an earlier lookup of old.example.test: one A record, 198.51.100.7.
const std::string kOldReply =
    "0000 8580 0001 0001 0000 0000" + kNameOld + "0001 0001"
    "C00C 0001 0001 0000012C 0004 C6336407";

TBytes Hex(const std::string& hex) { return FromHex(hex); }

// The reply as the resolver receives it: the query's identifier copied in.
TBytes WithIdOf(TBytes reply, const TBytes& query) {
    reply[0] = query[0];
    reply[1] = query[1];
    return reply;
}

TBytes HeaderBytes(const TDNSHeader& header) {
    TBytes bytes;
    header.GenerateHeader(bytes);
    return bytes;
}

TBytes First12(const TBytes& message) { return TBytes(message.begin(), message.begin() + TDNSHeader::Size); }

// Results as comparable lines: the question, then one line per record.
std::vector<std::string> Describe(const TQueryResult& results) {
    std::vector<std::string> lines{"question " + results.QuestionName + " " + std::to_string(results.QuestionType) +
                                   " " + std::to_string(results.QuestionClass)};
    for (const auto& record : results) {
        std::string line = std::string(record->ClassName()) + " " + record->Name + " " + std::to_string(record->TTL);
        if (const auto* a = dynamic_cast<const TARecord*>(record.get())) line += " " + a->IPAddress;
        lines.push_back(line);
    }
    return lines;
}

using testing::ErrorOf;

// Waiting times. A reply that is expected gets a few seconds, since a loaded
// machine may be slow to run the server's thread; only where silence is the
// expected outcome is the wait short, as the test then sits it out whole.
constexpr std::int32_t kReplyWait = 5000;
constexpr std::int32_t kSilenceWait = 300;
// A UDP reply that must arrive, then a TCP silence that lasts the whole wait.
constexpr std::int32_t kReplyThenSilenceWait = 2000;
// Room for a flood of ten thousand strays on a slow machine; the answer behind
// them ends the wait.
constexpr std::int32_t kFloodWait = 30000;
// Two sends, the first share sat out whole behind its strays.
constexpr std::int32_t kTwoTriesWaitWithStrays = 2000;

class ResolverExchangeTest : public ::testing::Test {
protected:
    ResolverExchangeTest() {
        resolver.Host = "127.0.0.1";
        resolver.Port = server.Port();
        resolver.WaitingTime = kReplyWait;
        resolver.QueryType = {qtA};
    }

    // A first lookup whose records every later check expects to survive a fault.
    void LookUpOldName() {
        server.ScriptUdp({UdpStep::Answer(Hex(kOldReply))});
        resolver.Resolve("old.example.test");
        ASSERT_THAT(Describe(resolver.Results),
                    ElementsAre("question old.example.test 1 1", "TARecord old.example.test 300 198.51.100.7"));
    }

    ScriptedServer server;
    TIdQuenvar resolver;
};

TEST_F(ResolverExchangeTest, GoodReplyKeepsQueryReplyRecordsInOrderAndHeader) {
    server.ScriptUdp({UdpStep::Answer(Hex(kGoodReply))});

    resolver.Resolve("www.example.test");

    ASSERT_EQ(server.UdpQueries().size(), 1u);
    const TBytes query = server.UdpQueries()[0];
    EXPECT_EQ(resolver.PendingQuery, query);
    EXPECT_EQ(resolver.PendingQueryLength, static_cast<std::int32_t>(query.size()));
    EXPECT_EQ(resolver.RawReply, WithIdOf(Hex(kGoodReply), query));
    EXPECT_THAT(Describe(resolver.Results),
                ElementsAre("question www.example.test 1 1", "TARecord www.example.test 3600 192.0.2.1",
                            "TARecord www.example.test 3600 192.0.2.2", "TARecord www.example.test 3600 192.0.2.3"));
    EXPECT_EQ(resolver.Header.ID, query[0] << 8 | query[1]);
    EXPECT_EQ(resolver.Header.Flags, 0x8580);
    EXPECT_EQ(resolver.Header.QDCount, 1);
    EXPECT_EQ(resolver.Header.ANCount, 3);
    EXPECT_EQ(resolver.Header.NSCount, 0);
    EXPECT_EQ(resolver.Header.ARCount, 0);
}

// A datagram far above 8192 bytes is received whole: the record behind the big
// one is still read.
TEST_F(ResolverExchangeTest, ReplyLongerThan8192BytesIsReceivedWhole) {
    const int bigLength = 9000;
    TBytes reply = Hex("0000 8580 0001 0003 0000 0000" + kQuestionWww + "C00C 0001 0001 00000E10 0004 C0000201" +
                       "C00C FF00 0001 00000E10 2328");  // TYPE 65280, RDLENGTH 9000
    reply.insert(reply.end(), bigLength, 0x5A);
    const TBytes last = Hex("C00C 0001 0001 00000E10 0004 C0000209");
    reply.insert(reply.end(), last.begin(), last.end());
    ASSERT_GT(reply.size(), 8192u);
    server.ScriptUdp({UdpStep::Answer(reply)});

    resolver.Resolve("www.example.test");

    EXPECT_EQ(resolver.RawReply.size(), reply.size());
    ASSERT_EQ(resolver.Results.Count(), 3);
    EXPECT_EQ(resolver.Results.Items(1).RDataLength, bigLength);
    EXPECT_EQ(resolver.Results.Items(1).RData, TBytes(bigLength, 0x5A));
    EXPECT_EQ(dynamic_cast<const TARecord&>(resolver.Results.Items(2)).IPAddress, "192.0.2.9");
}

TEST_F(ResolverExchangeTest, TruncatedReplyIsAskedAgainOverTcp) {
    server.ScriptUdp({UdpStep::Answer(Hex(kTruncatedReply))});
    server.ScriptTcp({TcpStep::Answer(Hex(kGoodReply))});

    resolver.Resolve("www.example.test");

    ASSERT_EQ(server.UdpQueries().size(), 1u);
    ASSERT_EQ(server.TcpQueries().size(), 1u);
    EXPECT_EQ(server.TcpQueries()[0], server.UdpQueries()[0]);
    EXPECT_EQ(server.TcpQueries()[0], resolver.PendingQuery);
    EXPECT_EQ(resolver.RawReply, WithIdOf(Hex(kGoodReply), resolver.PendingQuery));
    EXPECT_EQ(resolver.Results.Count(), 3);
    EXPECT_EQ(resolver.Header.Flags, 0x8580);
    EXPECT_EQ(resolver.ReplyTransport, TTransport::TCP);

    // The next lookup's answer comes over UDP again, and says so.
    server.ScriptUdp({UdpStep::Answer(Hex(kGoodReply))});
    resolver.Resolve("www.example.test");
    EXPECT_EQ(resolver.ReplyTransport, TTransport::UDP);
}

// The TCP reply trickles in: length prefix split, message in several pieces.
TEST_F(ResolverExchangeTest, TcpReplySentInPiecesIsReadWhole) {
    TcpStep inPieces = TcpStep::Answer(Hex(kGoodReply));
    inPieces.Pieces = {1, 1, 7, 20};
    server.ScriptUdp({UdpStep::Answer(Hex(kTruncatedReply))});
    server.ScriptTcp({inPieces});

    resolver.Resolve("www.example.test");

    EXPECT_EQ(resolver.RawReply, WithIdOf(Hex(kGoodReply), resolver.PendingQuery));
    EXPECT_THAT(Describe(resolver.Results),
                ElementsAre("question www.example.test 1 1", "TARecord www.example.test 3600 192.0.2.1",
                            "TARecord www.example.test 3600 192.0.2.2", "TARecord www.example.test 3600 192.0.2.3"));
}

// One misbehaving server per case, after a lookup that left records behind.
struct FaultCase {
    const char* Name;
    UdpStep Udp;
    std::vector<TcpStep> Tcp;      // for a truncated UDP reply
    std::string Error;              // empty: Resolve returns normally; PORT stands for the server's port
    bool ErrorNamesQueryId = false;  // the query's identifier, in decimal, ends Error
    bool HeaderFromReply = false;    // else Header keeps the query's header
    std::int32_t Wait = kReplyWait;  // the resolver's WaitingTime for the faulty exchange
    bool SetAside = false;           // no answer: RawReply holds none of it
};

TcpStep TcpStream(TBytes stream, bool holdOpen) { return TcpStep{std::move(stream), true, {}, holdOpen}; }

TBytes FramedGoodReplyCut(std::size_t length) {
    TBytes framed = testing::Framed(Hex(kGoodReply));
    framed.resize(length);
    return framed;
}

const FaultCase kFaultCases[] = {
    {"Silence", UdpStep::Silent(), {}, "", false, false, kSilenceWait},
    {"ReplyFromAnotherPort", UdpStep::FromOtherPort(Hex(kGoodReply)), {}, "", false, false, kSilenceWait},
    // 0xFFFF is never a query identifier (they run from 0 to 65534).
    // Waited past to the end, then told as what came instead of the answer.
    {"WrongIdentifier", UdpStep::Answer(Hex("FFFF" + kGoodReply.substr(4)), false), {}, "Invalid Header Id ", true,
     false, kSilenceWait, true},
    // Too short to be any reply: waited past, and the end is a time-out.
    {"ThreeBytes", UdpStep::Answer(Hex("0000 81")), {}, "", false, false, kSilenceWait, true},
    {"ElevenBytes", UdpStep::Answer(Hex("0000 8580 0001 0000 0000 00")), {}, "", false, false, kSilenceWait, true},
    {"NameError", UdpStep::Answer(Hex(kNameErrorReply)), {}, "DNS Server Reports Query Name Error", false,
     true},
    {"TcpClosedBeforeReply", UdpStep::Answer(Hex(kTruncatedReply)), {TcpStream({}, false)},
     "TCP: 127.0.0.1 port PORT closed the connection before its reply was complete"},
    {"TcpClosedMidReply", UdpStep::Answer(Hex(kTruncatedReply)), {TcpStream(FramedGoodReplyCut(20), false)},
     "TCP: 127.0.0.1 port PORT closed the connection before its reply was complete"},
    {"TcpHeldOpenSilent", UdpStep::Answer(Hex(kTruncatedReply)), {TcpStream({}, true)}, "Read Timeout", false, false,
     kReplyThenSilenceWait},
    {"TcpHeldOpenMidReply", UdpStep::Answer(Hex(kTruncatedReply)), {TcpStream(FramedGoodReplyCut(20), true)},
     "Read Timeout", false, false, kReplyThenSilenceWait},
    // A length of 0 announces no message: a bad reply, not a missing one.
    {"TcpReplyOfLengthZero", UdpStep::Answer(Hex(kTruncatedReply)), {TcpStream(Hex("0000"), true)},
     "Empty reply: the server sent a message of length 0 over TCP"},
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.Name; }

class ResolverFaultTest : public ResolverExchangeTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ResolverFaultTest, LeavesEarlierResultsAndKeepsWhatArrived) {
    const FaultCase& fault = GetParam();
    LookUpOldName();
    const std::vector<std::string> before = Describe(resolver.Results);
    const TBytes rawBefore = resolver.RawReply;
    server.ScriptUdp({fault.Udp});
    server.ScriptTcp(fault.Tcp);
    resolver.WaitingTime = fault.Wait;

    const std::string error = ErrorOf([&] { resolver.Resolve("www.example.test"); });

    const TBytes query = resolver.PendingQuery;
    ASSERT_EQ(server.AwaitUdpQueries(2).size(), 2u);
    EXPECT_EQ(server.UdpQueries()[1], query);
    std::string expected = fault.Error;
    if (const auto port = expected.find("PORT"); port != std::string::npos)
        expected.replace(port, 4, std::to_string(server.Port()));
    if (fault.ErrorNamesQueryId) expected += std::to_string(query[0] << 8 | query[1]);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(Describe(resolver.Results), before);

    // RawReply holds whatever reply the connected socket took in. A datagram
    // set aside is none: the time-out leaves RawReply empty, and an error
    // raised for it keeps the earlier lookup's.
    TBytes arrived;
    if (fault.SetAside)
        arrived = expected.empty() ? TBytes{} : rawBefore;
    else if (fault.Udp.What == UdpStep::Kind::Reply)
        arrived = fault.Udp.CopyId ? WithIdOf(fault.Udp.Reply, query) : fault.Udp.Reply;
    EXPECT_EQ(resolver.RawReply, arrived);
    EXPECT_EQ(HeaderBytes(resolver.Header), fault.HeaderFromReply ? First12(arrived) : First12(query));
}

INSTANTIATE_TEST_SUITE_P(Faults, ResolverFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Datagrams on the connected socket that answer no query of ours, as a blind
// spoofer or a confused server sends them, each made from the query that
// went out. They are set aside and waiting goes on (RFC 5452, 9.1).
struct StrayCase {
    const char* Name;
    TBytes (*Make)(const TBytes& query);
    std::string Error;  // raised when no answer comes; QUERYID stands for the query's identifier; empty: the time-out
};

void PrintTo(const StrayCase& c, std::ostream* out) { *out << c.Name; }

const StrayCase kStrayCases[] = {
    {"AnotherIdentifier",
     [](const TBytes& query) {
         TBytes reply = WithIdOf(Hex(kGoodReply), query);
         reply[1] ^= 0x01;
         return reply;
     },
     "Invalid Header Id QUERYID"},
    {"AnotherQuestion", [](const TBytes& query) { return WithIdOf(Hex(kOldReply), query); },
     "Reply answers another question: old.example.test. A IN"},
    {"QueryEchoed", [](const TBytes& query) { return query; }, "Reply is not a response: its QR bit is 0"},
    // Truncated, so that taking it would show as a TCP retry.
    {"QueryEchoedWithTC",
     [](const TBytes& query) {
         TBytes echo = query;
         echo[2] |= 0x02;
         return echo;
     },
     "Reply is not a response: its QR bit is 0"},
    {"Empty", [](const TBytes&) { return TBytes{}; }, ""},
    {"ThreeBytes", [](const TBytes& query) { return WithIdOf(Hex("0000 81"), query); }, ""},
};

std::string ExpectedStrayError(const StrayCase& c, const TBytes& query) {
    std::string error = c.Error;
    if (const auto at = error.find("QUERYID"); at != std::string::npos)
        error.replace(at, 7, std::to_string(query[0] << 8 | query[1]));
    return error;
}

class ResolverStrayTest : public ResolverExchangeTest, public ::testing::WithParamInterface<StrayCase> {
protected:
    // count copies of the case's stray, then step.
    UdpStep AfterStrays(std::size_t count, UdpStep step) const {
        const auto make = GetParam().Make;
        return UdpStep::AfterStrays(count, [make](const TBytes& query, std::size_t) { return make(query); },
                                    std::move(step));
    }
};

TEST_P(ResolverStrayTest, TheAnswerBehindAStrayIsTaken) {
    server.ScriptUdp({AfterStrays(1, UdpStep::Answer(Hex(kGoodReply)))});

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "");

    EXPECT_EQ(resolver.RawReply, WithIdOf(Hex(kGoodReply), resolver.PendingQuery));
    EXPECT_EQ(resolver.Results.Count(), 3);
    EXPECT_EQ(resolver.ReplyTransport, TTransport::UDP);
    EXPECT_TRUE(server.TcpQueries().empty());
}

TEST_P(ResolverStrayTest, TheAnswerBehindAFloodOfStraysIsTaken) {
    server.ScriptUdp({AfterStrays(10000, UdpStep::Answer(Hex(kGoodReply)))});
    resolver.WaitingTime = kFloodWait;

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "");

    EXPECT_EQ(resolver.RawReply, WithIdOf(Hex(kGoodReply), resolver.PendingQuery));
    EXPECT_EQ(resolver.Results.Count(), 3);
}

// A truncated answer behind a stray is still the answer, asked again over TCP.
TEST_P(ResolverStrayTest, ATruncatedAnswerBehindAStrayGoesOnOverTcp) {
    server.ScriptUdp({AfterStrays(1, UdpStep::Answer(Hex(kTruncatedReply)))});
    server.ScriptTcp({TcpStep::Answer(Hex(kGoodReply))});

    resolver.Resolve("www.example.test");

    EXPECT_EQ(resolver.ReplyTransport, TTransport::TCP);
    EXPECT_EQ(resolver.RawReply, WithIdOf(Hex(kGoodReply), resolver.PendingQuery));
    EXPECT_EQ(resolver.Results.Count(), 3);
}

// With the answer lost, the lookup ends at its deadline with the stray's
// fault, or as silence does where the stray has none; earlier results stay.
TEST_P(ResolverStrayTest, AStrayAloneIsToldAtTheDeadline) {
    LookUpOldName();
    const std::vector<std::string> before = Describe(resolver.Results);
    server.ScriptUdp({AfterStrays(1, UdpStep::Silent())});
    resolver.WaitingTime = kSilenceWait;

    const std::string error = ErrorOf([&] { resolver.Resolve("www.example.test"); });

    EXPECT_EQ(error, ExpectedStrayError(GetParam(), resolver.PendingQuery));
    EXPECT_EQ(Describe(resolver.Results), before);
    if (error.empty()) {
        EXPECT_TRUE(resolver.RawReply.empty());
    }
    EXPECT_TRUE(server.TcpQueries().empty());
}

INSTANTIATE_TEST_SUITE_P(Strays, ResolverStrayTest, ::testing::ValuesIn(kStrayCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every kind of stray in turn, the first of them an echoed query.
TBytes StrayOfEveryKind(const TBytes& query, std::size_t index) {
    const StrayCase& kind = kStrayCases[(index + 2) % std::size(kStrayCases)];
    return kind.Make(query);
}

// However many strays come and of whatever kinds, the fault told is the first one's.
TEST_F(ResolverExchangeTest, AFloodOfStraysAloneIsToldByTheFirstOfThem) {
    server.ScriptUdp({UdpStep::AfterStrays(10000, StrayOfEveryKind, UdpStep::Silent())});
    resolver.WaitingTime = 1000;

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "Reply is not a response: its QR bit is 0");
}

// Strays use up the share of one send like silence does; the answer to the
// second send is taken.
TEST_F(ResolverExchangeTest, StraysDoNotHoldBackTheNextSend) {
    server.ScriptUdp({UdpStep::AfterStrays(100, StrayOfEveryKind, UdpStep::Silent()), UdpStep::Answer(Hex(kGoodReply))});
    resolver.UdpTries = 2;
    resolver.WaitingTime = kTwoTriesWaitWithStrays;

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "");

    EXPECT_EQ(resolver.Results.Count(), 3);
    EXPECT_EQ(server.UdpQueries().size(), 2u);
}

// The answer's identifier, flag and question say that it is the answer; what
// is wrong further in is the answer's fault and ends the lookup.
TEST_F(ResolverExchangeTest, AnAnswerMalformedBehindItsQuestionIsTheAnswer) {
    const TBytes cut = Hex("0000 8580 0001 0001 0000 0000" + kQuestionWww + "C00C 0001 00");
    server.ScriptUdp({UdpStep::AfterStrays(1, StrayOfEveryKind, UdpStep::Answer(cut))});

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }),
              "Invalid Packet Size 3. (answer record 1, owner www.example.test.: its TYPE, CLASS, TTL and RDLENGTH "
              "run past the end of the reply)");
}

// The TCP retry gets what is left of WaitingTime, not a fresh wait for each
// step: the reply below trickles in over 1.2 s, every piece well within
// 1000 ms of the one before, and still comes too late.
TEST_F(ResolverExchangeTest, TcpRetryEndsWithinTheLookupsWaitingTime) {
    TcpStep trickle = TcpStep::Answer(Hex(kGoodReply));
    trickle.Pieces = {1, 1};  // then the rest of the message
    trickle.PauseMs = 600;
    server.ScriptUdp({UdpStep::Answer(Hex(kTruncatedReply))});
    server.ScriptTcp({trickle});
    resolver.WaitingTime = 1000;

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "Read Timeout");

    EXPECT_EQ(server.AwaitTcpQueries(1).size(), 1u);
    EXPECT_EQ(resolver.Results.Count(), 0);
}

using testing::TRecordingIOHandler;

TEST_F(ResolverExchangeTest, TcpRetryUsesTheResolversIOHandlerWhenSet) {
    TRecordingIOHandler handler;
    resolver.IOHandler = &handler;
    resolver.WaitingTime = 5000;
    server.ScriptUdp({UdpStep::Answer(Hex(kTruncatedReply))});
    server.ScriptTcp({TcpStep::Answer(Hex(kGoodReply))});

    resolver.Resolve("www.example.test");

    EXPECT_EQ(handler.Opens, 1);
    EXPECT_EQ(handler.Read, testing::Framed(resolver.RawReply));
    EXPECT_FALSE(handler.Connected());  // the exchange closes what it opened
    EXPECT_EQ(resolver.Results.Count(), 3);
}

// A server that rejects a message with two questions (one per selected type)
// as malformed.
TEST_F(ResolverExchangeTest, TwoQuestionsAnsweredWithFormatError) {
    resolver.QueryType = {qtMX, qtA};
    server.ScriptUdp({UdpStep::Answer(Hex("0000 8181 0002 0000 0000 0000"))});

    const std::string error = ErrorOf([&] { resolver.Resolve("www.example.test"); });

    EXPECT_EQ(error, "DNS Server Reports Query Format Error");
    ASSERT_EQ(server.UdpQueries().size(), 1u);
    const TBytes query = server.UdpQueries()[0];
    EXPECT_EQ(First12(query)[5], 2);  // QDCOUNT
    EXPECT_EQ(TBytes(query.begin() + 12, query.end()), Hex(kNameWww + "0001 0001" + kNameWww + "000F 0001"));
}

// Nothing listens on the port: the kernel's port-unreachable report surfaces
// as a socket error instead of a silent wait.
TEST_F(ResolverExchangeTest, UnreachablePortRaisesSocketError) {
    LookUpOldName();
    const TBytes rawBefore = resolver.RawReply;
    const std::vector<std::string> before = Describe(resolver.Results);
    resolver.Port = testing::UnusedUdpPort();

    try {
        resolver.Resolve("www.example.test");
        FAIL() << "no error raised";
    } catch (const EIdSocketError& error) {
        EXPECT_THAT(error.Message(), StartsWith("Socket Error # 111\r\n"));
        EXPECT_THAT(error.Message(), HasSubstr("Connection refused"));
    }
    EXPECT_EQ(resolver.RawReply, rawBefore);
    EXPECT_EQ(Describe(resolver.Results), before);
}

TEST_F(ResolverExchangeTest, HostThatCannotBeLookedUpRaisesSocketError) {
    if (!testing::HostLookupOfBadLabelStaysLocal())
        GTEST_SKIP() << "the hosts line of /etc/nsswitch.conf has sources other than files and dns; "
                        "a failing host lookup might leave the machine";
    LookUpOldName();
    const TBytes rawBefore = resolver.RawReply;
    const std::vector<std::string> before = Describe(resolver.Results);
    // Not an address, and no DNS query can carry a label of 64 bytes: the
    // lookup fails locally. The reserved TLD guards against any leak anyway.
    resolver.Host = std::string(64, 'q') + ".invalid";

    try {
        resolver.Resolve("www.example.test");
        FAIL() << "no error raised";
    } catch (const EIdSocketError& error) {
        EXPECT_THAT(error.Message(), StartsWith("Socket Error # "));
    }
    EXPECT_EQ(resolver.RawReply, rawBefore);
    EXPECT_EQ(Describe(resolver.Results), before);
    EXPECT_EQ(server.UdpQueries().size(), 1u);
}

TEST_F(ResolverExchangeTest, EachResolveSendsItsOwnQueryWithAFreshIdentifier) {
    server.ScriptUdp({UdpStep::Answer(Hex(kOldReply)), UdpStep::Answer(Hex(kGoodReply)),
                      UdpStep::Answer(Hex(kOldReply))});

    resolver.Resolve("old.example.test");
    resolver.Resolve("www.example.test");
    resolver.Resolve("old.example.test");

    const std::vector<TBytes> queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), 3u);
    const TBytes oldName = Hex(kNameOld);
    const TBytes wwwName = Hex(kNameWww);
    EXPECT_EQ(TBytes(queries[0].begin() + 12, queries[0].end() - 4), oldName);
    EXPECT_EQ(TBytes(queries[1].begin() + 12, queries[1].end() - 4), wwwName);
    EXPECT_EQ(TBytes(queries[2].begin() + 12, queries[2].end() - 4), oldName);
    EXPECT_EQ(resolver.PendingQuery, queries[2]);
    // Identifiers are drawn anew for every query; three equal draws in a row
    // would mean they are not (a chance of 1 in 65535 squared otherwise).
    std::set<std::pair<std::uint8_t, std::uint8_t>> ids;
    for (const TBytes& query : queries) ids.insert({query[0], query[1]});
    EXPECT_GT(ids.size(), 1u);
}

// Counts the identifier draws made while it lives. Its words count up from
// 0x1000, so no draw is ever redrawn as 65535 would be.
class TDrawCounter {
public:
    TDrawCounter() : previous_(ReplaceRandomWordSource(Draw)) { draws = 0; }
    ~TDrawCounter() { ReplaceRandomWordSource(previous_); }
    TDrawCounter(const TDrawCounter&) = delete;
    TDrawCounter& operator=(const TDrawCounter&) = delete;

    static inline int draws = 0;

private:
    static std::uint16_t Draw() { return static_cast<std::uint16_t>(0x1000 + draws++); }
    TRandomWordSource previous_;
};

// The query's identifier is the one random draw of a lookup: reading the
// reply's header, checking it and deciding on the TCP retry draw none.
TEST_F(ResolverExchangeTest, EachResolveDrawsOneIdentifier) {
    const struct {
        const char* Label;
        std::vector<UdpStep> Udp;
        std::vector<TcpStep> Tcp;
        std::int32_t Wait;
    } cases[] = {
        {"answer over UDP", {UdpStep::Answer(Hex(kGoodReply))}, {}, kReplyWait},
        {"truncated, then over TCP", {UdpStep::Answer(Hex(kTruncatedReply))}, {TcpStep::Answer(Hex(kGoodReply))},
         kReplyWait},
        {"name error", {UdpStep::Answer(Hex(kNameErrorReply))}, {}, kReplyWait},
        {"silence", {UdpStep::Silent()}, {}, kSilenceWait},
    };
    for (const auto& c : cases) {
        ScriptedServer dns;
        dns.ScriptUdp(c.Udp);
        dns.ScriptTcp(c.Tcp);
        resolver.Port = dns.Port();
        resolver.WaitingTime = c.Wait;
        TDrawCounter counter;

        ErrorOf([&] { resolver.Resolve("www.example.test"); });

        EXPECT_EQ(TDrawCounter::draws, 1) << c.Label;
        ASSERT_EQ(dns.AwaitUdpQueries(1).size(), 1u) << c.Label;
        EXPECT_EQ(dns.UdpQueries()[0][0] << 8 | dns.UdpQueries()[0][1], 0x1000) << c.Label;
    }
}

TEST_F(ResolverExchangeTest, WaitingTimeZeroReturnsWhenNothingIsWaiting) {
    LookUpOldName();
    const std::vector<std::string> before = Describe(resolver.Results);
    resolver.WaitingTime = 0;

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "");

    EXPECT_TRUE(resolver.RawReply.empty());
    EXPECT_EQ(Describe(resolver.Results), before);
}

// Sending again over UDP. Each case's lookup is followed by a probe lookup of
// one send, answered by the step after the case's own: the probe's answer
// shows that the server has read every datagram of the lookup before it, so
// the count of sends is certain without waiting for stragglers.
struct UdpTriesCase {
    const char* Name;
    std::vector<UdpStep> Udp;
    std::vector<TcpStep> Tcp;     // for a truncated UDP reply
    int Tries;
    std::int32_t Wait;
    bool Answered;                // RawReply holds kGoodReply, else nothing
    std::size_t Sends;            // the lookup's datagrams, all the same query
};

void PrintTo(const UdpTriesCase& c, std::ostream* out) { *out << c.Name; }

// Waits whose silent shares are sat out whole, and that still leave a try
// that must be answered a few hundred milliseconds.
constexpr std::int32_t kTwoTriesWait = 1000;
constexpr std::int32_t kThreeTriesWait = 1500;

const UdpTriesCase kUdpTriesCases[] = {
    {"FirstSendAnsweredIsTheOnlySend", {UdpStep::Answer(Hex(kGoodReply))}, {}, 3, kReplyWait, true, 1},
    {"SecondSendAnswered", {UdpStep::Silent(), UdpStep::Answer(Hex(kGoodReply))}, {}, 2, kTwoTriesWait, true, 2},
    {"ThirdSendAnswered", {UdpStep::Silent(), UdpStep::Silent(), UdpStep::Answer(Hex(kGoodReply))}, {}, 3,
     kThreeTriesWait, true, 3},
    // The answer that a second send would have had goes to the probe.
    {"OneTryMissesWhatTheSecondWouldGet", {UdpStep::Silent(), UdpStep::Answer(Hex(kOldReply))}, {}, 1, kSilenceWait,
     false, 1},
    {"ThreeSendsToASilentServerAndNoMore", {UdpStep::Silent(), UdpStep::Silent(), UdpStep::Silent()}, {}, 3,
     kSilenceWait, false, 3},
    // The reply to the first send leaves the server after the second send.
    {"LateReplyToTheFirstSendIsTaken", {UdpStep::AnswerAfterNextQuery(Hex(kGoodReply)), UdpStep::Silent()}, {}, 2,
     kTwoTriesWait, true, 2},
    // The third send's reply leaves the server 700 ms after it, beyond the
    // end of a 600 ms waiting time.
    {"ReplyAfterTheDeadlineIsNotWaitedFor",
     {UdpStep::Silent(), UdpStep::Silent(), UdpStep::AnswerAfter(700, Hex(kGoodReply))}, {}, 3, 600, false, 3},
    {"TruncatedReplyToASecondSendGoesOnOverTcp", {UdpStep::Silent(), UdpStep::Answer(Hex(kTruncatedReply))},
     {TcpStep::Answer(Hex(kGoodReply))}, 2, kTwoTriesWait, true, 2},
    // No time to share: one send, and silence.
    {"WaitingTimeZeroSendsOnce", {UdpStep::Silent()}, {}, 3, 0, false, 1},
    // Without a limit there is no share either: the one send waits for its reply.
    {"WaitingTimeWithoutLimitSendsOnce", {UdpStep::Answer(Hex(kGoodReply))}, {}, 3, -1, true, 1},
    {"WaitingTimeMinusTwoSendsOnce", {UdpStep::Answer(Hex(kGoodReply))}, {}, 3, -2, true, 1},
};

class ResolverUdpTriesTest : public ResolverExchangeTest, public ::testing::WithParamInterface<UdpTriesCase> {};

TEST_P(ResolverUdpTriesTest, SendsTheSameQueryWithinTheWaitingTime) {
    const UdpTriesCase& c = GetParam();
    std::vector<UdpStep> steps = c.Udp;
    steps.push_back(UdpStep::Answer(Hex(kOldReply)));  // the probe's
    server.ScriptUdp(steps);
    server.ScriptTcp(c.Tcp);
    resolver.UdpTries = c.Tries;
    resolver.WaitingTime = c.Wait;

    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "");
    const TBytes query = resolver.PendingQuery;
    EXPECT_EQ(resolver.RawReply, c.Answered ? WithIdOf(Hex(kGoodReply), query) : TBytes{});
    EXPECT_EQ(resolver.Results.Count(), c.Answered ? 3 : 0);

    resolver.UdpTries = 1;
    resolver.WaitingTime = kReplyWait;
    resolver.Resolve("old.example.test");
    ASSERT_EQ(resolver.Results.Count(), 1) << "the probe lookup got no answer";

    const std::vector<TBytes> queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), c.Sends + 1);
    for (std::size_t i = 0; i < c.Sends; ++i) EXPECT_EQ(queries[i], query) << "send " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Tries, ResolverUdpTriesTest, ::testing::ValuesIn(kUdpTriesCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An address literal is reached in its own family; IPVersion only picks the
// family for looking up a host name.
TEST(ResolverAddressFamily, LiteralsAreReachedInTheirOwnFamilyWhateverIPVersionSays) {
    std::unique_ptr<ScriptedServer> overIPv6;
    try {
        overIPv6 = std::make_unique<ScriptedServer>("::1");
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    ScriptedServer overIPv4;
    struct Case {
        const char* Label;
        ScriptedServer& Server;
        const char* Host;
        TIdIPVersion Version;
    } cases[] = {
        {"IPv6 literal, IPVersion Id_IPv4", *overIPv6, "::1", Id_IPv4},
        {"IPv6 literal, IPVersion Id_IPv6", *overIPv6, "::1", Id_IPv6},
        {"IPv4 literal, IPVersion Id_IPv6", overIPv4, "127.0.0.1", Id_IPv6},
    };
    for (Case& c : cases) {
        c.Server.ScriptUdp({UdpStep::Answer(Hex(kGoodReply))});
        TIdQuenvar resolver;
        resolver.Host = c.Host;
        resolver.Port = c.Server.Port();
        resolver.IPVersion = c.Version;
        resolver.WaitingTime = kReplyWait;
        resolver.QueryType = {qtA};
        EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "") << c.Label;
        EXPECT_EQ(resolver.Results.Count(), 3) << c.Label;
    }
}

}  // namespace
}  // namespace quenvar
