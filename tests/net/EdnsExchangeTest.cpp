// Lookups with EDNS against the scripted server on 127.0.0.1: the plain
// retry for servers from before EDNS, the receive limit that the advertised
// payload sets, the TCP retry, and the server cookie sent back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorOf.h"
#include "IdQuenvar.h"
#include "Random.h"
#include "ScriptedServer.h"
#include "WireReader.h"

namespace quenvar {
namespace {

using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;
using ::testing::HasSubstr;

// www.example.test A; the scripted server copies the query's identifier in.
const std::string kQuestionWww = "03 777777 07 6578616D706C65 04 74657374 00 0001 0001";
const std::string kAnswer = "C00C 0001 0001 00000E10 0004 C0000201";
const std::string kOptNoOptions = "00 0029 04D0 00 00 0000 0000";

std::string Reply(const std::string& flags, const std::string& counts, const std::string& records) {
    return "0000 " + flags + " 0001 " + counts + kQuestionWww + records;
}

const std::string kGoodReply = Reply("8580", "0001 0000 0000", kAnswer);
const std::string kGoodReplyWithOpt = Reply("8580", "0001 0000 0001", kAnswer + kOptNoOptions);

bool HasOpt(const TBytes& query) {
    TDNSHeader header;
    return header.ParseHeader(query) == 0 && header.ARCount == 1;
}

class EdnsExchangeTest : public ::testing::Test {
protected:
    EdnsExchangeTest() {
        resolver.Host = "127.0.0.1";
        resolver.Port = server.Port();
        resolver.WaitingTime = 5000;
        resolver.QueryType = {qtA};
        resolver.Edns.Enabled = true;
    }

    ScriptedServer server;
    TIdQuenvar resolver;
};

// A FORMERR or NOTIMP answer without an OPT record says that the server does
// not know EDNS: the query goes again once, plainly. Any other answer stands.
TEST_F(EdnsExchangeTest, AServerWithoutEdnsIsAskedOnceMorePlainly) {
    const struct {
        const char* Name;
        std::string First;
        std::vector<bool> QueriesWithOpt;  // the queries the server saw
        std::string Error;                 // empty: the answer of the second query is taken
    } cases[] = {
        {"FORMERR without OPT", Reply("8181", "0000 0000 0000", ""), {true, false}, ""},
        {"NOTIMP without OPT", Reply("8184", "0000 0000 0000", ""), {true, false}, ""},
        {"FORMERR with an OPT record: the server knows EDNS", Reply("8181", "0000 0000 0001", kOptNoOptions), {true},
         "DNS Server Reports Query Format Error"},
        {"REFUSED without OPT", Reply("8185", "0000 0000 0000", ""), {true}, "DNS Server Reports Query Refused Error"},
        {"SERVFAIL without OPT", Reply("8182", "0000 0000 0000", ""), {true}, "DNS Server Reports Query Server Error"},
    };
    for (const auto& c : cases) {
        ScriptedServer oneServer;
        oneServer.ScriptUdp({UdpStep::Answer(FromHex(c.First)), UdpStep::Answer(FromHex(kGoodReply))});
        resolver.Port = oneServer.Port();
        resolver.Results.Clear();

        const std::string error = testing::ErrorOf([&] { resolver.Resolve("www.example.test"); });

        EXPECT_EQ(error, c.Error) << c.Name;
        const std::vector<TBytes> queries = oneServer.UdpQueries();
        std::vector<bool> withOpt;
        for (const TBytes& query : queries) withOpt.push_back(HasOpt(query));
        EXPECT_EQ(withOpt, c.QueriesWithOpt) << c.Name;
        if (!c.Error.empty()) continue;
        EXPECT_EQ(resolver.Results.Count(), 1) << c.Name;
        EXPECT_FALSE(resolver.ReplyEdns) << c.Name;
        EXPECT_EQ(resolver.PendingQuery, queries.back()) << c.Name << ": the plain query is the one kept";
        EXPECT_NE(queries[0][0] << 8 | queries[0][1], queries[1][0] << 8 | queries[1][1])
            << c.Name << ": a fresh identifier (the chance of the same one is 1 in 65535)";
        // The plain query is exactly the one EDNS off would build.
        EXPECT_EQ(queries[1].size() + 11, queries[0].size()) << c.Name;
    }
}

TEST_F(EdnsExchangeTest, ThePlainRetryIsMadeOnlyOnce) {
    const TBytes formErr = FromHex(Reply("8181", "0000 0000 0000", ""));
    server.ScriptUdp({UdpStep::Answer(formErr), UdpStep::Answer(formErr), UdpStep::Answer(formErr)});

    EXPECT_EQ(testing::ErrorOf([&] { resolver.Resolve("www.example.test"); }), "DNS Server Reports Query Format Error");
    EXPECT_EQ(server.UdpQueries().size(), 2u);
}

TEST_F(EdnsExchangeTest, WithoutEdnsAFormatErrorIsNotAskedAgain) {
    resolver.Edns.Enabled = false;
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8181", "0000 0000 0000", ""))),
                      UdpStep::Answer(FromHex(kGoodReply))});

    EXPECT_EQ(testing::ErrorOf([&] { resolver.Resolve("www.example.test"); }), "DNS Server Reports Query Format Error");
    EXPECT_EQ(server.UdpQueries().size(), 1u);
}

// The receive buffer is the payload the query advertised (at least 512
// bytes): a longer datagram is refused, never taken cut.
TEST_F(EdnsExchangeTest, AReplyLongerThanTheAdvertisedPayloadIsRefused) {
    // An answer whose one record carries n data bytes: 45 + n bytes in all.
    auto replyOfSize = [](std::size_t size) {
        TBytes reply = FromHex(Reply("8580", "0001 0000 0000", "C00C 00FE 0001 00000E10"));
        const std::size_t dataLength = size - reply.size() - 2;
        reply.push_back(static_cast<std::uint8_t>(dataLength >> 8));
        reply.push_back(static_cast<std::uint8_t>(dataLength & 0xFF));
        reply.resize(size, 0x5A);
        return reply;
    };
    const struct {
        const char* Name;
        std::uint16_t Payload;
        std::size_t ReplySize;
        std::string Error;
    } cases[] = {
        {"exactly the payload", 1232, 1232, ""},
        {"a byte more", 1232, 1233, "Reply of 1233 bytes over UDP, larger than the 1232 bytes the query advertised"},
        {"a payload below 512 still takes 512", 100, 512, ""},
        {"and no more", 100, 513, "Reply of 513 bytes over UDP, larger than the 512 bytes the query advertised"},
        {"the largest payload", 65535, 4000, ""},
    };
    for (const auto& c : cases) {
        ScriptedServer oneServer;
        const TBytes reply = replyOfSize(c.ReplySize);
        oneServer.ScriptUdp({UdpStep::Answer(reply)});
        resolver.Port = oneServer.Port();
        resolver.Edns.UdpPayloadSize = c.Payload;
        resolver.RawReply.clear();

        EXPECT_EQ(testing::ErrorOf([&] { resolver.Resolve("www.example.test"); }), c.Error) << c.Name;
        EXPECT_EQ(resolver.RawReply.size(), c.Error.empty() ? c.ReplySize : 0u) << c.Name;
    }
}

TEST_F(EdnsExchangeTest, ATruncatedAnswerIsAskedAgainOverTcpWithTheSameOpt) {
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8380", "0000 0000 0001", kOptNoOptions)))});
    server.ScriptTcp({TcpStep::Answer(FromHex(kGoodReplyWithOpt))});

    resolver.Resolve("www.example.test");

    ASSERT_EQ(server.TcpQueries().size(), 1u);
    EXPECT_EQ(server.TcpQueries()[0], server.UdpQueries().at(0));
    EXPECT_TRUE(HasOpt(server.TcpQueries()[0]));
    EXPECT_EQ(resolver.Results.Count(), 2);
    EXPECT_TRUE(resolver.ReplyEdns);
}

// RFC 7873: the server cookie that came back with our client cookie goes to
// that server with the next query.
TEST_F(EdnsExchangeTest, TheServerCookieGoesBackToTheServerOnTheNextQuery) {
    resolver.Edns.Cookie = true;
    resolver.Cookies.Client = TClientCookie{1, 2, 3, 4, 5, 6, 7, 8};
    const std::string cookieOption = "000A 0018 0102030405060708 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    const std::string withCookie =
        Reply("8580", "0001 0000 0001", kAnswer + "00 0029 04D0 00 00 0000 001C" + cookieOption);
    server.ScriptUdp({UdpStep::Answer(FromHex(withCookie)), UdpStep::Answer(FromHex(kGoodReplyWithOpt))});

    resolver.Resolve("www.example.test");
    resolver.Resolve("www.example.test");

    const std::vector<TBytes> queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_THAT(ToHex(queries[0]), ::testing::EndsWith("000a00080102030405060708"));
    EXPECT_THAT(ToHex(queries[1]), ::testing::EndsWith(ToHex(FromHex(cookieOption))));
}

// BADCOOKIE (RCODE 23: 7 in the header, 1 in the OPT record) with a server
// cookie beside our client cookie asks for that cookie: the query goes once
// more with it, in the same waiting time (RFC 7873, 5.3). Any other BADCOOKIE
// answer is the answer, and so is the second one.
TEST_F(EdnsExchangeTest, BadCookieIsAskedOnceMoreWithTheServerCookieThatCame) {
    const std::string client = "0102030405060708";
    const std::string server16 = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    // A BADCOOKIE answer carrying the COOKIE option's data given.
    const auto badCookie = [](const std::string& cookieData) {
        const std::size_t length = FromHex(cookieData).size();
        const auto word = [](std::size_t n) {
            return ToHex(TBytes{static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xFF)});
        };
        return FromHex(Reply("8587", "0000 0000 0001",
                             "00 0029 04D0 01 00 0000" + word(length + 4) + "000A" + word(length) + cookieData));
    };
    const UdpStep answer = UdpStep::Answer(FromHex(kGoodReplyWithOpt));
    const struct {
        const char* Name;
        std::vector<UdpStep> Steps;
        std::size_t Queries;
        bool Retried;
        std::string Error;  // empty: the answer is taken
    } cases[] = {
        {"BADCOOKIE with a fresh server cookie, then the answer", {UdpStep::Answer(badCookie(client + server16)), answer},
         2, true, ""},
        {"a server cookie of 8 bytes, the least", {UdpStep::Answer(badCookie(client + "B0B1B2B3B4B5B6B7")), answer}, 2,
         true, ""},
        {"BADCOOKIE twice: the second is the answer",
         {UdpStep::Answer(badCookie(client + server16)), UdpStep::Answer(badCookie(client + server16)), answer}, 2, true,
         "DNS Server Reports BADCOOKIE (23)"},
        {"our client cookie alone: nothing to send back", {UdpStep::Answer(badCookie(client)), answer}, 1, false,
         "DNS Server Reports BADCOOKIE (23)"},
        {"another client's cookie", {UdpStep::Answer(badCookie("1112131415161718" + server16)), answer}, 1, false,
         "DNS Server Reports BADCOOKIE (23)"},
        {"a server cookie of 5 bytes is malformed", {UdpStep::Answer(badCookie(client + "B0B1B2B3B4")), answer}, 1,
         false, "COOKIE"},
        {"a server cookie of 33 bytes is malformed",
         {UdpStep::Answer(badCookie(client + server16 + server16 + "B0")), answer}, 1, false, "COOKIE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedServer oneServer;
        oneServer.ScriptUdp(c.Steps);
        TIdQuenvar asking;
        asking.Host = "127.0.0.1";
        asking.Port = oneServer.Port();
        asking.QueryType = {qtA};
        asking.Edns.Enabled = true;
        asking.Edns.Cookie = true;
        asking.Cookies.Client = TClientCookie{1, 2, 3, 4, 5, 6, 7, 8};

        const std::string error = testing::ErrorOf([&] { asking.Resolve("www.example.test"); });

        if (c.Error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(asking.Results.Count(), 2);  // the answer and the OPT record
        } else {
            EXPECT_THAT(error, HasSubstr(c.Error));
        }
        EXPECT_EQ(asking.RetriedAfterBadCookie, c.Retried);
        const std::vector<TBytes> queries = oneServer.UdpQueries();
        ASSERT_EQ(queries.size(), c.Queries);
        EXPECT_THAT(ToHex(queries[0]), ::testing::EndsWith("000a00080102030405060708"));
        if (c.Queries == 2) {
            // The second query: a new ID, the cookie with the server's part that came.
            EXPECT_NE(TWireReader(queries[1]).Word(0), TWireReader(queries[0]).Word(0));
            // The first reply's server cookie begins behind its header (12),
            // question (22), OPT record (11), option header (4) and client cookie (8).
            const TBytes& first = c.Steps[0].Reply;
            const std::string serverCookie = ToHex(TBytes(first.begin() + 57, first.end()));
            EXPECT_THAT(ToHex(queries[1]), ::testing::EndsWith("0102030405060708" + serverCookie));
        }
    }
}

// Over TCP the retry goes on the run's connection as every query does (here
// a new one, since the scripted server closes each after its answer).
TEST_F(EdnsExchangeTest, BadCookieOverTcpIsAskedOnceMoreToo) {
    resolver.Transport = TTransport::TCP;
    resolver.Edns.Cookie = true;
    resolver.Cookies.Client = TClientCookie{1, 2, 3, 4, 5, 6, 7, 8};
    const std::string badCookie = Reply("8587", "0000 0000 0001",
                                        "00 0029 04D0 01 00 0000 001C 000A 0018 0102030405060708"
                                        "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    server.ScriptTcp({TcpStep::Answer(FromHex(badCookie)), TcpStep::Answer(FromHex(kGoodReplyWithOpt))});

    resolver.Resolve("www.example.test");

    EXPECT_TRUE(resolver.RetriedAfterBadCookie);
    const std::vector<TBytes> queries = server.TcpQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_THAT(ToHex(queries[1]), ::testing::EndsWith("0102030405060708a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
    EXPECT_EQ(resolver.Results.Count(), 2);
}

// Lookups sent together: the one answered BADCOOKIE is asked once more after
// the others have their answers; the others are not asked again.
TEST_F(EdnsExchangeTest, ALookupSentTogetherIsAskedOnceMoreAfterBadCookie) {
    const std::string badCookie = Reply("8587", "0000 0000 0001",
                                        "00 0029 04D0 01 00 0000 001C 000A 0018 0102030405060708"
                                        "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    // The scripted server answers the first query of a connection and closes
    // it: the second lookup's query goes again on a new one, then the retry.
    server.ScriptTcp({TcpStep::Answer(FromHex(badCookie)), TcpStep::Answer(FromHex(kGoodReplyWithOpt)),
                      TcpStep::Answer(FromHex(kGoodReplyWithOpt))});
    TIdQuenvar first;
    TIdQuenvar second;
    for (TIdQuenvar* one : {&first, &second}) {
        one->Host = "127.0.0.1";
        one->Port = server.Port();
        one->Transport = TTransport::TCP;
        one->QueryType = {qtA};
        one->Edns.Enabled = true;
        one->Edns.Cookie = true;
        one->Cookies.Client = TClientCookie{1, 2, 3, 4, 5, 6, 7, 8};
    }
    second.Connections = first.Connections = std::make_shared<TConnectionPool>();

    const auto errors = TIdQuenvar::ResolveTogether({&first, &second}, "www.example.test");

    ASSERT_EQ(errors.size(), 2u);
    EXPECT_FALSE(errors[0]) << testing::ErrorOf([&] { std::rethrow_exception(errors[0]); });
    EXPECT_FALSE(errors[1]) << testing::ErrorOf([&] { std::rethrow_exception(errors[1]); });
    EXPECT_TRUE(first.RetriedAfterBadCookie);
    EXPECT_FALSE(second.RetriedAfterBadCookie);
    EXPECT_EQ(first.Results.Count(), 2);
    EXPECT_EQ(second.Results.Count(), 2);
    const std::vector<TBytes> queries = server.TcpQueries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_THAT(ToHex(queries[2]), ::testing::EndsWith("0102030405060708a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
}

// Counts the identifier draws made while it lives.
class TIdentifierDraws {
public:
    TIdentifierDraws() : previous_(ReplaceRandomWordSource(Draw)) { count = 0; }
    ~TIdentifierDraws() { ReplaceRandomWordSource(previous_); }
    TIdentifierDraws(const TIdentifierDraws&) = delete;
    TIdentifierDraws& operator=(const TIdentifierDraws&) = delete;

    static inline int count = 0;

private:
    static std::uint16_t Draw() { return static_cast<std::uint16_t>(0x2000 + count++); }
    TRandomWordSource previous_;
};

// Reading the OPT record and drawing the client cookie draw no identifier:
// a lookup draws one, and the plain retry one more for its own query.
TEST_F(EdnsExchangeTest, ALookupDrawsOneIdentifierAndThePlainRetryOneMore) {
    resolver.Edns.Cookie = true;
    const struct {
        const char* Name;
        std::vector<UdpStep> Steps;
        int Draws;
    } cases[] = {
        {"an answer with an OPT record", {UdpStep::Answer(FromHex(kGoodReplyWithOpt))}, 1},
        {"FORMERR, then the plain answer",
         {UdpStep::Answer(FromHex(Reply("8181", "0000 0000 0000", ""))), UdpStep::Answer(FromHex(kGoodReply))}, 2},
    };
    for (const auto& c : cases) {
        ScriptedServer oneServer;
        oneServer.ScriptUdp(c.Steps);
        resolver.Port = oneServer.Port();
        const TIdentifierDraws draws;
        resolver.Resolve("www.example.test");
        EXPECT_EQ(TIdentifierDraws::count, c.Draws) << c.Name;
    }
}

}  // namespace
}  // namespace quenvar
