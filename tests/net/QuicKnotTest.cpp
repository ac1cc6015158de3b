// DNS over QUIC against the test kit's DoQ server in front of a knotd with
// the tests' own zone, with certificates of a throwaway CA (the same records
// as over the other transports are in EncryptedKnotTest): dig's layout, the
// certificate checks of TLS, each way a server can fail a
// lookup with its clear error and exit status, zone transfers on one stream,
// and a batch of 100 lines over one connection.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliBinary.h"
#include "DoqServer.h"
#include "KnotServer.h"
#include "TempFile.h"
#include "TestCertificates.h"

namespace quenvar {
namespace {

using testing::DoqError::ExcessiveLoad;
using testing::DoqError::InternalError;
using testing::DoqError::RequestCancelled;
using testing::DoqHabits;
using testing::DoqMisbehaviour;
using testing::DoqServer;
using testing::KnotServer;
using testing::KnotZone;
using testing::RunCli;
using testing::TestCertificates;
using ::testing::HasSubstr;

const KnotZone kZone{"quic.test.",
                     "$ORIGIN quic.test.\n"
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

// A zone of 20,000 records, some megabyte in many messages: more than the
// stream's and the connection's first flow-control windows hold.
KnotZone BigZone() {
    // Each TXT record takes at least 35 bytes without its name: 10 fixed, a length byte and 24 or
    // more of text. For 20,000 of them that is 700,000 bytes, which cannot fit in fewer than 11
    // messages.
    std::string text = "$ORIGIN big.quic.test.\n$TTL 3600\n@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
                       "@ IN NS ns1\nns1 IN A 192.0.2.53\n";
    for (int i = 0; i < 20000; ++i)
        text += "host" + std::to_string(i) + " IN TXT \"record " + std::to_string(i) + " of the big zone\"\n";
    return {"big.quic.test.", text};
}

// A zone at serial 1, and at serial 2 with one record gone, one added and one changed.
KnotZone IxfrZone(unsigned serial) {
    return {"ixfr.quic.test.", "$ORIGIN ixfr.quic.test.\n$TTL 3600\n@ IN SOA ns1 hostmaster " +
                                   std::to_string(serial) + " 3600 900 604800 300\n@ IN NS ns1\nns1 IN A 192.0.2.53\n" +
                                   (serial == 1 ? "gone IN A 192.0.2.2\nwww IN A 192.0.2.10\n"
                                                : "new IN A 192.0.2.3\nwww IN A 192.0.2.11\n")};
}

// The DoQ servers of the suite, by what they do, all in front of one knotd.
enum class Server { Good, Expired, NameOnly, ResetStream, CloseConnection, CloseExcessiveLoad, NoAlpn, OtherAlpn,
                    Stall, NonZeroId };

// knotd and the DoQ servers live as long as the suite. Their state carries over from test to test:
// the query and handshake counts keep growing, and ixfr.quic.test stays at serial 2 once its test
// has replaced it.
class QuicKnotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // With either tool missing nothing is started and knot_ stays null, so SetUp can tell from
        // that one pointer whether the suite may run.
        if (!KnotServer::Available() || !TestCertificates::Available()) return;
        // knotd comes first, because each DoQ server is given its port.
        knot_ = std::make_unique<KnotServer>(std::vector<KnotZone>{kZone, BigZone(), IxfrZone(1)});
        certificates_ = std::make_unique<TestCertificates>();
        const TestCertificates& c = *certificates_;
        // Starts one DoQ server and files it under its enum value. All of them use the same
        // private key, whatever their certificate, so the expired and the name-only certificate
        // have to be issued for that key.
        const auto start = [&](Server server, const std::string& certificate, DoqHabits habits) {
            servers_[server] = std::make_unique<DoqServer>(certificate, c.ServerKey(), knot_->Port(), habits);
        };
        start(Server::Good, c.Server(), {});
        start(Server::Expired, c.Expired(), {});
        start(Server::NameOnly, c.NameOnly(), {});
        // The second value is the DoQ error code that the server sends with the reset or the
        // close. The command line has to show it by name and number.
        start(Server::ResetStream, c.Server(), {DoqMisbehaviour::ResetStream, RequestCancelled});
        start(Server::CloseConnection, c.Server(), {DoqMisbehaviour::CloseConnection, InternalError});
        start(Server::CloseExcessiveLoad, c.Server(), {DoqMisbehaviour::CloseConnection, ExcessiveLoad});
        // Naming the field leaves the misbehaviour at its default, so these two servers differ
        // from the good one in ALPN alone.
        start(Server::NoAlpn, c.Server(), {.Alpn = ""});
        start(Server::OtherAlpn, c.Server(), {.Alpn = "dot"});
        start(Server::Stall, c.Server(), {DoqMisbehaviour::Stall});
        start(Server::NonZeroId, c.Server(), {DoqMisbehaviour::NonZeroId});
    }
    // Taken down in the reverse order of the start: the DoQ servers forward to knotd, so they go
    // before it.
    static void TearDownTestSuite() {
        servers_.clear();
        certificates_.reset();
        knot_.reset();
    }

    // Skipping here keeps the test bodies from running, and with them the accessors below, which
    // use the pointers unchecked.
    void SetUp() override {
        if (!knot_) GTEST_SKIP() << "needs knotd and certtool (knot, gnutls-bin)";
    }

    static std::string Port(int port) { return std::to_string(port); }
    // Looks the server up with at(), which throws for one that SetUpTestSuite did not start
    // instead of adding an empty entry to the map.
    static std::string Port(Server server) { return Port(servers_.at(server)->Port()); }
    static const DoqServer& Doq(Server server) { return *servers_.at(server); }
    static const TestCertificates& Certificates() { return *certificates_; }
    static KnotServer& Knot() { return *knot_; }
    // Option and path form one argument, so it can stand anywhere in an argument list as a single
    // element.
    static std::string TrustTestCA() { return "--tls-ca=" + certificates_->CA(); }

private:
    static inline std::unique_ptr<KnotServer> knot_;
    static inline std::unique_ptr<TestCertificates> certificates_;
    static inline std::map<Server, std::unique_ptr<DoqServer>> servers_;
};

// The records as the command line lists them, without the summary.
std::string RecordLines(const std::string& out) {
    // Lines that start with two semicolons are dropped: the footer among them names the server and
    // transport, which differ between TCP and QUIC for the same zone. The other lines stay in
    // their order, so comparing two results also compares the order of the records.
    std::istringstream lines(out);
    std::string records;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with(";;")) records += line + "\n";
    return records;
}

TEST_F(QuicKnotTest, DigsLayoutNamesQuicInItsFooterAndShowsIdZero) {
    // This test asks with dig's spelling of the option, +quic, where the others use --quic.
    const auto outcome = RunCli({"@127.0.0.1", "-p", Port(Server::Good), "+quic", TrustTestCA(), "www.quic.test"});
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Err;
    // DNS over QUIC requires the message ID 0, as the stream already ties an answer to its query.
    // The newline in the pattern makes sure that the 0 is the whole number.
    EXPECT_THAT(outcome.Out, HasSubstr(", id: 0\n"));
    EXPECT_THAT(outcome.Out, HasSubstr("www.quic.test.\t\t3600\tIN\tA\t192.0.2.80\n"));
    EXPECT_THAT(outcome.Out, HasSubstr(";; SERVER: 127.0.0.1#" + Port(Server::Good) + "(127.0.0.1) (QUIC)\n"));
}

// Runs the same lookup under different trust settings and checks exit status, stderr and stdout
// together, so a refused certificate has to fail without letting an answer through.
TEST_F(QuicKnotTest, TableOfServerChecks) {
    struct Row {
        const char* Label;
        std::vector<std::string> Arguments;
        int Status;
        std::string Error;  // a part of stderr; empty: none
    };
    const std::string good = Port(Server::Good);
    // The rows fix how the checks combine. A CA has to vouch for the certificate and the name or
    // address has to match. A pin without a CA is enough by itself, and one matching pin among
    // several will do. With both given, both must hold, so the right pin does not make up for the
    // wrong CA, nor the right CA for a wrong pin.
    const Row rows[] = {
        {"the address against the certificate's IP address", {"-p", good, TrustTestCA()}, 0, ""},
        {"the name against the certificate's name",
         {"-p", good, TrustTestCA(), "--tls-hostname", TestCertificates::ServerName}, 0, ""},
        {"a certificate without IP address, asked by address", {"-p", Port(Server::NameOnly), TrustTestCA()}, 2,
         "The name in the certificate does not match"},
        {"a certificate without IP address, asked by name",
         {"-p", Port(Server::NameOnly), TrustTestCA(), "--tls-hostname", TestCertificates::ServerName}, 0, ""},
        {"another name", {"-p", good, TrustTestCA(), "--tls-hostname", "other.quenvar.test"}, 2,
         "QUIC handshake with 127.0.0.1 port " + good +
             " failed: the server's certificate was not accepted for other.quenvar.test: The certificate is NOT "
             "trusted. The name in the certificate does not match"},
        {"another CA", {"-p", good, "--tls-ca", Certificates().OtherCA()}, 2, "The certificate issuer is unknown"},
        {"the system's store, which does not know the test CA", {"-p", good}, 2, "The certificate issuer is unknown"},
        {"an expired certificate", {"-p", Port(Server::Expired), TrustTestCA()}, 2,
         "The certificate chain uses expired certificate"},
        {"the right pin, no CA", {"-p", good, "--tls-pin", Certificates().ServerKeyPin()}, 0, ""},
        {"the right pin among others",
         {"-p", good, "--tls-pin", Certificates().OtherKeyPin(), "--tls-pin", Certificates().ServerKeyPin()}, 0, ""},
        {"a wrong pin", {"-p", good, "--tls-pin", Certificates().OtherKeyPin()}, 2,
         "QUIC: the public key of 127.0.0.1 port " + good + " matches no pin given (its pin is " +
             Certificates().ServerKeyPin() + ")"},
        {"the right pin and the right CA", {"-p", good, "--tls-pin", Certificates().ServerKeyPin(), TrustTestCA()}, 0,
         ""},
        {"the right pin and another CA",
         {"-p", good, "--tls-pin", Certificates().ServerKeyPin(), "--tls-ca", Certificates().OtherCA()}, 2,
         "The certificate issuer is unknown"},
        {"a wrong pin and the right CA", {"-p", good, "--tls-pin", Certificates().OtherKeyPin(), TrustTestCA()}, 2,
         "matches no pin given"},
        {"checks off", {"-p", Port(Server::Expired), "--tls-insecure"}, 0, "warning: --tls-insecure"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments{"@127.0.0.1", "www.quic.test", "--short", "--quic"};
        arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
        const auto outcome = RunCli(arguments);
        EXPECT_EQ(outcome.ExitStatus, row.Status) << row.Label << ": " << outcome.Err;
        // A row without a text demands an empty stderr. That is why the row with the checks off
        // names its warning although it succeeds with status 0.
        if (row.Error.empty()) EXPECT_EQ(outcome.Err, "") << row.Label;
        else EXPECT_THAT(outcome.Err, HasSubstr(row.Error)) << row.Label;
        // A lookup that passes prints both addresses of www in the order of the zone, and one that
        // fails prints nothing.
        EXPECT_EQ(outcome.Out, row.Status == 0 ? "192.0.2.80\n192.0.2.81\n" : "") << row.Label;
    }
}

// Separates the two kinds of failure by exit status: 2 when the server refuses or breaks the
// protocol, 3 when the time given with -w runs out.
TEST_F(QuicKnotTest, TableOfMisbehavingServers) {
    struct Row {
        const char* Label;
        std::vector<std::string> Arguments;
        int Status;
        std::string Error;  // a part of stderr
    };
    const auto server = [](Server s) { return "127.0.0.1 port " + Port(s); };
    // The refused ALPN has two rows with the same arguments, because a row checks one stretch of
    // text: the first ends at "TLS alert " and the second begins after the alert, whose wording is
    // left open. The code 0x178 is QUIC's base for TLS alerts, 0x100, plus the alert number 120.
    const Row rows[] = {
        {"a stream reset", {"-p", Port(Server::ResetStream)}, 2,
         "QUIC: " + server(Server::ResetStream) + " reset the query's stream with DOQ_REQUEST_CANCELLED (0x3)"},
        {"a connection closed with DOQ_INTERNAL_ERROR", {"-p", Port(Server::CloseConnection)}, 2,
         "QUIC: " + server(Server::CloseConnection) + " closed the connection with DOQ_INTERNAL_ERROR (0x1)"},
        {"a connection closed with DOQ_EXCESSIVE_LOAD", {"-p", Port(Server::CloseExcessiveLoad)}, 2,
         "closed the connection with DOQ_EXCESSIVE_LOAD (0x4)"},
        {"no ALPN chosen", {"-p", Port(Server::NoAlpn)}, 2,
         "QUIC handshake with " + server(Server::NoAlpn) + " failed: the server negotiated no ALPN \"doq\""},
        {"a server that refuses the ALPN offered", {"-p", Port(Server::OtherAlpn)}, 2,
         "QUIC handshake with " + server(Server::OtherAlpn) +
             " failed: the server closed the connection with the transport error CRYPTO_ERROR (0x178, TLS alert "},
        {"the same, named", {"-p", Port(Server::OtherAlpn)}, 2, "): it speaks no ALPN \"doq\""},
        {"a server that never answers", {"-p", Port(Server::Stall), "-w", "1000"}, 3,
         "no complete reply from 127.0.0.1 port " + Port(Server::Stall) + " within 1000 ms"},
        {"an answer with an ID other than 0", {"-p", Port(Server::NonZeroId)}, 2,
         "QUIC: 127.0.0.1 port " + Port(Server::NonZeroId) + " answered with the message ID "},
        // knotd's UDP port reads the handshake as a malformed query and drops it.
        {"QUIC on knotd's plain UDP port", {"-p", Port(Knot().Port()), "-w", "1000"}, 3,
         "QUIC handshake with 127.0.0.1 port " + Port(Knot().Port()) + " not complete in time"},
    };
    for (const auto& row : rows) {
        // The test CA is trusted in every row, so the certificate passes and the error comes from
        // what the server does.
        std::vector<std::string> arguments{"@127.0.0.1", "www.quic.test", "--short", "--quic", TrustTestCA()};
        arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
        const auto outcome = RunCli(arguments);
        EXPECT_EQ(outcome.ExitStatus, row.Status) << row.Label << ": " << outcome.Err;
        EXPECT_THAT(outcome.Err, HasSubstr(row.Error)) << row.Label;
        // Holds for all rows: nothing that such a server sent may be printed as an answer.
        EXPECT_EQ(outcome.Out, "") << row.Label;
    }
}

TEST_F(QuicKnotTest, ZoneTransferOverQuicGivesTheZoneThatTcpGives) {
    // The reference comes straight from knotd over TCP, without the DoQ server in between.
    const auto tcp = RunCli({"@127.0.0.1", "-p", Port(Knot().Port()), "quic.test", "AXFR"});
    ASSERT_EQ(tcp.ExitStatus, 0) << tcp.Err;
    const auto quic = RunCli({"@127.0.0.1", "-p", Port(Server::Good), "--quic", TrustTestCA(), "quic.test", "AXFR"});
    ASSERT_EQ(quic.ExitStatus, 0) << quic.Err;
    EXPECT_EQ(RecordLines(quic.Out), RecordLines(tcp.Out));
    // Guards the comparison above, which two empty lists would pass as well.
    EXPECT_THAT(RecordLines(quic.Out), HasSubstr("www.quic.test.\t\t3600\tIN\tAAAA\t2001:db8::80\n"));
    EXPECT_THAT(quic.Out, HasSubstr(";; SERVER: 127.0.0.1#" + Port(Server::Good) + "(127.0.0.1) (QUIC)\n"));

    const auto json =
        RunCli({"@127.0.0.1", "-p", Port(Server::Good), "--quic", TrustTestCA(), "--json", "quic.test", "AXFR"});
    ASSERT_EQ(json.ExitStatus, 0) << json.Err;
    // Parsing the whole output also proves that it is a single JSON document with no text around
    // it.
    const auto document = nlohmann::json::parse(json.Out);
    EXPECT_EQ(document["transport"], "QUIC");
    EXPECT_EQ(document["complete"], true);
}

// Shows that the client keeps opening its flow-control windows while it reads. If it did not, the
// server would have to stop in the middle of the zone and the transfer would not finish.
TEST_F(QuicKnotTest, ALargeZoneComesWholeOverQuic) {
    const auto tcp = RunCli({"@127.0.0.1", "-p", Port(Knot().Port()), "big.quic.test", "AXFR"});
    ASSERT_EQ(tcp.ExitStatus, 0) << tcp.Err;
    const auto quic =
        RunCli({"@127.0.0.1", "-p", Port(Server::Good), "--quic", TrustTestCA(), "big.quic.test", "AXFR"});
    ASSERT_EQ(quic.ExitStatus, 0) << quic.Err;
    EXPECT_EQ(RecordLines(quic.Out), RecordLines(tcp.Out));
    // The last record generated by BigZone(), so both transfers reached the end and were not cut
    // short alike.
    EXPECT_THAT(quic.Out, HasSubstr("host19999.big.quic.test."));
}

// From serial 1 the difference to 2, on one stream; from 2 the SOA alone.
TEST_F(QuicKnotTest, IxfrOverQuicGivesTheDifferenceOrTheSoaAlone) {
    Knot().ReplaceZone(IxfrZone(2));
    // The steady clock is not moved by changes of the system time, so the limit stays at 20
    // seconds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Asks knotd itself and not the DoQ server. The pattern is the serial followed by the refresh
    // value, so " 1 3600 " of the old zone does not match.
    while (RunCli({"@127.0.0.1", "-p", Port(Knot().Port()), "--short", "ixfr.quic.test", "SOA"}).Out.find(" 2 3600 ") ==
           std::string::npos) {
        // Ends the test at the limit, so a zone that fails to load does not leave the loop
        // running.
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "knotd never served serial 2";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::vector<std::string> overQuic{"@127.0.0.1", "-p", Port(Server::Good), "--quic", TrustTestCA(),
                                            "ixfr.quic.test", "IXFR"};
    // Each request works on its own copy of the common arguments, since --serial differs between
    // them.
    auto fromOne = overQuic;
    fromOne.insert(fromOne.end(), {"--serial", "1"});
    const auto difference = RunCli(fromOne);
    ASSERT_EQ(difference.ExitStatus, 0) << difference.Err;
    // The SOA line is split around its serial: soa + "2" + rest is the whole line at serial 2.
    const std::string soa = "ixfr.quic.test.\t\t3600\tIN\tSOA\tns1.ixfr.quic.test. hostmaster.ixfr.quic.test. ";
    const std::string rest = " 3600 900 604800 300\n";
    // The order of an IXFR with one difference: the new SOA, the old SOA and the records deleted,
    // the new SOA and the records added, and the new SOA again to close. www is in both parts,
    // with .10 as deleted and .11 as added.
    EXPECT_EQ(RecordLines(difference.Out), soa + "2" + rest + soa + "1" + rest +
                                               "gone.ixfr.quic.test.\t3600\tIN\tA\t192.0.2.2\n"
                                               "www.ixfr.quic.test.\t3600\tIN\tA\t192.0.2.10\n" +
                                               soa + "2" + rest +
                                               "new.ixfr.quic.test.\t3600\tIN\tA\t192.0.2.3\n"
                                               "www.ixfr.quic.test.\t3600\tIN\tA\t192.0.2.11\n" +
                                               soa + "2" + rest);
    EXPECT_THAT(difference.Out, HasSubstr("(QUIC)"));

    auto fromTwo = overQuic;
    fromTwo.insert(fromTwo.end(), {"--serial", "2"});
    // A client that is already at the current serial gets a single SOA, and this has to count as
    // success with status 0.
    const auto current = RunCli(fromTwo);
    ASSERT_EQ(current.ExitStatus, 0) << current.Err;
    EXPECT_EQ(RecordLines(current.Out), soa + "2" + rest);
}

// Transfers go through their own error texts, so the failures of the lookup table are checked here
// once more with AXFR. The first row pins the words put before the reason, the others the reason
// alone.
TEST_F(QuicKnotTest, ZoneTransfersFailInClearWords) {
    struct Row {
        const char* Label;
        Server Where;
        std::string Error;
    };
    const Row rows[] = {
        {"a server that resets the transfer's stream", Server::ResetStream,
         "Zone transfer over QUIC refused: QUIC: 127.0.0.1 port " + Port(Server::ResetStream) +
             " reset the query's stream with DOQ_REQUEST_CANCELLED (0x3)"},
        {"a server that closes the connection", Server::CloseConnection,
         "closed the connection with DOQ_INTERNAL_ERROR (0x1)"},
        {"a server that answers with an ID other than 0", Server::NonZeroId, "answered with the message ID "},
    };
    for (const auto& row : rows) {
        const auto outcome =
            RunCli({"@127.0.0.1", "-p", Port(row.Where), "--quic", TrustTestCA(), "quic.test", "AXFR"});
        EXPECT_EQ(outcome.ExitStatus, 2) << row.Label << ": " << outcome.Err;
        EXPECT_THAT(outcome.Err, HasSubstr(row.Error)) << row.Label;
    }
}

// In a batch on one connection, each stream the server resets (here every
// one from the second query on) fails its own line alone: the line before
// is answered, and no line opens a connection of its own.
TEST_F(QuicKnotTest, StreamResetsInABatchFailOnlyTheirLines) {
    // A server of its own, because no server of the suite begins to misbehave at the second query.
    // The last value is that starting point.
    DoqServer doq(Certificates().Server(), Certificates().ServerKey(), Knot().Port(),
                  {DoqMisbehaviour::ResetStream, RequestCancelled, 2});
    // The first line is query 1 and gets its answer; lines two and three are queries 2 and 3,
    // which are reset.
    const testing::TempFile batch("www.quic.test A\nmail.quic.test A\nns1.quic.test A\n");
    const auto outcome =
        RunCli({"@127.0.0.1", "-p", Port(doq.Port()), "--quic", TrustTestCA(), "--short", "-f", batch.Path()});
    // Two failed lines make the status 2 for the whole batch, although the first line was answered
    // and printed.
    EXPECT_EQ(outcome.ExitStatus, 2) << outcome.Err;
    EXPECT_EQ(outcome.Out, "192.0.2.80\n192.0.2.81\n");
    const std::string reset = "reset the query's stream with DOQ_REQUEST_CANCELLED (0x3)";
    const auto first = outcome.Err.find(reset);
    ASSERT_NE(first, std::string::npos) << outcome.Err;
    // The search goes on behind the first match, so it takes a second message of its own to pass.
    EXPECT_NE(outcome.Err.find(reset, first + 1), std::string::npos) << "the third line fails too: " << outcome.Err;
    // The server is new, so its count starts at 0 and can be compared directly. A client that
    // reconnected after a reset would bring it to 2 or more.
    EXPECT_EQ(doq.Handshakes(), 1);
}

// Every lookup of a run goes over the run's one connection to the server.
TEST_F(QuicKnotTest, TheLookupsOfARunShareOneConnection) {
    struct Row {
        const char* Label;
        std::vector<std::string> Arguments;
        int Queries;
    };
    // The three rows are the ways to get several lookups from one command: several types, a
    // repetition and several questions. The last column is the number of queries the server has to
    // see.
    const Row rows[] = {
        {"four types of a name, at once", {"www.quic.test", "A", "AAAA", "MX", "TXT"}, 4},
        {"a lookup repeated", {"--repeat", "3", "www.quic.test"}, 3},
        {"two questions", {"www.quic.test", "A", "mail.quic.test", "A"}, 2},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments{"@127.0.0.1", "-p", Port(Server::Good), "--quic", TrustTestCA(), "--short"};
        arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
        // The good server is shared with the other tests, so both counts are noted before the run
        // and the differences compared afterwards.
        const int handshakes = Doq(Server::Good).Handshakes();
        const int queries = Doq(Server::Good).Queries();
        const auto outcome = RunCli(arguments);
        EXPECT_EQ(outcome.ExitStatus, 0) << row.Label << ": " << outcome.Err;
        EXPECT_EQ(Doq(Server::Good).Handshakes() - handshakes, 1) << row.Label;
        // Checks that each lookup really reached the server. Without it, a run that skipped some
        // of them could still show one handshake.
        EXPECT_EQ(Doq(Server::Good).Queries() - queries, row.Queries) << row.Label;
    }
}

// A batch of 100 lines goes over one QUIC connection, each query on its own
// stream, the answers in the lines' order.
TEST_F(QuicKnotTest, AHundredLineBatchGoesOverOneConnection) {
    std::string lines;
    std::string expected;
    // The lines alternate between a name with two addresses and one with a single address, so
    // answers printed out of order would change the output. The 100 lines give 50 × 2 + 50 = 150
    // lines of output.
    for (int i = 0; i < 100; ++i) {
        lines += (i % 2 == 0 ? "www.quic.test A\n" : "mail.quic.test A\n");
        expected += (i % 2 == 0 ? "192.0.2.80\n192.0.2.81\n" : "192.0.2.25\n");
    }
    const testing::TempFile batch(lines);
    const int before = Doq(Server::Good).Handshakes();
    const int queriesBefore = Doq(Server::Good).Queries();
    const auto outcome =
        RunCli({"@127.0.0.1", "-p", Port(Server::Good), "--quic", TrustTestCA(), "--short", "-f", batch.Path()});
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Err;
    // One comparison covers both content and order, whatever order the streams finished in.
    EXPECT_EQ(outcome.Out, expected);
    EXPECT_EQ(Doq(Server::Good).Handshakes() - before, 1);
    // The batch holds just two different questions, yet all 100 lines have to arrive as queries: a
    // repeated line is asked again and not answered from an earlier reply.
    EXPECT_EQ(Doq(Server::Good).Queries() - queriesBefore, 100);
}

}  // namespace
}  // namespace quenvar
