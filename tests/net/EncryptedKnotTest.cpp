// DNS over TLS, HTTPS and QUIC against real servers: dnsdist (and the test
// kit's DoQ server) on 127.0.0.1 in front of a knotd with the tests' own zone,
// with certificates of a throwaway CA. The same questions over UDP, TCP, TLS,
// HTTPS and QUIC give the same records;
// every certificate that must be refused is, with clear words and exit 2; a
// zone transfer over TLS gives the zone that TCP gives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ChildProcess.h"
#include "CliBinary.h"
#include "DnsdistServer.h"
#include "DoqServer.h"
#include "HostLookup.h"
#include "KnotServer.h"
#include "TestCertificates.h"
#include "TlsIOHandler.h"

namespace quenvar {
namespace {

using testing::RunCli;
using testing::DnsdistServer;
using testing::DoqServer;
using testing::KnotServer;
using testing::KnotZone;
using testing::TestCertificates;
using ::testing::HasSubstr;

// The tests lean on exact contents here: www has two A records and one AAAA but neither MX nor
// TXT, so asking www for all four types covers both filled and empty answers. The two A addresses,
// in this order, are also the literal output expected of the --short lookups, so a change to www
// means changing those strings too.
const KnotZone kZone{"encrypted.test.",
                     "$ORIGIN encrypted.test.\n"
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

// A throwaway TSIG key, and a zone that makes knotd know it.
constexpr const char* kTsigKey = "hmac-sha512:encrypted.key:q4J2f8rX0mJwGm4y9nS2c0h1Tt0X8y3bQk1oV5s7eZ8=";
const KnotZone kKeyedZone{"keyed.test.",
                          "$ORIGIN keyed.test.\n$TTL 3600\n@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
                          "@ IN NS ns1\nns1 IN A 192.0.2.53\nwww IN A 192.0.2.90\nwww IN AAAA 2001:db8::90\n",
                          {},
                          kTsigKey};

// One knotd, one set of certificates and one dnsdist for the whole suite.
class EncryptedKnotTest : public ::testing::Test {
protected:
    // The order follows the constructor arguments: dnsdist and the DoQ server both need knotd's
    // port and the certificates, so those two exist first. When a needed program is missing, the
    // early return leaves all four pointers null, which SetUp turns into a skip.
    static void SetUpTestSuite() {
        if (!KnotServer::Available() || !DnsdistServer::Available() || !TestCertificates::Available()) return;
        knot_ = std::make_unique<KnotServer>(std::vector<KnotZone>{kZone, kKeyedZone});
        certificates_ = std::make_unique<TestCertificates>();
        dnsdist_ = std::make_unique<DnsdistServer>(knot_->Port(), kZone.Origin, *certificates_);
        doq_ = std::make_unique<DoqServer>(certificates_->Server(), certificates_->ServerKey(), knot_->Port());
    }
    // Reverse order of the set-up: both front ends go before the certificates and the knotd they
    // were built with. reset() on a null pointer does nothing, so this also holds after the early
    // return in SetUpTestSuite.
    static void TearDownTestSuite() {
        doq_.reset();
        dnsdist_.reset();
        certificates_.reset();
        knot_.reset();
    }

    // A null dnsdist_ stands for a suite that was not set up. Skipping here keeps the test bodies
    // from running, and they must not run then, because the accessors below dereference the
    // pointers without a check.
    void SetUp() override {
        if (!dnsdist_) GTEST_SKIP() << "needs knotd, dnsdist and certtool (knot, dnsdist, gnutls-bin)";
    }

    static std::string Port(int port) { return std::to_string(port); }
    static const TestCertificates& Certificates() { return *certificates_; }
    static const DnsdistServer& Dnsdist() { return *dnsdist_; }
    static const DoqServer& Doq() { return *doq_; }
    static const KnotServer& Knot() { return *knot_; }
    // Gives option and value as one argument, so it takes a single place in an argument list. Some
    // tests pick a list's third element as a label, which depends on how many elements come before
    // it.
    static std::string TrustTestCA() { return "--tls-ca=" + certificates_->CA(); }

private:
    // Static because GoogleTest makes a new fixture object for each test, while the servers have
    // to outlive them all. The pointers are filled in SetUpTestSuite and emptied in
    // TearDownTestSuite; tests reach them through the accessors.
    static inline std::unique_ptr<KnotServer> knot_;
    static inline std::unique_ptr<TestCertificates> certificates_;
    static inline std::unique_ptr<DnsdistServer> dnsdist_;
    static inline std::unique_ptr<DoqServer> doq_;
};

// The JSON lines of one run, one document per type.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> documents;
    std::istringstream lines(out);
    // parse() throws on anything that is not JSON, an empty line included, so stray text on stdout
    // fails the calling test. The newline at the end of the output yields no extra line.
    for (std::string line; std::getline(lines, line);) documents.push_back(nlohmann::json::parse(line));
    return documents;
}

TEST_F(EncryptedKnotTest, TheSameQuestionsGiveTheSameRecordsOverEveryTransport) {
    const std::vector<std::string> question{"@127.0.0.1", "--json", "www.encrypted.test", "A", "AAAA", "MX", "TXT"};
    // UDP is the reference that the other transports are measured against. The lambda is called on
    // the spot, so that the port can be added to a copy and the question itself stays unchanged
    // for the loop below.
    const auto udp = RunCli([&] {
        auto arguments = question;
        arguments.insert(arguments.end(), {"-p", Port(Knot().Port())});
        return arguments;
    }());
    ASSERT_EQ(udp.ExitStatus, 0) << udp.Err;
    const auto expected = JsonLines(udp.Out);
    // One document for each of the four types. This stops the test if the count is off, because
    // expected is indexed by position further down.
    ASSERT_EQ(expected.size(), 4u);

    struct Transport {
        // The value the JSON field "transport" must have, not merely a label; that is why both
        // HTTPS rows carry the same name.
        const char* Name;
        std::vector<std::string> Arguments;
    };
    // The HTTPS row with --https-get takes port and path from its URL, so it has no -p; the other
    // rows give the port on its own.
    const Transport transports[] = {
        {"TCP", {"-p", Port(Knot().Port()), "--tcp"}},
        {"TLS", {"-p", Port(Dnsdist().TlsPort()), "--tls", TrustTestCA()}},
        {"HTTPS", {"-p", Port(Dnsdist().HttpsPort()), "--https", TrustTestCA()}},
        {"HTTPS", {"--https-get", "--https=https://127.0.0.1:" + Port(Dnsdist().HttpsPort()) + "/dns-query",
                   TrustTestCA()}},
        {"QUIC", {"-p", Port(Doq().Port()), "--quic", TrustTestCA()}},
    };
    for (const auto& transport : transports) {
        auto arguments = question;
        arguments.insert(arguments.end(), transport.Arguments.begin(), transport.Arguments.end());
        const auto outcome = RunCli(arguments);
        ASSERT_EQ(outcome.ExitStatus, 0) << transport.Name << ": " << outcome.Err;
        const auto documents = JsonLines(outcome.Out);
        // Must stop the test rather than only record a failure, since the loop below uses the
        // index of one list to read the other.
        ASSERT_EQ(documents.size(), expected.size()) << transport.Name;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            EXPECT_EQ(documents[i]["transport"], transport.Name);
            // Only the record sections are compared, because the documents as a whole differ at
            // least in "transport". JSON arrays are equal only when their elements stand in the
            // same order, so the two A records of www must come in the same order as over UDP.
            for (const char* section : {"answerRRs", "authorityRRs", "additionalRRs"})
                EXPECT_EQ(documents[i][section], expected[i][section]) << transport.Name << " " << section << " " << i;
        }
    }
    EXPECT_EQ(expected[0]["transport"], "UDP");
    // Keeps the comparison from passing on empty answers: document 0 belongs to A, the first type
    // asked, and www has two A records.
    EXPECT_EQ(expected[0]["answerRRs"].size(), 2u);
}

// Signed queries over TLS (pipelined, one per type), HTTPS (ID 0, POST and
// GET) and QUIC (ID 0, a stream each) reach knotd through dnsdist and the
// DoQ server, and its signed replies are checked.
TEST_F(EncryptedKnotTest, TsigSignsAndChecksOverTlsHttpsAndQuic) {
    const std::string https = "--https=https://127.0.0.1:" + Port(Dnsdist().HttpsPort()) + "/dns-query";
    const std::vector<std::vector<std::string>> transports = {
        {"-p", Port(Dnsdist().TlsPort()), "--tls", TrustTestCA()},
        {"-p", Port(Dnsdist().HttpsPort()), "--https", TrustTestCA()},
        {"--https-get", https, TrustTestCA()},
        {"-p", Port(Doq().Port()), "--quic", TrustTestCA()},
    };
    // Algorithm and key name are those of kTsigKey and only the secret differs. The server
    // therefore knows the key but finds that the signature does not match, which gives BADSIG; an
    // unknown key name would give BADKEY instead.
    const std::string wrongSecret = "hmac-sha512:encrypted.key:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    for (const auto& transport : transports) {
        // The key stands at index 2, after the server and -y, and the second run below overwrites
        // it there. Anything inserted before it would shift that index.
        std::vector<std::string> arguments = {"@127.0.0.1", "-y", kTsigKey, "www.keyed.test", "A", "AAAA"};
        arguments.insert(arguments.end(), transport.begin(), transport.end());
        const auto good = RunCli(arguments);
        EXPECT_EQ(good.ExitStatus, 0) << transport[2] << ": " << good.Err;
        EXPECT_THAT(good.Out, HasSubstr("192.0.2.90")) << transport[2];
        EXPECT_THAT(good.Out, HasSubstr("2001:db8::90")) << transport[2];

        // The same command line with just the secret swapped, so a refusal can only come from the
        // signature.
        arguments[2] = wrongSecret;
        const auto wrong = RunCli(arguments);
        EXPECT_EQ(wrong.ExitStatus, 2) << transport[2];
        EXPECT_THAT(wrong.Err, HasSubstr("the server refused the TSIG key: BADSIG")) << transport[2];
    }
}

TEST_F(EncryptedKnotTest, TableOfServerChecks) {
    struct Row {
        const char* Label;
        std::vector<std::string> Arguments;
        // Independent of Error: the row with checks off succeeds with 0 and still has to print a
        // warning. In this table 2 goes with a refusal or an unusable server, and 3 with a time
        // limit that ran out.
        int Status;
        std::string Error;  // a part of stderr; empty: none
    };
    const std::string tls = Port(Dnsdist().TlsPort());
    const std::string https = Port(Dnsdist().HttpsPort());
    const Row rows[] = {
        {"the address against the certificate's IP address", {"-p", tls, "--tls", TrustTestCA()}, 0, ""},
        {"the name against the certificate's name",
         {"-p", tls, "--tls", TrustTestCA(), "--tls-hostname", TestCertificates::ServerName}, 0, ""},
        {"a certificate without IP address, asked by address",
         {"-p", Port(Dnsdist().NameOnlyTlsPort()), "--tls", TrustTestCA()}, 2,
         "The name in the certificate does not match"},
        {"a certificate without IP address, asked by name",
         {"-p", Port(Dnsdist().NameOnlyTlsPort()), "--tls", TrustTestCA(), "--tls-hostname",
          TestCertificates::ServerName},
         0, ""},
        {"another name", {"-p", tls, "--tls", TrustTestCA(), "--tls-hostname", "other.quenvar.test"}, 2,
         "not accepted for other.quenvar.test: The certificate is NOT trusted. The name in the certificate does not match"},
        {"another CA", {"-p", tls, "--tls", "--tls-ca", Certificates().OtherCA()}, 2, "The certificate issuer is unknown"},
        {"the system's store, which does not know the test CA", {"-p", tls, "--tls"}, 2,
         "The certificate issuer is unknown"},
        {"an expired certificate", {"-p", Port(Dnsdist().ExpiredTlsPort()), "--tls", TrustTestCA()}, 2,
         "The certificate chain uses expired certificate"},
        {"the right pin, no CA", {"-p", tls, "--tls", "--tls-pin", Certificates().ServerKeyPin()}, 0, ""},
        {"the right pin among others", {"-p", https, "--https", "--tls-pin", Certificates().OtherKeyPin(), "--tls-pin",
                                        Certificates().ServerKeyPin()},
         0, ""},
        {"a wrong pin", {"-p", tls, "--tls", "--tls-pin", Certificates().OtherKeyPin()}, 2,
         "matches no pin given (its pin is " + Certificates().ServerKeyPin() + ")"},
        // A pin with a CA file: the key and the chain must both hold.
        {"the right pin and the right CA", {"-p", tls, "--tls", "--tls-pin", Certificates().ServerKeyPin(), TrustTestCA()},
         0, ""},
        {"the right pin and another CA",
         {"-p", tls, "--tls", "--tls-pin", Certificates().ServerKeyPin(), "--tls-ca", Certificates().OtherCA()}, 2,
         "The certificate issuer is unknown"},
        {"a wrong pin and the right CA", {"-p", tls, "--tls", "--tls-pin", Certificates().OtherKeyPin(), TrustTestCA()},
         2, "matches no pin given (its pin is " + Certificates().ServerKeyPin() + ")"},
        {"the right pin and the right CA, for another name",
         {"-p", tls, "--tls", "--tls-pin", Certificates().ServerKeyPin(), TrustTestCA(), "--tls-hostname",
          "other.quenvar.test"},
         2, "not accepted for other.quenvar.test"},
        {"checks off", {"-p", Port(Dnsdist().ExpiredTlsPort()), "--tls", "--tls-insecure"}, 0, "warning: --tls-insecure"},
        {"HTTPS with another CA", {"-p", https, "--https", "--tls-ca", Certificates().OtherCA()}, 2,
         "The certificate issuer is unknown"},
        {"HTTPS on a wrong path", {"--https=https://127.0.0.1:" + https + "/nope", TrustTestCA()}, 2,
         "answered with HTTP status 404 (Not Found)"},
        {"HTTPS on the DNS over TLS port", {"-p", tls, "--https", TrustTestCA()}, 2, "does not offer HTTP/2 (ALPN h2)"},
        // dnsdist ends an HTTP/2 connection that begins with anything else.
        {"TLS on the HTTPS port", {"-p", https, "--tls", TrustTestCA()}, 2,
         "closed the connection before its reply was complete"},
        // knotd reads the handshake as the length of a query and waits for the rest.
        {"TLS on knotd's plain TCP port", {"-p", Port(Knot().Port()), "--tls", TrustTestCA(), "-w", "1000"}, 3,
         "no complete reply from 127.0.0.1 port " + Port(Knot().Port()) + " within 1000 ms (TLS handshake with"},
    };
    for (const auto& row : rows) {
        // No type is named, so the lookup asks for A: the expected output has the two IPv4
        // addresses of www and not its AAAA record.
        std::vector<std::string> arguments{"@127.0.0.1", "www.encrypted.test", "--short"};
        arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
        const auto outcome = RunCli(arguments);
        EXPECT_EQ(outcome.ExitStatus, row.Status) << row.Label << ": " << outcome.Err;
        // An empty Error needs its own exact comparison, since every string contains the empty
        // string and HasSubstr would accept any output on stderr.
        if (row.Error.empty()) EXPECT_EQ(outcome.Err, "") << row.Label;
        else EXPECT_THAT(outcome.Err, HasSubstr(row.Error)) << row.Label;
        // A row that fails must leave stdout empty, so that no record from a refused server
        // reaches the caller.
        EXPECT_EQ(outcome.Out, row.Status == 0 ? "192.0.2.80\n192.0.2.81\n" : "") << row.Label;
    }
}

// The zone's records as the command line lists them, without the summary.
std::string RecordLines(const std::string& out) {
    std::istringstream lines(out);
    std::string records;
    // The lines starting with ";;" name the server's port and the transport, which differ between
    // two runs over different transports. getline strips the newline, so it is put back to keep
    // records apart.
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with(";;")) records += line + "\n";
    return records;
}

TEST_F(EncryptedKnotTest, ZoneTransferOverTlsGivesTheZoneThatTcpGives) {
    const auto tcp = RunCli({"@127.0.0.1", "-p", Port(Knot().Port()), "encrypted.test", "AXFR"});
    ASSERT_EQ(tcp.ExitStatus, 0) << tcp.Err;
    const auto tls = RunCli({"@127.0.0.1", "-p", Port(Dnsdist().TlsPort()), "--tls", TrustTestCA(), "encrypted.test", "AXFR"});
    ASSERT_EQ(tls.ExitStatus, 0) << tls.Err;

    // Compares text, so the order of the records counts as well as their content.
    EXPECT_EQ(RecordLines(tls.Out), RecordLines(tcp.Out));
    // Shows that the equal lists above are not both empty, and fixes the tab-separated layout of a
    // record line.
    EXPECT_THAT(RecordLines(tls.Out), HasSubstr("www.encrypted.test.\t3600\tIN\tAAAA\t2001:db8::80\n"));
    EXPECT_THAT(tcp.Out, HasSubstr(";; SERVER: 127.0.0.1#" + Port(Knot().Port()) + "(127.0.0.1) (TCP)\n"));
    EXPECT_THAT(tls.Out, HasSubstr(";; SERVER: 127.0.0.1#" + Port(Dnsdist().TlsPort()) + "(127.0.0.1) (TLS)\n"));

    const auto json = RunCli({"@127.0.0.1", "-p", Port(Dnsdist().TlsPort()), "--tls", TrustTestCA(), "--json",
                              "encrypted.test", "AXFR"});
    ASSERT_EQ(json.ExitStatus, 0) << json.Err;
    // A transfer prints one JSON document for the whole zone, so the output is parsed in one piece
    // instead of through JsonLines.
    const auto document = nlohmann::json::parse(json.Out);
    EXPECT_EQ(document["transport"], "TLS");
    EXPECT_EQ(document["complete"], true);
}

TEST_F(EncryptedKnotTest, ZoneTransferOverTlsChecksTheCertificateToo) {
    const auto outcome = RunCli({"@127.0.0.1", "-p", Port(Dnsdist().ExpiredTlsPort()), "--tls", TrustTestCA(),
                                 "encrypted.test", "AXFR"});
    EXPECT_EQ(outcome.ExitStatus, 2);
    EXPECT_THAT(outcome.Err, HasSubstr("The certificate chain uses expired certificate"));
    // The certificate must be refused before any part of the zone is printed.
    EXPECT_EQ(outcome.Out, "");
}

// The TLS, HTTP/2, QUIC and HMAC code is a module of its own, which a lookup
// over TLS (or one signed with TSIG) opens, and which then does its work.
TEST_F(EncryptedKnotTest, LookupsThatNeedTheCryptoModuleLoadIt) {
    const std::vector<std::vector<std::string>> lookups = {
        {"-p", Port(Dnsdist().TlsPort()), "--tls", TrustTestCA()},
        {"-p", Port(Dnsdist().HttpsPort()), "--https", TrustTestCA()},
        {"-p", Port(Doq().Port()), "--quic", TrustTestCA()},
    };
    for (const auto& transport : lookups) {
        std::vector<std::string> arguments{"@127.0.0.1", "www.encrypted.test", "--short"};
        arguments.insert(arguments.end(), transport.begin(), transport.end());
        // LD_DEBUG=files makes the dynamic loader of glibc report on stderr each library it opens.
        // That is how the test sees what was loaded, and why stderr is searched here rather than
        // expected to be empty.
        const auto run = RunCli(arguments, {{"LD_DEBUG", "files"}});
        EXPECT_EQ(run.ExitStatus, 0) << transport[2] << ": " << run.Err;
        EXPECT_EQ(run.Out, "192.0.2.80\n192.0.2.81\n") << transport[2];
        EXPECT_THAT(run.Err, HasSubstr("quenvar-crypto.so")) << transport[2];
        EXPECT_THAT(run.Err, HasSubstr("libgnutls")) << transport[2];
        if (transport[2] == "--quic") {
            EXPECT_THAT(run.Err, HasSubstr("libngtcp2")) << transport[2];
        }
    }
    // Plain DNS with a signature: no encrypted transport is involved, so the TSIG key alone must
    // be what brings in the module.
    const auto signedLookup = RunCli({"@127.0.0.1", "-p", Port(Knot().Port()), "-y", kTsigKey, "--short",
                                      "www.keyed.test"},
                                     {{"LD_DEBUG", "files"}});
    EXPECT_EQ(signedLookup.ExitStatus, 0) << signedLookup.Err;
    EXPECT_EQ(signedLookup.Out, "192.0.2.90\n");
    EXPECT_THAT(signedLookup.Err, HasSubstr("quenvar-crypto.so"));
}

// A second connection to the same server under the same checks resumes the
// first one's session (a session ticket); other checks start afresh, so that
// resuming never skips a check that a full handshake makes.
TEST_F(EncryptedKnotTest, ASecondConnectionResumesTheSessionOfTheFirst) {
    const TSocketAddress address = LookupHost("127.0.0.1", Dnsdist().TlsPort(), Id_IPv4, SOCK_STREAM);
    // www.encrypted.test A, framed for TCP.
    const TBytes query = FromHex("0024 1234 0100 0001 0000 0000 0000 03777777 09656E63727970746564 0474657374 00"
                                 " 0001 0001");
    // Whether the handshake resumed; one exchange takes in the ticket that a
    // TLS 1.3 server sends after the handshake.
    const auto connect = [&](const TTlsSettings& settings) {
        TIdTLSIOHandler tls;
        tls.Settings = settings;
        tls.ConnectTimeout = 10000;
        tls.ReadTimeout = 10000;
        tls.Open(address);
        const bool resumed = tls.SessionResumed();
        tls.Write(query);
        // Reads the two-byte length first and then exactly that many bytes, so the whole reply is
        // taken in before the connection closes.
        const TBytes reply = tls.ReadBytes(tls.ReadUInt16());
        // A reply repeats the ID of its query, and 0x12 is the first byte of 0x1234.
        EXPECT_EQ(reply.at(0), 0x12);
        tls.Close();
        return resumed;
    };
    TTlsSettings pinned;
    pinned.CAFile = Certificates().CA();
    pinned.Hostname = TestCertificates::ServerName;
    pinned.Pins = {Certificates().ServerKeyPin()};
    // Differs from pinned in the pins alone, CA and name staying the same, so the last connection
    // below shows that one changed check is enough to prevent resuming.
    TTlsSettings unpinned = pinned;
    unpinned.Pins.clear();

    // The order of these four calls matters: the first has no earlier session to resume, and the
    // later ones are judged by what it left behind. The third shows that resuming works more than
    // once.
    EXPECT_FALSE(connect(pinned)) << "the first connection";
    EXPECT_TRUE(connect(pinned)) << "the second connection, same checks";
    EXPECT_TRUE(connect(pinned)) << "the third connection, same checks";
    EXPECT_FALSE(connect(unpinned)) << "other checks";

    // A session is not kept past a failed check: the wrong pin is refused
    // on every connection, never let through by a resumed session.
    TTlsSettings wrongPin = pinned;
    // CA and name remain the right ones, which leaves the pin as the only ground for refusal.
    wrongPin.Pins = {Certificates().OtherKeyPin()};
    // Two attempts, because a session wrongly kept from the first would only show in the second.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TIdTLSIOHandler tls;
        tls.Settings = wrongPin;
        tls.ConnectTimeout = 10000;
        // Open itself must throw, so a refused server does not get as far as being sent a query.
        EXPECT_THROW(tls.Open(address), EIdCertificateError) << "attempt " << attempt;
    }
}

}  // namespace
}  // namespace quenvar
