// The resolver's TSIG against the scripted server on 127.0.0.1, which signs
// its replies over the query's MAC as each case tells it: with a clock that
// is off, with no TSIG at all, and across the plain retry after a server
// refused EDNS.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ErrorOf.h"
#include "IdQuenvar.h"
#include "ScriptedServer.h"
#include "Tsig.h"
#include "WireReader.h"
#include "WireWriter.h"

namespace quenvar {
namespace {

using testing::ErrorOf;
using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;
using ::testing::HasSubstr;

constexpr const char* KeyText = "hmac-sha256:scripted.key:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
// hmac-sha256's TSIG data behind the key name: the algorithm's name (13
// bytes), time and fudge (8), MAC size and MAC (34), ID, error, other length (6).
constexpr std::size_t TsigRecordSize = 14 + 10 + 13 + 8 + 34 + 6;

TTsigKey Key() { return TsigKeyFromText(KeyText); }

TBytes QueryMac(const TBytes& query) { return TBytes(query.end() - 38, query.end() - 6); }

std::uint64_t QueryTime(const TBytes& query) {
    const TWireReader wire(query);
    const auto at = static_cast<std::int64_t>(query.size() - 48);
    return static_cast<std::uint64_t>(wire.Word(at)) << 32 | wire.DWord(at + 2);
}

TBytes Unsigned(const TBytes& query) {
    TBytes plain(query.begin(), query.end() - static_cast<std::ptrdiff_t>(TsigRecordSize));
    PutWord(plain, 10, static_cast<std::uint16_t>(TWireReader(plain).Word(10) - 1));
    return plain;
}

// The answer to a query of www.example.test: the question back with RCODE
// rcode and one A record, signed at the query's time plus skew.
TBytes Answer(const TBytes& query, std::int64_t skew, std::uint8_t rcode, bool sign) {
    TBytes reply = Unsigned(query);
    reply[2] |= 0x80;
    reply[3] = static_cast<std::uint8_t>((reply[3] & 0xF0) | rcode);
    PutWord(reply, 10, 0);  // no OPT back: the reply of a server without EDNS
    // The question only: the queries here carry no more than one question and the OPT.
    const std::size_t question = 12 + 18 + 4;  // www.example.test
    reply.resize(question);
    if (rcode == 0) {
        PutWord(reply, 6, 1);
        for (const std::uint8_t b : {0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x0E, 0x10, 0x00, 0x04, 0xC0,
                                     0x00, 0x02, 0x01})
            reply.push_back(b);
    }
    if (sign) TsigSign(reply, Key(), QueryTime(query) + static_cast<std::uint64_t>(skew), QueryMac(query));
    return reply;
}

UdpStep SignedAnswer(std::int64_t skew, std::uint8_t rcode = 0, bool sign = true) {
    return UdpStep::MadeFrom([=](const TBytes& query) { return Answer(query, skew, rcode, sign); });
}

TcpStep SignedTcpAnswer(bool sign) {
    TcpStep step;
    step.CopyId = false;
    step.Make = [=](const TBytes& query) { return testing::Framed(Answer(query, 0, 0, sign)); };
    return step;
}

// A transfer of example.test in messages: the first signed over the query's
// MAC, the others sent unsigned.
const std::string kSoa = "C00C 0006 0001 00000E10 0026 026E73C00C 0A686F73746D6173746572C00C"
                         "00000001 00000E10 00000384 00093A80 0000012C";
const std::string kHost = "03777777C00C 0001 0001 00000E10 0004 C0000201";

TcpStep TransferWithUnsignedEnd(bool closeInFirst) {
    TcpStep step;
    step.CopyId = false;
    step.Make = [=](const TBytes& query) {
        const TBytes question(query.begin() + 12, query.begin() + 12 + 14 + 4);
        const auto message = [&](int answers, const std::string& records) {
            TBytes bytes = FromHex("0000 8400 0001 0000 0000 0000");
            PutWord(bytes, 0, TWireReader(query).Word(0));
            PutWord(bytes, 6, static_cast<std::uint16_t>(answers));
            bytes.insert(bytes.end(), question.begin(), question.end());
            const TBytes data = FromHex(records);
            bytes.insert(bytes.end(), data.begin(), data.end());
            return bytes;
        };
        TBytes first = closeInFirst ? message(3, kSoa + kHost + kSoa) : message(2, kSoa + kHost);
        TsigSign(first, Key(), QueryTime(query), QueryMac(query));
        TBytes stream = testing::Framed(first);
        if (!closeInFirst) {
            const TBytes last = testing::Framed(message(1, kSoa));
            stream.insert(stream.end(), last.begin(), last.end());
        }
        return stream;
    };
    return step;
}

class TsigExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        resolver.Host = "127.0.0.1";
        resolver.Port = server.Port();
        resolver.WaitingTime = 5000;
        resolver.QueryType = {qtA};
        resolver.Tsig = Key();
    }

    ScriptedServer server;
    TIdQuenvar resolver;
};

TEST_F(TsigExchangeTest, AReplySignedWithinTheFudgeIsTaken) {
    server.ScriptUdp({SignedAnswer(-299)});
    resolver.Resolve("www.example.test");
    ASSERT_EQ(resolver.Results.Count(), 2);  // the A record and the TSIG
    EXPECT_EQ(resolver.Results.Items(0).Name, "www.example.test");
    EXPECT_EQ(resolver.Results.Items(1).TypeCode, tsig::RecordType);
}

TEST_F(TsigExchangeTest, AReplySignedWithASkewedClockIsATimeError) {
    server.ScriptUdp({SignedAnswer(-1000)});
    try {
        resolver.Resolve("www.example.test");
        FAIL() << "a reply signed 1000 s ago was taken";
    } catch (const EIdTsigError& error) {
        EXPECT_THAT(error.Message(), HasSubstr("signed 1000 s away from this clock"));
        EXPECT_THAT(error.Message(), HasSubstr("(BADTIME)"));
    }
}

TEST_F(TsigExchangeTest, AnUnsignedReplyIsNoAnswer) {
    server.ScriptUdp({SignedAnswer(0, 0, false)});
    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }), "TSIG check failed: the reply is not signed");
    server.ScriptUdp({SignedAnswer(0, 5, false)});
    EXPECT_EQ(ErrorOf([&] { resolver.Resolve("www.example.test"); }),
              "TSIG check failed: the reply is not signed (the server answered: DNS Server Reports Query Refused Error)");
}

TEST_F(TsigExchangeTest, ThePlainRetryAfterARefusalOfEdnsIsSignedToo) {
    resolver.Edns.Enabled = true;
    // FORMERR without an OPT record, and then the signed answer.
    server.ScriptUdp({SignedAnswer(0, 1, false), SignedAnswer(0)});
    resolver.Resolve("www.example.test");
    const auto queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), 2u);
    for (const TBytes& query : queries) {
        // Each query signs again to its own bytes: the TSIG is last and covers the rest.
        TBytes again = Unsigned(query);
        TsigSign(again, Key(), QueryTime(query));
        EXPECT_EQ(ToHex(again), ToHex(query));
    }
    EXPECT_EQ(TWireReader(queries[0]).Word(10), 2);  // the OPT record and the TSIG
    EXPECT_EQ(TWireReader(queries[1]).Word(10), 1);  // the TSIG alone
    EXPECT_EQ(resolver.Results.Items(0).Name, "www.example.test");
}

// BADCOOKIE with a server cookie: the query asked again carries that cookie
// and a signature of its own (a new MAC over the new bytes), and the answer
// to it must verify.
TEST_F(TsigExchangeTest, TheQueryAskedAgainAfterBadCookieIsSignedAfresh) {
    resolver.Edns.Enabled = true;
    resolver.Edns.Cookie = true;
    resolver.Cookies.Client = TClientCookie{1, 2, 3, 4, 5, 6, 7, 8};
    const std::string serverCookie = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    const TBytes badCookie = FromHex("0000 8587 0001 0000 0000 0001 03777777 076578616D706C65 0474657374 00 0001 0001"
                                     "00 0029 04D0 01 00 0000 001C 000A 0018 0102030405060708" + serverCookie);
    server.ScriptUdp({UdpStep::Answer(badCookie), SignedAnswer(0)});

    resolver.Resolve("www.example.test");

    EXPECT_TRUE(resolver.RetriedAfterBadCookie);
    EXPECT_EQ(resolver.Results.Items(0).Name, "www.example.test");
    const auto queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), 2u);
    for (const TBytes& query : queries) {
        TBytes again = Unsigned(query);
        TsigSign(again, Key(), QueryTime(query));
        EXPECT_EQ(ToHex(again), ToHex(query));
    }
    EXPECT_NE(ToHex(QueryMac(queries[0])), ToHex(QueryMac(queries[1])));
    EXPECT_THAT(ToHex(Unsigned(queries[1])), ::testing::EndsWith(ToHex(FromHex("0102030405060708" + serverCookie))));
}

TEST_F(TsigExchangeTest, TheTcpReplyAfterATruncatedOneIsChecked) {
    // The truncated datagram is no answer and goes unchecked; the TCP one must verify.
    for (const bool sign : {true, false}) {
        server.ScriptUdp({UdpStep::Answer(FromHex("0000 8380 0001 0000 0000 0000"
                                                  "03777777076578616D706C6504746573740000010001"))});
        server.ScriptTcp({SignedTcpAnswer(sign)});
        const std::string error = ErrorOf([&] { resolver.Resolve("www.example.test"); });
        EXPECT_EQ(error, sign ? "" : "TSIG check failed: the reply is not signed");
        EXPECT_EQ(resolver.ReplyTransport, TTransport::TCP);
    }
}

TEST_F(TsigExchangeTest, ATransferWhoseClosingMessageIsUnsignedIsNoZone) {
    const struct {
        const char* Name;
        bool CloseInFirst;
        const char* Error;
        int MessagesHandedOver;
    } cases[] = {
        {"one signed message", true, "", 1},
        {"closing message unsigned", false, "TSIG check failed: the last 1 messages of the transfer are not signed", 1},
    };
    for (const auto& c : cases) {
        server.ScriptTcp({TransferWithUnsignedEnd(c.CloseInFirst)});
        int handedOver = 0;
        resolver.OnTransferMessage = [&](const TTransferProgress&) { ++handedOver; };
        resolver.QueryType = {qtAXFR};
        EXPECT_EQ(ErrorOf([&] { resolver.Resolve("example.test"); }), c.Error) << c.Name;
        EXPECT_EQ(handedOver, c.MessagesHandedOver) << c.Name;
    }
}

}  // namespace
}  // namespace quenvar
