// Lookups over TLS and HTTPS against scripted servers on 127.0.0.1: what goes
// out, that one connection serves several lookups, and every fault a server
// can commit, each ending with clear words within the waiting time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <typeinfo>
#include <string>
#include <thread>
#include <vector>

#include "Base64.h"
#include "ChildProcess.h"
#include "CliBinary.h"
#include "DohMessage.h"
#include "ErrorOf.h"
#include "Http2Client.h"
#include "IdQuenvar.h"
#include "LanZone.h"
#include "ReplyBuilders.h"
#include "ScriptedServer.h"
#include "ScriptedTlsServer.h"
#include "TempFile.h"
#include "TestCertificates.h"

namespace quenvar {
namespace {

using testing::RunCli;
using testing::ErrorOf;
using testing::Framed;
using testing::HttpStep;
using testing::HttpStreamHabits;
using testing::ScriptedServer;
using testing::ScriptedTlsServer;
using testing::TcpStep;
using testing::TestCertificates;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A reply to an A query for www.example.test with ID 0 (which DNS over HTTPS
// asks with; the scripted DNS server puts the query's ID in its place).
const std::string kQuestionWww = "03 777777 07 6578616D706C65 04 74657374 00 0001 0001";
const TBytes kGoodReply = FromHex("0000 8580 0001 0002 0000 0000" + kQuestionWww +
                                  "C00C 0001 0001 00000E10 0004 C0000201"    // 192.0.2.1
                                  "C00C 0001 0001 00000E10 0004 C0000202");  // 192.0.2.2
// The same reply with ID 1234, which no query over HTTPS carries.
const TBytes kReplyWithOtherId = [] {
    // Globals of one source file are initialised from top to bottom, so kGoodReply has to stay
    // above this lambda; moved below it, the copy would be taken from a vector not yet built and
    // the two writes would fall outside it.
    TBytes reply = kGoodReply;
    reply[0] = 0x12;
    reply[1] = 0x34;
    return reply;
}();

// Replies to the AAAA and MX queries for the same name, and a name error for MX.
const std::string kWww = "03 777777 07 6578616D706C65 04 74657374 00";
// Type 001C is 28 and the data length 0010 is 16 bytes, one IPv6 address. The tests tell this
// reply from the others by that type code.
const TBytes kAaaaReply = FromHex("0000 8580 0001 0001 0000 0000" + kWww + "001C 0001" +
                                  "C00C 001C 0001 00000E10 0010 20010DB8000000000000000000000001");
const TBytes kMxReply =
    FromHex("0000 8580 0001 0001 0000 0000" + kWww + "000F 0001" + "C00C 000F 0001 00000E10 0004 000A C00C");
// The last digit of 8583 is RCODE 3, a name that does not exist, and the answer count is 0. The
// lookup turns it into an error that holds "Name Error".
const TBytes kMxNameError = FromHex("0000 8583 0001 0000 0000 0000" + kWww + "000F 0001");

// Records of other types are passed over without complaint, so a size taken from this list counts
// A records and not everything in the reply. The order is that of the reply, which ElementsAre
// relies on.
std::vector<std::string> Addresses(const TQueryResult& results) {
    std::vector<std::string> addresses;
    for (const auto& record : results)
        if (const auto* a = dynamic_cast<const TARecord*>(record.get())) addresses.push_back(a->IPAddress);
    return addresses;
}

// Fixture for the whole suite: one set of test certificates is made before the first test and
// shared through a static pointer, while resolvers and servers are built anew by each test from
// the helpers below. Tests declare the backend before the TLS server that relays to it, so the
// backend is destroyed last.
class EncryptedExchangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without certtool the pointer stays null, which is the sign SetUp looks for. Making the
        // set once per suite also means that a test must not change the files in it, since later
        // tests use the same ones.
        if (TestCertificates::Available()) certificates_ = std::make_unique<TestCertificates>();
    }
    static void TearDownTestSuite() { certificates_.reset(); }

    void SetUp() override {
        // A skip in SetUp keeps the test's body from running, and so keeps Certificates() from
        // dereferencing a null pointer.
        if (!certificates_) GTEST_SKIP() << "certtool is not installed; install gnutls-bin";
    }

    // May be called only once SetUp has passed, because nothing here checks the pointer.
    static const TestCertificates& Certificates() { return *certificates_; }

    // A resolver asking www.example.test A of 127.0.0.1:port, trusting the test CA.
    static std::unique_ptr<TIdQuenvar> Resolver(TTransport transport, int port) {
        // The resolver gets no connection pool here; a test that wants lookups to share
        // connections sets Connections itself. Everything set below may be changed again before
        // Resolve, as the fault table does with the CA file, the pins and the waiting time.
        auto resolver = std::make_unique<TIdQuenvar>();
        resolver->Host = "127.0.0.1";
        resolver->Port = port;
        resolver->Transport = transport;
        resolver->Tls.CAFile = Certificates().CA();
        // Milliseconds. Long enough for a handshake on the local machine, and short enough that a
        // reply that never comes fails the test soon.
        resolver->WaitingTime = 2000;
        resolver->QueryType = {qtA};
        return resolver;
    }

    // Resolvers for www.example.test A, MX and AAAA, to be looked up together.
    struct TLookupsTogether {
        // Resolvers owns the objects and All borrows them in the same order, so index 0 is A, 1 is
        // MX and 2 is AAAA in both. The borrowed pointers survive moving the struct, because the
        // resolvers live on the heap and only their owners move, but they must not be used after
        // Resolvers is gone.
        std::vector<std::unique_ptr<TIdQuenvar>> Resolvers;
        std::vector<TIdQuenvar*> All;
    };
    static TLookupsTogether AMxAndAaaa(TTransport transport, int port) {
        TLookupsTogether lookups;
        for (const TQueryRecordTypes type : {qtA, qtMX, qtAAAA}) {
            lookups.Resolvers.push_back(Resolver(transport, port));
            // Replaces the A query that Resolver() sets for each one; all else, the port above
            // all, stays alike, which is what lets the three go over one connection.
            lookups.Resolvers.back()->QueryType = {type};
            lookups.All.push_back(lookups.Resolvers.back().get());
        }
        return lookups;
    }

    // The TLS server does no DNS of its own here: it decrypts and relays to the backend's TCP
    // port, so the replies are scripted on the backend and the queries are read back from there,
    // while the number of TLS connections is asked of the server returned.
    static std::unique_ptr<ScriptedTlsServer> TlsInFrontOf(const ScriptedServer& backend, bool closeAfterEachReply = false) {
        return ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(), backend.Port(),
                                             closeAfterEachReply);
    }

    // Unlike DNS over TLS, no backend stands behind this server: it answers requests from the
    // steps given, and Requests() on it, not TcpQueries() on a backend, shows what was asked.
    static std::unique_ptr<ScriptedTlsServer> Https(std::vector<HttpStep> steps) {
        return ScriptedTlsServer::Https(Certificates().Server(), Certificates().ServerKey(), std::move(steps));
    }

private:
    // Inline, so that the static member needs no definition outside the class.
    static inline std::unique_ptr<TestCertificates> certificates_;
};

TEST_F(EncryptedExchangeTest, TlsCarriesTheFramedQueryAndItsReply) {
    ScriptedServer backend;
    backend.ScriptTcp({TcpStep::Answer(kGoodReply)});
    const auto server = TlsInFrontOf(backend);
    const auto resolver = Resolver(TTransport::TLS, server->Port());

    EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "");

    EXPECT_THAT(Addresses(resolver->Results), ElementsAre("192.0.2.1", "192.0.2.2"));
    // The backend records the query without its two length bytes, so it must equal PendingQuery
    // byte for byte. This also shows that the TLS path alters nothing between the resolver and the
    // wire, the ID included.
    EXPECT_THAT(backend.TcpQueries(), ElementsAre(resolver->PendingQuery));
    EXPECT_EQ(resolver->ReplyTransport, TTransport::TLS);
}

TEST_F(EncryptedExchangeTest, ResolversThatShareConnectionsShareOneTlsConnection) {
    ScriptedServer backend;
    // One step for each query: three lookups use up three answers, whether they come over one
    // connection or several.
    backend.ScriptTcp({TcpStep::Answer(kGoodReply), TcpStep::Answer(kGoodReply), TcpStep::Answer(kGoodReply)});
    const auto server = TlsInFrontOf(backend);
    const auto connections = std::make_shared<TConnectionPool>();

    for (int i = 0; i < 3; ++i) {
        const auto resolver = Resolver(TTransport::TLS, server->Port());
        // Each resolver is destroyed at the end of its pass, so an open connection can reach the
        // next lookup only through the pool, which the test holds outside the loop.
        resolver->Connections = connections;
        EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "") << "lookup " << i;
        EXPECT_EQ(Addresses(resolver->Results).size(), 2u);
    }
    EXPECT_EQ(server->Connections(), 1);
    // Read together with the count above: one connection alone could also mean that lookups were
    // answered without asking, but three queries on the backend rule that out.
    EXPECT_EQ(backend.TcpQueries().size(), 3u);
}

// kGoodReply with an OPT record that carries the EDNS TCP keepalive option
// (RFC 7828) with the given timeout, in units of 100 ms.
TBytes WithKeepalive(const std::string& timeoutHex) {
    TBytes reply = kGoodReply;
    // Offset 11 is the low byte of the header's last count. kGoodReply has 0 there, so setting it
    // to 1 announces exactly the OPT record appended below.
    reply[11] = 1;  // ARCOUNT
    // An OPT record: root name 00, type 0029 (41), UDP size 1000 (4096), a zero TTL field, then
    // 0006 bytes of data holding option 000B (11) of length 0002. Both lengths are fixed, so
    // timeoutHex must be exactly four hex digits; "00C8" is 200 units of 100 ms, 20 seconds.
    const TBytes opt = FromHex("00 0029 1000 00000000 0006 000B 0002" + timeoutHex);
    reply.insert(reply.end(), opt.begin(), opt.end());
    return reply;
}

TEST_F(EncryptedExchangeTest, AKeepaliveOfZeroEndsTheConnectionAfterItsReply) {
    struct Case {
        const char* Name;
        std::string Timeout;
        int Connections;  // for three lookups
    };
    // With timeout 0 each reply tells the client to put nothing more on its connection, so three
    // lookups need three connections. With 200 units the connection is still good for the next
    // lookup, and one serves all three.
    for (const Case& keepalive : {Case{"timeout 0: nothing more on it", "0000", 3},
                                  Case{"timeout 20 s: kept", "00C8", 1}}) {
        ScriptedServer backend;
        backend.ScriptTcp(std::vector<TcpStep>(3, TcpStep::Answer(WithKeepalive(keepalive.Timeout))));
        const auto server = TlsInFrontOf(backend);
        const auto connections = std::make_shared<TConnectionPool>();
        for (int i = 0; i < 3; ++i) {
            const auto resolver = Resolver(TTransport::TLS, server->Port());
            // The pool is shared in both cases, so the different connection counts can come only
            // from the timeout in the reply.
            resolver->Connections = connections;
            EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "") << keepalive.Name;
            EXPECT_EQ(Addresses(resolver->Results).size(), 2u) << keepalive.Name;
        }
        EXPECT_EQ(server->Connections(), keepalive.Connections) << keepalive.Name;
        EXPECT_EQ(backend.TcpQueries().size(), 3u) << keepalive.Name;
    }
}

TEST_F(EncryptedExchangeTest, AConnectionThatTheServerClosedIsOpenedAgainForTheNextLookup) {
    ScriptedServer backend;
    backend.ScriptTcp({TcpStep::Answer(kGoodReply), TcpStep::Answer(kGoodReply)});
    // The close comes from the server after its reply has gone out, so the first lookup succeeds
    // and the pool may be left with a connection that is dead at the other end. The second lookup
    // must cope with that unseen.
    const auto server = TlsInFrontOf(backend, /*closeAfterEachReply=*/true);
    const auto connections = std::make_shared<TConnectionPool>();

    for (int i = 0; i < 2; ++i) {
        const auto resolver = Resolver(TTransport::TLS, server->Port());
        resolver->Connections = connections;
        EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "") << "lookup " << i;
    }
    EXPECT_EQ(server->Connections(), 2);
    // Exactly two: the second query reaches the backend once, on the new connection, and the
    // caller sees no error from the old one.
    EXPECT_EQ(backend.TcpQueries().size(), 2u);
}

TEST_F(EncryptedExchangeTest, PipelinedLookupsTakeTheirRepliesInWhateverOrderTheyCome) {
    ScriptedServer backend;
    // The server reads all three queries, then answers AAAA, MX, A.
    backend.ScriptTcp({TcpStep::Answer(kAaaaReply), TcpStep::Answer(kMxReply), TcpStep::Answer(kGoodReply)});
    // A batch of 3 makes the server hold the queries until three are in and pass them to the
    // backend last first. The backend thus sees AAAA, MX, A, which is why its steps are scripted
    // in that order. A client that matched replies by position would give the AAAA reply to the A
    // lookup; only the ID puts them right.
    const auto server = ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(),
                                                      backend.Port(), false, /*reverseBatch=*/3);
    auto [resolvers, all] = AMxAndAaaa(TTransport::TLS, server->Port());

    const auto errors = TIdQuenvar::ResolveTogether(all, "www.example.test");

    ASSERT_EQ(errors.size(), 3u);
    // Entry i belongs to resolver i, and a null exception pointer means that its lookup succeeded.
    for (const auto& error : errors) EXPECT_FALSE(error);
    EXPECT_THAT(Addresses(resolvers[0]->Results), ElementsAre("192.0.2.1", "192.0.2.2"));
    ASSERT_EQ(resolvers[1]->Results.Count(), 1);
    // 15 is MX and, below, 28 is AAAA: each resolver holds the record it asked for, though the
    // replies came back to front.
    EXPECT_EQ(resolvers[1]->Results.Items(0).TypeCode, 15);
    ASSERT_EQ(resolvers[2]->Results.Count(), 1);
    EXPECT_EQ(resolvers[2]->Results.Items(0).TypeCode, 28);
    EXPECT_EQ(server->Connections(), 1);
    // Sent in the resolvers' order before any reply came, each with an ID of its own.
    const auto queries = backend.TcpQueries();
    ASSERT_EQ(queries.size(), 3u);
    // The backend's first query is the last resolver's, because the server turned the batch round.
    // Seen from the client, the queries went out as A, MX, AAAA.
    EXPECT_EQ(queries[0], resolvers[2]->PendingQuery);
    EXPECT_EQ(queries[2], resolvers[0]->PendingQuery);
    // A set drops duplicates, so a size of 3 proves the IDs distinct. Two equal IDs on one
    // connection would leave no way to tell which lookup a reply belongs to.
    EXPECT_EQ(std::set<std::uint16_t>({resolvers[0]->Header.ID, resolvers[1]->Header.ID, resolvers[2]->Header.ID}).size(),
              3u);
}

TEST_F(EncryptedExchangeTest, PipelinedQueriesLeftUnansweredGoAgainOnANewConnection) {
    // A server that answers one query per connection and then closes it.
    ScriptedServer backend;
    backend.ScriptTcp({TcpStep::Answer(kGoodReply), TcpStep::Answer(kMxReply), TcpStep::Answer(kAaaaReply)});
    // Traced through: the first connection answers A and closes with MX and AAAA unanswered; those
    // two go again on a second, which answers MX and closes; AAAA goes alone on a third. The steps
    // therefore stand in the resolvers' order, and the count at the end is 3.
    const auto server = TlsInFrontOf(backend, /*closeAfterEachReply=*/true);
    auto [resolvers, all] = AMxAndAaaa(TTransport::TLS, server->Port());

    const auto errors = TIdQuenvar::ResolveTogether(all, "www.example.test");

    // ErrorOf works on a callable that throws, so the stored exception is thrown again inside it.
    // A null pointer throws nothing and gives the empty string, and on a failure the test prints
    // the message rather than just a pointer.
    for (const auto& error : errors) EXPECT_THAT(ErrorOf([&] { if (error) std::rethrow_exception(error); }), "");
    EXPECT_EQ(Addresses(resolvers[0]->Results).size(), 2u);
    EXPECT_EQ(resolvers[1]->Results.Count(), 1);
    EXPECT_EQ(resolvers[2]->Results.Count(), 1);
    EXPECT_EQ(server->Connections(), 3);
}

TEST_F(EncryptedExchangeTest, PipelinedRepliesForNoQueryUnderWayAreSetAside) {
    // The A query's connection brings its reply twice, the MX query's its
    // reply and then one with an ID that no query carries.
    ScriptedServer backend;
    // Stream already holds the length bytes that Framed puts before a message, so a second frame
    // can simply be appended. Both go out for one query, and the client has to find the boundary
    // between them by the first length.
    TcpStep twice = TcpStep::Answer(kGoodReply);
    const TBytes again = Framed(kGoodReply);
    twice.Stream.insert(twice.Stream.end(), again.begin(), again.end());
    TcpStep stray = TcpStep::Answer(kMxReply);
    const TBytes foreign = Framed(kReplyWithOtherId);
    stray.Stream.insert(stray.Stream.end(), foreign.begin(), foreign.end());
    // Only the first frame takes the query's ID; the appended one keeps 1234. Without this limit
    // the second frame would pass for another reply to the MX query instead of one to no query.
    stray.FramesGivenTheId = 1;
    backend.ScriptTcp({twice, stray, TcpStep::Answer(kAaaaReply)});
    const auto server = TlsInFrontOf(backend);
    auto [resolvers, all] = AMxAndAaaa(TTransport::TLS, server->Port());

    const auto errors = TIdQuenvar::ResolveTogether(all, "www.example.test");

    for (const auto& error : errors) EXPECT_EQ(ErrorOf([&] { if (error) std::rethrow_exception(error); }), "");
    EXPECT_THAT(Addresses(resolvers[0]->Results), ElementsAre("192.0.2.1", "192.0.2.2"));
    ASSERT_EQ(resolvers[1]->Results.Count(), 1);
    EXPECT_EQ(resolvers[1]->Results.Items(0).TypeCode, 15);
    ASSERT_EQ(resolvers[2]->Results.Count(), 1);
    EXPECT_EQ(resolvers[2]->Results.Items(0).TypeCode, 28);
    // The extra frames cost neither a lookup nor the connection: the AAAA reply that follows them
    // is still read from the same stream.
    EXPECT_EQ(server->Connections(), 1);
}

// A server that ends each connection after ten replies: thirty lookups that
// share the run's connections go over three, each asked once, none lost.
TEST_F(EncryptedExchangeTest, LookupsGoOnANewConnectionWhenTheServerEndsOneAfterTenReplies) {
    constexpr int Lookups = 30;
    struct Case {
        const char* Name;
        TTransport Transport;
    };
    for (const Case& transport : {Case{"TLS", TTransport::TLS}, Case{"HTTPS", TTransport::HTTPS}}) {
        ScriptedServer backend;
        // Scripted for both cases but used only by TLS, where the server relays to it. Over HTTPS
        // the server answers from its own thirty steps.
        backend.ScriptTcp(std::vector<TcpStep>(Lookups, TcpStep::Answer(kGoodReply)));
        const auto server =
            transport.Transport == TTransport::TLS
                ? ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(), backend.Port(),
                                                /*closeAfterReplies=*/10)
                : ScriptedTlsServer::Https(Certificates().Server(), Certificates().ServerKey(),
                                           std::vector<HttpStep>(Lookups, {200, "application/dns-message", kGoodReply}),
                                           /*closeAfterReplies=*/10);
        const auto connections = std::make_shared<TConnectionPool>();
        for (int i = 0; i < Lookups; ++i) {
            const auto resolver = Resolver(transport.Transport, server->Port());
            resolver->Connections = connections;
            EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "") << transport.Name << " " << i;
            EXPECT_EQ(Addresses(resolver->Results).size(), 2u) << transport.Name << " " << i;
        }
        // Thirty lookups at ten replies a connection make 3. More would mean connections given up
        // early, fewer that the server's close was not carried out.
        EXPECT_EQ(server->Connections(), 3) << transport.Name;
        // Where the queries are recorded depends on the transport: the backend sees those relayed
        // over TLS, the HTTPS server keeps its own requests.
        const std::size_t asked =
            transport.Transport == TTransport::TLS ? backend.TcpQueries().size() : server->Requests().size();
        // Equality matters in both directions: a lookup lost at a close would make the count too
        // small, one sent twice would make it too large.
        EXPECT_EQ(asked, static_cast<std::size_t>(Lookups)) << transport.Name;
    }
}

TEST_F(EncryptedExchangeTest, APipelinedLookupThatTheServerRefusesWithEdnsIsAskedAgainWithout) {
    // FORMERR without an OPT record for the A query; the MX query answered;
    // then the A query once more, plainly.
    const TBytes formErr = FromHex("0000 8181 0001 0000 0000 0000" + kQuestionWww);
    ScriptedServer backend;
    // Steps are used in the order the backend gets the queries: A with OPT, MX with OPT, then A
    // without. The MX reply carries no OPT either, but it is a good answer and is taken as it
    // stands, so no fourth query is made.
    backend.ScriptTcp({TcpStep::Answer(formErr), TcpStep::Answer(kMxReply), TcpStep::Answer(kGoodReply)});
    const auto server = TlsInFrontOf(backend);
    std::vector<std::unique_ptr<TIdQuenvar>> resolvers;
    std::vector<TIdQuenvar*> all;
    for (const TQueryRecordTypes type : {qtA, qtMX}) {
        resolvers.push_back(Resolver(TTransport::TLS, server->Port()));
        resolvers.back()->QueryType = {type};
        resolvers.back()->Edns.Enabled = true;
        all.push_back(resolvers.back().get());
    }

    const auto errors = TIdQuenvar::ResolveTogether(all, "www.example.test");

    for (const auto& error : errors) EXPECT_EQ(ErrorOf([&] { if (error) std::rethrow_exception(error); }), "");
    EXPECT_THAT(Addresses(resolvers[0]->Results), ElementsAre("192.0.2.1", "192.0.2.2"));
    const auto queries = backend.TcpQueries();
    ASSERT_EQ(queries.size(), 3u);
    // Byte 11 is the low byte of the count of additional records, and the OPT record is the only
    // one a query here has. The size is asserted first, since the next lines index into the list.
    EXPECT_EQ(queries[0][11], 1) << "the first A query carries an OPT record";
    EXPECT_EQ(queries[2][11], 0) << "the A query asked again carries none";
    // A format error is an answer like any other, so the connection stays in use and the second A
    // query goes over it.
    EXPECT_EQ(server->Connections(), 1);
}

TEST_F(EncryptedExchangeTest, PipelinedLookupsFailOneByOneOrAllTogether) {
    // A server error answers one query: only its lookup fails.
    ScriptedServer backend;
    // Both queries get a proper reply, one of them a name error. It belongs to a single ID, so the
    // lookup beside it must keep its addresses.
    backend.ScriptTcp({TcpStep::Answer(kGoodReply), TcpStep::Answer(kMxNameError)});
    const auto server = TlsInFrontOf(backend);
    std::vector<std::unique_ptr<TIdQuenvar>> resolvers;
    std::vector<TIdQuenvar*> all;
    for (const TQueryRecordTypes type : {qtA, qtMX}) {
        resolvers.push_back(Resolver(TTransport::TLS, server->Port()));
        resolvers.back()->QueryType = {type};
        all.push_back(resolvers.back().get());
    }
    auto errors = TIdQuenvar::ResolveTogether(all, "www.example.test");
    EXPECT_FALSE(errors[0]);
    EXPECT_THAT(ErrorOf([&] { if (errors[1]) std::rethrow_exception(errors[1]); }), HasSubstr("Name Error"));
    EXPECT_EQ(Addresses(resolvers[0]->Results).size(), 2u);

    // A reply to no query under way leaves no reply to trust: every lookup fails.
    TcpStep stray = TcpStep::Answer(kGoodReply, /*copyId=*/false);
    // Bytes 0 and 1 of the stream are the length, so the ID sits at 2 and 3. FF FF is the 65535
    // that the expected message names, and copyId false keeps the server from overwriting it with
    // the query's own.
    stray.Stream[2] = stray.Stream[3] = 0xFF;
    backend.ScriptTcp({stray});
    const auto strayServer = TlsInFrontOf(backend);
    // The same resolvers are used a second time, so only the port changes. They now reach a new
    // TLS server in front of the same backend, whose script was replaced just above.
    for (auto* resolver : all) resolver->Port = strayServer->Port();
    errors = TIdQuenvar::ResolveTogether(all, "www.example.test");
    for (const auto& error : errors)
        EXPECT_THAT(ErrorOf([&] { if (error) std::rethrow_exception(error); }),
                    HasSubstr("Reply with ID 65535 answers no query under way"));
}

TEST_F(EncryptedExchangeTest, HttpsPostsTheQueryWithIdZero) {
    const auto server = Https({{200, "application/dns-message", kGoodReply}});
    const auto resolver = Resolver(TTransport::HTTPS, server->Port());

    EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "");

    EXPECT_THAT(Addresses(resolver->Results), ElementsAre("192.0.2.1", "192.0.2.2"));
    // DNS over HTTPS pairs a reply with its request by the HTTP/2 stream, so the ID need not tell
    // queries apart. With a constant 0, equal questions give equal bytes, which helps HTTP caches.
    EXPECT_EQ(resolver->Header.ID, 0);
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    // No HttpsUrl was set, so this is the default path; the GET test shows a path of the caller's
    // own.
    EXPECT_EQ(requests[0].Path, "/dns-query");
    EXPECT_EQ(requests[0].ContentType, "application/dns-message");
    EXPECT_EQ(requests[0].Accept, "application/dns-message");
    EXPECT_EQ(requests[0].Body, resolver->PendingQuery);
    ASSERT_GE(requests[0].Body.size(), 2u);
    // The OR of the two bytes is 0 only if both are. The assertion before it keeps a short body
    // from being read past its end.
    EXPECT_EQ(requests[0].Body[0] | requests[0].Body[1], 0);
    EXPECT_EQ(resolver->ReplyTransport, TTransport::HTTPS);
}

TEST_F(EncryptedExchangeTest, HttpsGetPutsTheQueryIntoThePath) {
    const auto server = Https({{200, "application/dns-message", kGoodReply}});
    const auto resolver = Resolver(TTransport::HTTPS, server->Port());
    resolver->HttpsGet = true;
    // The URL already has a query part, "?ct", so the dns parameter has to be joined with "&"; a
    // second "?" would make it part of the first one's value.
    resolver->HttpsUrl = "https://127.0.0.1:" + std::to_string(server->Port()) + "/resolve?ct";

    EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "");

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Path, "/resolve?ct&dns=" + Base64UrlEncode(resolver->PendingQuery));
    // base64url without padding: no "=" after the one of "dns=".
    EXPECT_EQ(requests[0].Path.find('=', requests[0].Path.find("dns=") + 4), std::string::npos);
    EXPECT_TRUE(requests[0].Body.empty());
}

TEST_F(EncryptedExchangeTest, ResolversThatShareConnectionsShareOneHttp2Connection) {
    // Two steps for two lookups on one connection: each request is a new stream, and the second is
    // answered by the second step.
    const auto server = Https({{200, "application/dns-message", kGoodReply},
                               {200, "application/dns-message", kGoodReply}});
    const auto connections = std::make_shared<TConnectionPool>();
    for (int i = 0; i < 2; ++i) {
        const auto resolver = Resolver(TTransport::HTTPS, server->Port());
        resolver->Connections = connections;
        EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "") << "lookup " << i;
    }
    EXPECT_EQ(server->Connections(), 1);
    EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(EncryptedExchangeTest, AnHttp2ConnectionThatTheServerClosedIsOpenedAgainForTheNextLookup) {
    const auto server = ScriptedTlsServer::Https(Certificates().Server(), Certificates().ServerKey(),
                                                 {{200, "application/dns-message", kGoodReply},
                                                  {200, "application/dns-message", kGoodReply}},
                                                 /*closeAfterEachReply=*/true);
    const auto connections = std::make_shared<TConnectionPool>();
    for (int i = 0; i < 2; ++i) {
        const auto resolver = Resolver(TTransport::HTTPS, server->Port());
        resolver->Connections = connections;
        EXPECT_EQ(ErrorOf([&] { resolver->Resolve("www.example.test"); }), "") << "lookup " << i;
    }
    // Both lookups succeeded although the pooled connection was closed between them; the requests
    // counted below show that each was asked once.
    EXPECT_EQ(server->Connections(), 2);
    EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(EncryptedExchangeTest, ZoneTransfersAreRefusedOverHttpsBeforeAnythingIsSent) {
    // No steps are needed, because no request may arrive. The connection count of 0 at the end is
    // the stronger check: the refusal comes before the handshake, not just before the request.
    const auto server = Https({});
    const auto resolver = Resolver(TTransport::HTTPS, server->Port());
    resolver->QueryType = {qtAXFR};
    EXPECT_THAT(ErrorOf([&] { resolver->Resolve("example.test"); }),
                HasSubstr("Zone transfers over HTTPS are not supported"));
    EXPECT_EQ(server->Connections(), 0);
}

// A zone transfer over TLS only where the server chose ALPN "dot" (RFC 9103,
// 7.1), unless the caller lets it go on without; a lookup never asks for it.
TEST_F(EncryptedExchangeTest, AZoneTransferOverTlsNeedsTheAlpnDot) {
    // A full transfer starts and ends with the zone's SOA record, which tells the client that it
    // is complete. The closing SOA is kept among the results, hence a count of 3 for a zone of two
    // distinct records.
    const TBytes zone = testing::Message(testing::kAxfrQuestion, {testing::kSoa5, testing::kWww, testing::kSoa5});
    const struct {
        const char* Label;
        std::string Alpn;  // what the server chooses
        bool TransferWithoutAlpn;
        std::string Error;  // empty: the zone comes
    } cases[] = {
        {"dot chosen", "dot", false, ""},
        {"none chosen", "", false,
         "The server negotiated no ALPN \"dot\" (RFC 9103 requires it for a zone transfer over TLS)"},
        {"none chosen, and the caller allows it", "", true, ""},
    };
    for (const auto& c : cases) {
        ScriptedServer backend;
        backend.ScriptTcp({TcpStep::Answer(zone)});
        // The 0 leaves the connection open whatever the number of replies, and a batch of 1 passes
        // each query on as it comes. Both must be written out to reach the ALPN argument after
        // them.
        const auto server = ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(),
                                                          backend.Port(), 0, 1, c.Alpn);
        const auto resolver = Resolver(TTransport::TLS, server->Port());
        resolver->QueryType = {qtAXFR};
        resolver->Tls.TransferWithoutAlpn = c.TransferWithoutAlpn;
        // Compared whole, not in part, so the wording of the refusal is fixed here as well as the
        // fact of it.
        EXPECT_EQ(ErrorOf([&] { resolver->Resolve("lan"); }), c.Error) << c.Label;
        if (c.Error.empty()) EXPECT_EQ(resolver->Results.Count(), 3) << c.Label;
        // Nothing is asked of a server that may not transfer the zone.
        else EXPECT_TRUE(backend.TcpQueries().empty()) << c.Label;
    }
    // A lookup over TLS goes on without ALPN: servers of RFC 7858 need not speak it.
    ScriptedServer backend;
    backend.ScriptTcp({TcpStep::Answer(kGoodReply)});
    // The same kind of server that was refused for a transfer above. Resolve is called bare, so an
    // error would end the test as a failure.
    const auto server = ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(),
                                                      backend.Port(), 0, 1, "");
    const auto resolver = Resolver(TTransport::TLS, server->Port());
    resolver->Resolve("www.example.test");
    EXPECT_EQ(resolver->Results.Count(), 2);
}

// One server fault, and what the lookup raises for it.
struct FaultCase {
    // Each row is run by one loop below. Server builds the faulty server, Change then alters the
    // resolver where the fault lies in what the client trusts, and Error and IsExpectedType check
    // what is raised, since a right message in the wrong exception type would mislead callers that
    // catch by type.
    const char* Label;
    TTransport Transport;
    // Gets the row's own backend by reference, so that it can script it before putting a TLS
    // server in front. It must leave the backend alive, as the server relays to it for the rest of
    // the row.
    std::function<std::unique_ptr<ScriptedTlsServer>(ScriptedServer&)> Server;  // null: the plain server's TCP port
    const char* Error;                      // a part of the message
    bool (*IsExpectedType)(const Exception&);
    // Null when the resolver can stay as Resolver() made it; the loop tests for that before
    // calling.
    std::function<void(TIdQuenvar&)> Change = nullptr;
};

template <typename T>
bool Is(const Exception& error) {
    // The pointer form gives null on a mismatch instead of throwing. Types derived from T match
    // too, so a row names the least specific type that it accepts.
    return dynamic_cast<const T*>(&error) != nullptr;
}

TEST_F(EncryptedExchangeTest, TableOfServerFaults) {
    const TBytes framed = Framed(kGoodReply);
    // Returns a factory, not a server: the backend does not exist until the loop reaches the row.
    // The step is captured by value because the factory is called after this lambda has returned.
    const auto tlsWith = [](TcpStep step) {
        return [step](ScriptedServer& backend) {
            backend.ScriptTcp({step});
            return ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(), backend.Port());
        };
    };
    const auto httpsWith = [](HttpStep step) {
        // The backend is passed only to fit the signature; an HTTPS server answers by itself.
        return [step](ScriptedServer&) { return Https({step}); };
    };
    // Twenty bytes are the two length bytes and 18 of the message. The length promises 66: 12 for
    // the header, 22 for the question and two answers of 16. The client is left waiting for 48
    // bytes when the connection closes.
    TcpStep cut{TBytes(framed.begin(), framed.begin() + 20), true, {}, false};
    // Sends nothing and does not close, so the client gets no end of stream to react to and only
    // its own waiting time can end the lookup.
    TcpStep silent{{}, false, {}, /*HoldOpen=*/true};
    // A length of 0 with no message behind it: complete as a frame, yet empty as a reply.
    TcpStep empty{FromHex("0000"), false, {}, false};
    TcpStep foreign = TcpStep::Answer(kGoodReply, /*copyId=*/false);
    foreign.Stream[2] = foreign.Stream[3] = 0xFF;  // ID 65535, which no query carries

    // The rows change one thing at a time. The certificate rows have a server that would answer
    // well and alter only the client's settings; the HTML and trailer rows carry a perfectly good
    // DNS message, so only the content type can be at fault; the long body has 70000 bytes, above
    // the 65535 that a DNS message can hold.
    const FaultCase cases[] = {
        {"plain TCP on the TLS port, silent", TTransport::TLS, nullptr, "TLS handshake with 127.0.0.1 port",
         Is<EIdConnectTimeout>},
        {"plain DNS bytes on the TLS port", TTransport::TLS,
         [framed](ScriptedServer&) { return ScriptedTlsServer::Plain(framed); }, "TLS handshake with 127.0.0.1 port",
         Is<EIdTLSError>},
        {"a certificate from another CA", TTransport::TLS, tlsWith(TcpStep::Answer(kGoodReply)),
         "The certificate issuer is unknown", Is<EIdCertificateError>,
         [](TIdQuenvar& r) { r.Tls.CAFile = Certificates().OtherCA(); }},
        {"a certificate for another name", TTransport::TLS, tlsWith(TcpStep::Answer(kGoodReply)),
         "does not match", Is<EIdCertificateError>, [](TIdQuenvar& r) { r.Tls.Hostname = "other.quenvar.test"; }},
        {"a key that matches no pin", TTransport::TLS, tlsWith(TcpStep::Answer(kGoodReply)),
         "matches no pin given (its pin is ", Is<EIdCertificateError>,
         [](TIdQuenvar& r) { r.Tls.Pins = {Certificates().OtherKeyPin()}; }},
        {"a CA file that is not there", TTransport::TLS, tlsWith(TcpStep::Answer(kGoodReply)), "the CA file",
         Is<EIdTLSError>, [](TIdQuenvar& r) { r.Tls.CAFile = "/nonexistent/ca.pem"; }},
        {"closed in the middle of the reply", TTransport::TLS, tlsWith(cut),
         "closed the connection before its reply was complete", Is<EIdQuenvarError>},
        {"silent after the handshake", TTransport::TLS, tlsWith(silent), "Read Timeout", Is<EIdReadTimeout>},
        {"a message of length 0", TTransport::TLS, tlsWith(empty), "Empty reply", Is<EIdMalformedReply>},
        {"a reply with another ID", TTransport::TLS, tlsWith(foreign), "answers no query under way",
         Is<EIdForeignReply>},
        {"HTTP 404", TTransport::HTTPS, httpsWith({404, "text/html", {}}), "answered with HTTP status 404 (Not Found)",
         Is<EIdHttpResponseError>},
        {"HTTP 415", TTransport::HTTPS, httpsWith({415, "text/plain", {}}),
         "answered with HTTP status 415 (Unsupported Media Type)", Is<EIdHttpResponseError>},
        {"200 with HTML", TTransport::HTTPS, httpsWith({200, "text/html", kGoodReply}),
         "content type 'text/html', not application/dns-message", Is<EIdHttpResponseError>},
        {"200 with an empty body", TTransport::HTTPS, httpsWith({200, "application/dns-message", {}}),
         "holds 0 bytes, too few for a DNS message", Is<EIdMalformedReply>},
        {"a body longer than any DNS message", TTransport::HTTPS,
         httpsWith({200, "application/dns-message", TBytes(70000)}), "is longer than 65535 bytes", Is<EIdHTTPError>},
        {"a content type only in a trailer", TTransport::HTTPS,
         httpsWith({200, "", kGoodReply, /*TrailerContentType=*/"application/dns-message"}),
         "content type none, not application/dns-message", Is<EIdHttpResponseError>},
        {"a reply whose ID is not 0", TTransport::HTTPS, httpsWith({200, "application/dns-message", kReplyWithOtherId}),
         "Id", Is<EIdForeignReply>},
        {"a TLS server without HTTP/2", TTransport::HTTPS, tlsWith(TcpStep::Answer(kGoodReply)),
         "does not offer HTTP/2 (ALPN h2)", Is<EIdHTTPError>},
        {"plain TCP on the HTTPS port, silent", TTransport::HTTPS, nullptr, "TLS handshake with 127.0.0.1 port",
         Is<EIdConnectTimeout>},
    };
    for (const auto& c : cases) {
        ScriptedServer backend;
        // Without a factory the client talks TLS straight to the backend's plain TCP port. Nothing
        // there answers the handshake, so it runs into the waiting time and is reported as a
        // failure to connect, not to read.
        const auto server = c.Server ? c.Server(backend) : nullptr;
        const auto resolver = Resolver(c.Transport, server ? server->Port() : backend.Port());
        resolver->WaitingTime = 1000;  // what the silent servers cost
        if (c.Change) c.Change(*resolver);
        try {
            resolver->Resolve("www.example.test");
            // Reached only if Resolve returns, since any error leaves the block before it.
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr(c.Error)) << c.Label;
            EXPECT_TRUE(c.IsExpectedType(error)) << c.Label << ": " << typeid(error).name();
        }
        // A failed lookup leaves no records behind, not even those of a reply that was well formed
        // but refused, such as the one sent as HTML.
        EXPECT_TRUE(resolver->Results.Count() == 0) << c.Label;
    }
}

// The command line's words and exit status for the same faults.
TEST_F(EncryptedExchangeTest, ABatchOverTlsIsPipelinedAndPrintedInTheOrderOfItsLines) {
    // The server reads all three queries before it answers any, then answers
    // the last line first: a batch sent one query at a time would never get
    // a reply.
    ScriptedServer backend;
    // Scripted back to front, because the server turns the batch round before the backend sees it:
    // the AAAA reply meets the query from the file's last line.
    backend.ScriptTcp({TcpStep::Answer(kAaaaReply), TcpStep::Answer(kMxReply), TcpStep::Answer(kGoodReply)});
    const auto server = ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(),
                                                      backend.Port(), 0, /*reverseBatch=*/3);
    const testing::TempFile batch("www.example.test A\nwww.example.test MX\nwww.example.test AAAA\n");

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server->Port()), "--tls",
                             "--tls-ca=" + Certificates().CA(), "--short", "-w", "3000", "-f", batch.Path()});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    // The order of the file's lines, not of the replies: two addresses for the first line, then
    // the MX record, then the AAAA record, which was answered first. The command therefore has to
    // keep early replies back until the lines before them are printed.
    EXPECT_EQ(run.Out, "192.0.2.1\n192.0.2.2\n10 www.example.test.\n2001:db8::1\n");
    EXPECT_EQ(server->Connections(), 1);
}

TEST_F(EncryptedExchangeTest, ABatchOverHttpsGoesOutAtOnceAndIsPrintedInTheOrderOfItsLines) {
    // The server holds its responses until all three requests are in, then
    // answers the last line first: requests sent one at a time would never
    // get a response.
    testing::HttpStreamHabits habits;
    habits.AnswerBatch = 3;
    // Every query over HTTPS has ID 0, so the three replies can be told apart only by the stream
    // they come on. The steps are in the order of answering, last request first.
    const auto server = ScriptedTlsServer::Https(Certificates().Server(), Certificates().ServerKey(),
                                                 {{200, "application/dns-message", kAaaaReply},
                                                  {200, "application/dns-message", kMxReply},
                                                  {200, "application/dns-message", kGoodReply}},
                                                 habits);
    const testing::TempFile batch("www.example.test A\nwww.example.test MX\nwww.example.test AAAA\n");

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server->Port()), "--https",
                             "--tls-ca=" + Certificates().CA(), "--short", "-w", "3000", "-f", batch.Path()});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "192.0.2.1\n192.0.2.2\n10 www.example.test.\n2001:db8::1\n");
    EXPECT_EQ(server->Connections(), 1);
    EXPECT_EQ(server->Requests().size(), 3u);
}

TEST_F(EncryptedExchangeTest, AStreamResetAmongLookupsSentTogetherOverHttpsFailsOnlyItsLookup) {
    testing::HttpStreamHabits habits;
    // Counts requests, not HTTP/2 stream numbers, which are odd for a client: the second request
    // is the MX query. It uses up no step, which is why two replies are enough for three lookups.
    habits.Reset = {2};
    const auto server = ScriptedTlsServer::Https(Certificates().Server(), Certificates().ServerKey(),
                                                 {{200, "application/dns-message", kGoodReply},
                                                  {200, "application/dns-message", kAaaaReply}},
                                                 habits);
    auto [resolvers, all] = AMxAndAaaa(TTransport::HTTPS, server->Port());

    const auto errors = TIdQuenvar::ResolveTogether(all, "www.example.test");

    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(ErrorOf([&] { if (errors[0]) std::rethrow_exception(errors[0]); }), "");
    // The reset ends one stream, not the connection, so it must show up in this entry alone; the
    // lookups sent before and after it keep their replies.
    EXPECT_THAT(ErrorOf([&] { if (errors[1]) std::rethrow_exception(errors[1]); }),
                HasSubstr("reset the request (HTTP/2 INTERNAL_ERROR)"));
    EXPECT_EQ(ErrorOf([&] { if (errors[2]) std::rethrow_exception(errors[2]); }), "");
    EXPECT_THAT(Addresses(resolvers[0]->Results), ElementsAre("192.0.2.1", "192.0.2.2"));
    ASSERT_EQ(resolvers[2]->Results.Count(), 1);
    EXPECT_EQ(resolvers[2]->Results.Items(0).TypeCode, 28);
    EXPECT_EQ(server->Connections(), 1);
    // Every query over HTTPS carries ID 0.
    for (const auto& resolver : resolvers) EXPECT_EQ(resolver->Header.ID, 0);
}

TEST_F(EncryptedExchangeTest, CommandLineExitsTwoForABadServerAndThreeForASilentOne) {
    // A TLS record opens with bytes 16 03, which a DNS server on TCP takes for a length of 5635.
    ScriptedServer plain;  // its TCP port reads the handshake as a query that never ends
    ScriptedServer backend;
    backend.ScriptTcp({TcpStep{FromHex("0040 0000 8580"), false, {}, false}});  // 4 of 64 bytes
    // Serves two rows. The first uses up the cut reply; the second, without the test CA, fails in
    // the handshake before any query is sent, so it needs no step of its own.
    const auto cutting = TlsInFrontOf(backend);
    const auto notFound = Https({{404, "text/html", {}}});
    const std::string ca = "--tls-ca=" + Certificates().CA();

    struct Row {
        const char* Label;
        std::vector<std::string> Arguments;
        // 3 stands for a server that did not answer in time, 2 for one that answered wrongly or
        // could not be trusted, so that a script can tell whether trying again later makes sense.
        int Status;
        const char* Error;
    };
    // The silent server gets a short wait; the others the default one, which
    // reading the system's trust store fits in even on a slow machine.
    const Row rows[] = {
        {"silence on the TLS port", {"-w", "500", "-p", std::to_string(plain.Port()), "--tls", ca}, 3,
         "no complete reply from 127.0.0.1 port"},
        {"a reply cut short", {"-p", std::to_string(cutting->Port()), "--tls", ca}, 2,
         "closed the connection before its reply was complete"},
        {"an untrusted certificate", {"-p", std::to_string(cutting->Port()), "--tls"}, 2,
         "The certificate issuer is unknown"},
        {"HTTP 404", {"-p", std::to_string(notFound->Port()), "--https", ca}, 2, "HTTP status 404 (Not Found)"},
    };
    for (const auto& row : rows) {
        // Server and name are the same in every row; the port, the transport and, where wanted,
        // the CA come from the row.
        std::vector<std::string> arguments{"@127.0.0.1", "www.example.test"};
        arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
        const auto outcome = RunCli(arguments);
        EXPECT_EQ(outcome.ExitStatus, row.Status) << row.Label << ": " << outcome.Err;
        EXPECT_THAT(outcome.Err, HasSubstr(row.Error)) << row.Label;
        // Errors go to the error stream alone, so whoever reads the output never takes them for
        // records.
        EXPECT_EQ(outcome.Out, "") << row.Label;
    }
}

// A zone transfer that never ends, its messages sent faster than the client
// takes them, so that no read ever waits: --transfer-timeout still ends it,
// as a time-out, over TCP and over TLS.
TEST_F(EncryptedExchangeTest, AnEndlessTransferSentWithoutPauseEndsAtItsTimeLimit) {
    struct Row {
        const char* Label;
        std::vector<std::string> Transport;
    };
    const Row rows[] = {
        {"TCP", {"--tcp"}},
        {"TLS", {"--tls", "--tls-ca=" + Certificates().CA()}},
    };
    for (const auto& row : rows) {
        ScriptedServer backend;
        // Opens like a real transfer with the SOA record and one more, but the closing SOA never
        // comes, so the client has no reason to stop by itself.
        TcpStep endless = TcpStep::Answer(testing::Message(testing::kAxfrQuestion, {testing::kSoa5, testing::kWww}));
        // The frame sent over and over: a message without a question section, as later messages of
        // a transfer may be, with one ordinary record. Each one is valid, so no parsing error can
        // end the transfer before the limit does.
        endless.Endless = Framed(testing::Message("", {testing::kMail}));
        backend.ScriptTcp({endless});
        const auto tls = row.Transport.front() == "--tls" ? TlsInFrontOf(backend) : nullptr;
        // The TLS server's port where there is one, else the backend's own, so both rows run
        // against the same endless script.
        std::vector<std::string> arguments{"@127.0.0.1", "-p", std::to_string(tls ? tls->Port() : backend.Port()),
                                           "lan", "AXFR", "--transfer-timeout", "1000", "+noall"};
        arguments.insert(arguments.end(), row.Transport.begin(), row.Transport.end());
        const auto outcome = RunCli(arguments);
        EXPECT_EQ(outcome.ExitStatus, 3) << row.Label << ": " << outcome.Err;
        // The words stop at "after " because what follows depends on how far the transfer got.
        // Status 3 above puts it with the other time-outs.
        EXPECT_THAT(outcome.Err, HasSubstr("Zone transfer not complete within 1000 ms, after ")) << row.Label;
    }
}

// A message of a zone transfer with one record of 60000 data bytes: what a
// slow reader takes in few messages.
const TBytes kLongRecord = [] {
    // The label "big" in the zone, then type FF00, which lies in the range kept for private use,
    // class 1, a TTL of 3600 and the data length EA60, which is 60000.
    TBytes message = testing::Message("", {"03 626967" + testing::kLan + "FF00 0001 00000E10 EA60"});
    // Must add just as many bytes as EA60 announces; change one and the other has to follow. The
    // whole message also has to stay within 65535 bytes, the most that the two length bytes of a
    // frame can express.
    message.resize(message.size() + 60000, 0x5A);
    return message;
}();

// The same through the library, with a handler slow enough that the server
// stays ahead all along and no read ever has to wait, not even through the
// TLS server's relay.
TEST_F(EncryptedExchangeTest, ATransferLimitHoldsWhenNoReadEverWaits) {
    struct Case {
        const char* Label;
        TTransport Transport;
    };
    const Case cases[] = {{"TCP", TTransport::TCP}, {"TLS", TTransport::TLS}};
    for (const auto& c : cases) {
        ScriptedServer backend;
        TcpStep endless = TcpStep::Answer(testing::Message(testing::kAxfrQuestion, {testing::kSoa5, testing::kWww}));
        endless.Endless = Framed(kLongRecord);
        backend.ScriptTcp({endless});
        const auto tls = c.Transport == TTransport::TLS ? TlsInFrontOf(backend) : nullptr;
        const auto resolver = Resolver(c.Transport, tls ? tls->Port() : backend.Port());
        resolver->QueryType = {qtAXFR};
        // Milliseconds for the whole transfer, well below the waiting time of 2000 set by
        // Resolver(). The words expected below show that it was this limit that struck.
        resolver->TransferTimeLimit = 300;
        int messages = 0;
        // At 5 ms or more for each message, about 60 fit into the 300 ms. The handler writes to a
        // local counter by reference, which is sound because Resolve runs within that counter's
        // lifetime.
        resolver->OnTransferMessage = [&messages](const TTransferProgress&) {
            ++messages;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        // The time-out has to be caught before Exception, its base; the other way round the base
        // would take it and the test would fail on the very error it wants.
        try {
            resolver->Resolve("lan");
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const EIdQuenvarTimeout& error) {
            EXPECT_THAT(error.Message(), HasSubstr("Zone transfer not complete within 300 ms, after ")) << c.Label;
        } catch (const Exception& error) {
            ADD_FAILURE() << c.Label << ": " << error.Message();
        }
        // Stopped by the limit, long before the server would stop sending
        // (TcpStep::EndlessFor): 1000 messages take the handler 5 s at least.
        EXPECT_LT(messages, 1000) << c.Label;
    }
}

// A server that answers a request with frames that carry nothing for it
// never holds the lookup past its waiting time; without pause, they end it
// sooner, after 10000 such frames, with words of their own.
TEST_F(EncryptedExchangeTest, FramesThatCarryNothingEndAnHttpsLookup) {
    struct Row {
        const char* Label;
        // The number of the HTTP/2 frame type: 8 is WINDOW_UPDATE and 2 PRIORITY. FA is none that
        // the protocol defines, and a receiver has to ignore such frames, which is why they need
        // counting too.
        int FrameType;
        // Decides which limit is met first. At 0 the count of 10000 is passed well within the
        // second that the command waits; at 1 ms a frame, about 1000 at most arrive in that time,
        // so the waiting time ends the lookup and the status is 3 instead of 2.
        int PauseMs;
        int Status;
        const char* Error;
    };
    const char* flooded = "sent more than 10000 HTTP/2 frames that carried nothing for the requests under way";
    const Row rows[] = {
        {"WINDOW_UPDATE without pause", 0x8, 0, 2, flooded},
        {"PRIORITY without pause", 0x2, 0, 2, flooded},
        {"frames of a type HTTP/2 does not know, without pause", 0xFA, 0, 2, flooded},
        {"WINDOW_UPDATE, one a millisecond: fewer than the count by the waiting time", 0x8, 1, 3,
         "no complete reply from 127.0.0.1 port"},
    };
    for (const auto& row : rows) {
        HttpStreamHabits habits;
        habits.FloodType = row.FrameType;
        habits.FloodPauseMs = row.PauseMs;
        // No steps are given, so no response ever comes and the flood is all that the client gets
        // for its request.
        const auto server = ScriptedTlsServer::Https(Certificates().Server(), Certificates().ServerKey(), {}, habits);
        const auto outcome = RunCli({"@127.0.0.1", "-p", std::to_string(server->Port()), "--https",
                                     "--tls-ca=" + Certificates().CA(), "-w", "1000", "www.example.test"});
        EXPECT_EQ(outcome.ExitStatus, row.Status) << row.Label << ": " << outcome.Err;
        EXPECT_THAT(outcome.Err, HasSubstr(row.Error)) << row.Label;
        EXPECT_EQ(outcome.Out, "") << row.Label;
    }
}

// The command line's words for a server that chose no ALPN, and --tls-no-alpn.
TEST_F(EncryptedExchangeTest, CommandLineTransfersOverTlsWithoutAlpnOnlyWhenTold) {
    const TBytes zone = testing::Message(testing::kAxfrQuestion, {testing::kSoa5, testing::kWww, testing::kSoa5});
    const struct {
        const char* Label;
        std::vector<std::string> Words;
        int Status;
        std::string Err;
    } cases[] = {
        {"refused", {}, 2,
         "The server negotiated no ALPN \"dot\" (RFC 9103 requires it for a zone transfer over TLS)\n"},
        {"told", {"--tls-no-alpn"}, 0, ""},
    };
    for (const auto& c : cases) {
        ScriptedServer backend;
        backend.ScriptTcp({TcpStep::Answer(zone)});
        const auto server = ScriptedTlsServer::DnsOverTls(Certificates().Server(), Certificates().ServerKey(),
                                                          backend.Port(), 0, 1, "");
        // Everything but the permission itself, which the row appends, so the two runs differ in
        // that one word.
        std::vector<std::string> arguments{"@127.0.0.1", "-p", std::to_string(server->Port()), "--tls", "--tls-ca=" + Certificates().CA(),
                                           "lan", "AXFR"};
        arguments.insert(arguments.end(), c.Words.begin(), c.Words.end());
        const auto outcome = RunCli(arguments);
        EXPECT_EQ(outcome.ExitStatus, c.Status) << c.Label << ": " << outcome.Err;
        // Compared whole, line end included: when told to go on without ALPN the command transfers
        // the zone without a warning, unlike --tls-insecure in the next test.
        EXPECT_EQ(outcome.Err, c.Err) << c.Label;
        if (c.Err.empty()) EXPECT_THAT(outcome.Out, HasSubstr("www.lan.\t")) << c.Label;
        else EXPECT_EQ(outcome.Out, "") << c.Label;
    }
}

TEST_F(EncryptedExchangeTest, CommandLineWarnsWhenTheChecksAreOff) {
    ScriptedServer backend;
    backend.ScriptTcp({TcpStep::Answer(kGoodReply)});
    const auto server = TlsInFrontOf(backend);
    // No CA is given, so the test server's certificate could not pass the checks; the lookup
    // succeeds only because they are off.
    const auto outcome =
        RunCli({"@127.0.0.1", "-p", std::to_string(server->Port()), "--tls", "--tls-insecure", "www.example.test", "--short"});
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Err;
    EXPECT_EQ(outcome.Out, "192.0.2.1\n192.0.2.2\n");
    // The warning goes to the error stream, so the output checked above holds the two addresses
    // and nothing else, and the status stays 0.
    EXPECT_THAT(outcome.Err, HasSubstr("warning: --tls-insecure: the server's certificate is not checked"));
}

}  // namespace
}  // namespace quenvar
