// One connection per server for a whole run, against real servers: knotd for
// TCP, dnsdist in front of it for TLS and HTTPS, each behind a relay that
// counts the connections that quenvar-cli opens. A batch of 100 names, 20
// repetitions and five types each take one connection; a server that ends
// its connections after ten replies gets the rest on new ones, none lost,
// and the output stays in the order of the input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "CountingRelay.h"
#include "DnsdistServer.h"
#include "KnotServer.h"
#include "TempFile.h"
#include "TestCertificates.h"

namespace quenvar {
namespace {

using testing::CountingRelay;
using testing::DnsdistServer;
using testing::KnotServer;
using testing::KnotZone;
using testing::RunCli;
using testing::TempFile;
using testing::TestCertificates;

const KnotZone kZone{"reuse.test.",
                     "$ORIGIN reuse.test.\n"
                     "$TTL 3600\n"
                     "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                     "@     IN NS  ns1\n"
                     "@     IN MX  10 mail\n"
                     "@     IN TXT \"reuse\"\n"
                     "ns1   IN A   192.0.2.53\n"
                     "mail  IN A   192.0.2.25\n"
                     "www   IN A   192.0.2.80\n"};

// The names of the batch, each with its one address, in the order asked.
struct NameAndAddress {
    std::string Name;
    std::string Address;
};
const NameAndAddress kNames[] = {
    {"ns1.reuse.test", "192.0.2.53"}, {"mail.reuse.test", "192.0.2.25"}, {"www.reuse.test", "192.0.2.80"}};

class ConnectionReuseKnotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KnotServer::Available() || !DnsdistServer::Available() || !TestCertificates::Available()) return;
        knot_ = std::make_unique<KnotServer>(std::vector<KnotZone>{kZone});
        certificates_ = std::make_unique<TestCertificates>();
        dnsdist_ = std::make_unique<DnsdistServer>(knot_->Port(), kZone.Origin, *certificates_);
    }
    static void TearDownTestSuite() {
        dnsdist_.reset();
        certificates_.reset();
        knot_.reset();
    }

    void SetUp() override {
        if (!dnsdist_) GTEST_SKIP() << "needs knotd, dnsdist and certtool (knot, dnsdist, gnutls-bin)";
    }

    struct Transport {
        const char* Name;
        int Port;                        // the real server's port, behind the relay
        std::vector<std::string> Words;  // how the command line picks the transport
    };
    static std::vector<Transport> Transports() {
        const std::string ca = "--tls-ca=" + certificates_->CA();
        return {{"TCP", knot_->Port(), {"--tcp"}},
                {"TLS", dnsdist_->TlsPort(), {"--tls", ca}},
                {"HTTPS", dnsdist_->HttpsPort(), {"--https", ca}}};
    }

    // quenvar-cli asking 127.0.0.1 on the relay's port with --short.
    static testing::ProcessOutcome RunThrough(const CountingRelay& relay, const Transport& transport,
                                              std::vector<std::string> words) {
        std::vector<std::string> arguments{"@127.0.0.1", "-p", std::to_string(relay.Port()), "--short"};
        arguments.insert(arguments.end(), transport.Words.begin(), transport.Words.end());
        arguments.insert(arguments.end(), words.begin(), words.end());
        return RunCli(arguments);
    }

    // A batch file of count names, and the output that --short gives for it.
    struct Batch {
        std::string Lines;
        std::string Output;
    };
    static Batch BatchOf(int count) {
        Batch batch;
        for (int i = 0; i < count; ++i) {
            const NameAndAddress& name = kNames[i % std::size(kNames)];
            batch.Lines += name.Name + "\n";
            batch.Output += name.Address + "\n";
        }
        return batch;
    }

private:
    static inline std::unique_ptr<KnotServer> knot_;
    static inline std::unique_ptr<TestCertificates> certificates_;
    static inline std::unique_ptr<DnsdistServer> dnsdist_;
};

TEST_F(ConnectionReuseKnotTest, ABatchOfAHundredNamesTakesOneConnection) {
    const Batch batch = BatchOf(100);
    const TempFile names(batch.Lines);
    for (const Transport& transport : Transports()) {
        const CountingRelay relay(transport.Port);
        const auto run = RunThrough(relay, transport, {"-f", names.Path()});
        EXPECT_EQ(run.ExitStatus, 0) << transport.Name << ": " << run.Err;
        EXPECT_EQ(run.Out, batch.Output) << transport.Name;
        EXPECT_EQ(relay.Connections(), 1) << transport.Name;
    }
}

TEST_F(ConnectionReuseKnotTest, TwentyRepetitionsTakeOneConnection) {
    for (const Transport& transport : Transports()) {
        const CountingRelay relay(transport.Port);
        const auto run = RunThrough(relay, transport, {"--repeat", "20", "www.reuse.test"});
        EXPECT_EQ(run.ExitStatus, 0) << transport.Name << ": " << run.Err;
        EXPECT_EQ(relay.Connections(), 1) << transport.Name;
    }
}

TEST_F(ConnectionReuseKnotTest, FiveTypesTakeOneConnectionAndPrintInTheOrderTyped) {
    for (const Transport& transport : Transports()) {
        const CountingRelay relay(transport.Port);
        const auto run = RunThrough(relay, transport, {"reuse.test", "SOA", "NS", "MX", "TXT", "A"});
        EXPECT_EQ(run.ExitStatus, 0) << transport.Name << ": " << run.Err;
        EXPECT_EQ(run.Out,
                  "ns1.reuse.test. hostmaster.reuse.test. 2024010101 3600 900 604800 300\n"
                  "ns1.reuse.test.\n"
                  "10 mail.reuse.test.\n"
                  "\"reuse\"\n")
            << transport.Name;
        EXPECT_EQ(relay.Connections(), 1) << transport.Name;
    }
}

TEST_F(ConnectionReuseKnotTest, ATcpServerThatEndsConnectionsAfterTenRepliesLosesNoLookup) {
    const Batch batch = BatchOf(100);
    const TempFile names(batch.Lines);
    const Transport tcp = Transports().front();
    const CountingRelay relay(tcp.Port, /*closeAfterReplies=*/10);
    const auto run = RunThrough(relay, tcp, {"-f", names.Path()});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, batch.Output);
    EXPECT_EQ(relay.Connections(), 10);
}

TEST_F(ConnectionReuseKnotTest, TypesSentTogetherOverTcpGoAgainWhenTheServerEndsTheConnection) {
    const Transport tcp = Transports().front();
    const CountingRelay relay(tcp.Port, /*closeAfterReplies=*/2);
    const auto run = RunThrough(relay, tcp, {"reuse.test", "SOA", "NS", "MX", "TXT", "A"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "ns1.reuse.test. hostmaster.reuse.test. 2024010101 3600 900 604800 300\n"
              "ns1.reuse.test.\n"
              "10 mail.reuse.test.\n"
              "\"reuse\"\n");
    EXPECT_EQ(relay.Connections(), 3);
}

}  // namespace
}  // namespace quenvar
