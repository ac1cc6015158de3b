// TSIG against a real knotd on 127.0.0.1 that knows one key and transfers its
// zones only to queries signed with it: lookups and transfers signed and
// checked, knotd's refusals named by their TSIG error, a transfer whose later
// message was changed on its way cut with an error, and quenvar-cli with -y.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliBinary.h"
#include "ErrorOf.h"
#include "IdQuenvar.h"
#include "KnotServer.h"
#include "Socket.h"

namespace quenvar {
namespace {

using testing::ErrorOf;
using testing::KnotServer;
using testing::KnotZone;
using ::testing::HasSubstr;
using ::testing::Not;

// A throwaway key of the tests.
constexpr const char* Secret = "qT4GJQr7lqk6ExRr0u7b8yQwlHWfWIu6PeSMj2zevO2=";
// The three parts are algorithm, key name and secret. The last part repeats Secret, so the two
// constants have to change together: the command line tests search the output for Secret, and
// CliReadsTheKeyFromAFile writes it to its key file.
constexpr const char* KeyText = "hmac-sha256:transfer.key:qT4GJQr7lqk6ExRr0u7b8yQwlHWfWIu6PeSMj2zevO2=";
// The same name with another secret, and another name with the right secret.
constexpr const char* WrongSecret = "hmac-sha256:transfer.key:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* WrongName = "hmac-sha256:unknown.key:qT4GJQr7lqk6ExRr0u7b8yQwlHWfWIu6PeSMj2zevO2=";

constexpr int kHosts = 100001;  // with the SOA, the NS and its address: 100,004 records

// The owner names are relative to $ORIGIN, so h0 is h0.large.test. KeyText as the last field ties
// the zone to the key that SetUp gives the resolver.
KnotZone LargeZone() {
    std::ostringstream text;
    text << "$ORIGIN large.test.\n$TTL 3600\n"
         << "@   IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
         << "@   IN NS  ns1\n"
         << "ns1 IN A   198.18.255.254\n";
    // The counter is spread over the last three octets, which gives each host an address of its
    // own. For i = 100000 they are 18 + 1, 390 % 256 = 134 and 160, so 198.19.134.160.
    for (int i = 0; i < kHosts; ++i)
        text << "h" << i << " IN A 198." << 18 + i / 65536 << "." << i / 256 % 256 << "." << i % 256 << "\n";
    return {"large.test.", text.str(), {}, KeyText};
}

// The text in changing is put after the fixed records as it is, so it has to be whole zone file
// lines ending in a newline. A new serial has to come with a changed zone, or an IXFR from the old
// serial finds no difference.
KnotZone SmallZone(unsigned serial, const std::string& changing) {
    return {"small.test.",
            "$ORIGIN small.test.\n$TTL 3600\n@ IN SOA ns1 hostmaster " + std::to_string(serial) +
                " 3600 900 604800 300\n@ IN NS ns1\nns1 IN A 192.0.2.53\nwww IN A 192.0.2.80\n" + changing,
            {},
            KeyText};
}

// Between the resolver and knotd over TCP: passes everything on, except that
// the message numbered Changed of knotd's reply stream (from 1) has one bit
// of its TSIG's MAC flipped, as a network that alters data would.
class AlteringRelay {
public:
    // A number that the reply stream never reaches leaves the whole transfer unaltered.
    AlteringRelay(int serverPort, int changed) : serverPort_(serverPort), changed_(changed) {
        listener_ = SocketHandle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The port stays 0, so bind picks a free one and getsockname writes it back into the same
        // structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The socket listens before the constructor returns, so a client may connect at once: the
        // kernel queues the connection until the thread accepts it.
        if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_.Get(), 1) != 0 ||
            ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("relay: no listening socket");
        port_ = ntohs(address.sin_port);
        // The thread starts last, when the listener and both numbers it reads are set. If the
        // constructor throws before this, there is no running thread to join.
        thread_ = std::thread([this] { Relay(); });
    }
    // On Linux the shutdown wakes an accept that still waits, so the join also ends when no client
    // ever came. The join has to come before the members go, because Relay() uses them.
    ~AlteringRelay() {
        ::shutdown(listener_.Get(), SHUT_RDWR);
        thread_.join();
    }
    int Port() const { return port_; }

private:
    // TCP may hand over fewer bytes than asked for, so this loops until count is reached. A closed
    // connection and an error both give false.
    static bool ReadExactly(int fd, std::uint8_t* to, std::size_t count) {
        for (std::size_t got = 0; got < count;) {
            const ssize_t n = ::recv(fd, to + got, count - got, 0);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
    // DNS over TCP puts a two-byte length, high byte first, before each message. The prefix stays
    // in the frame, so that WriteAll can pass the frame on unchanged: the prefix 01 2C means 300
    // bytes and makes a frame of 302.
    static bool ReadFrame(int fd, TBytes& frame) {
        std::uint8_t prefix[2];
        if (!ReadExactly(fd, prefix, 2)) return false;
        frame.assign(2 + (prefix[0] << 8 | prefix[1]), 0);
        frame[0] = prefix[0];
        frame[1] = prefix[1];
        return ReadExactly(fd, frame.data() + 2, frame.size() - 2);
    }
    // A short send counts as a failure. MSG_NOSIGNAL matters when the resolver has hung up on a
    // transfer: the send then returns an error instead of raising SIGPIPE, which would end the
    // test process.
    static bool WriteAll(int fd, const TBytes& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Serves one connection with one query, and after that passes on replies alone. The altered
    // byte is counted from the end of the frame: in one of 100 bytes, the last 6 are at 94 to 99,
    // and the MAC's last byte is at 93.
    void Relay() {
        SocketHandle client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        // The accept also fails when the destructor shuts the listener before any client has
        // connected.
        if (!client.IsOpen()) return;
        SocketHandle server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
        if (::connect(server.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        TBytes frame;
        if (!ReadFrame(client.Get(), frame) || !WriteAll(server.Get(), frame)) return;
        // Until either side stops: knotd after the zone, the resolver once it gave up.
        for (int number = 1; ReadFrame(server.Get(), frame); ++number) {
            // The MAC ends 6 bytes before the message does (original ID, error, other length 0).
            if (number == changed_) frame[frame.size() - 7] ^= 1;
            // The altered frame keeps its length, so the prefix still fits and the resolver can
            // read the message whole before it checks the signature.
            if (!WriteAll(client.Get(), frame)) return;
        }
    }

    int serverPort_;
    int changed_;
    int port_ = 0;
    SocketHandle listener_;
    std::thread thread_;
};

// The suite shares one knotd, so a zone replaced by one test stays replaced for those after it:
// once the IXFR test has run, small.test is at serial 2 and has one more name. Tests must not
// count on serial 1.
class KnotTsigTest : public ::testing::Test {
protected:
    // Without knotd the pointer stays null, and SetUp skips every test on that sign.
    static void SetUpTestSuite() {
        if (KnotServer::Available())
            server_ = std::make_unique<KnotServer>(std::vector<KnotZone>{LargeZone(), SmallZone(1, "")});
    }
    static void TearDownTestSuite() { server_.reset(); }

    // GoogleTest makes a new fixture for each test, so a key, port or handler changed by one test
    // is back to these values in the next.
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        resolver.Host = "127.0.0.1";
        resolver.Port = server_->Port();
        resolver.WaitingTime = 10000;
        resolver.Tsig = TsigKeyFromText(KeyText);
    }

    // Needs a running server. SetUp's skip keeps the test bodies from getting here without one.
    static KnotServer& Server() { return *server_; }

    TIdQuenvar resolver;
    // Set by the handlers that the transfer tests install, to the last message count reported.
    int messages = 0;

private:
    static inline std::unique_ptr<KnotServer> server_;
};

TEST_F(KnotTsigTest, AxfrOfTheLargeZoneIsSignedAndEveryMessageChecked) {
    std::uint64_t records = 0;
    // The progress carries running totals, so the handler overwrites its values instead of adding
    // to them. After Resolve they hold the state at the last message.
    resolver.OnTransferMessage = [&](const TTransferProgress& progress) {
        messages = progress.Messages;
        records = progress.Records;
    };
    resolver.QueryType = {qtAXFR};
    resolver.Resolve("large.test");
    // An AXFR begins and ends with the SOA: 100,004 records in the zone and the closing one make
    // 100,005.
    EXPECT_EQ(records, static_cast<std::uint64_t>(kHosts + 3 + 1));  // the SOA again at the end
    // The 100,002 A records take at least 14 bytes each even without their names, some 1.4 million
    // in all. A message holds at most 65,535 bytes, so there are more than 20, enough to check
    // signatures well past the first.
    EXPECT_GT(messages, 10);
}

TEST_F(KnotTsigTest, AxfrWithoutTheKeyIsRefused) {
    // The ACL is real: only the key opens the zone.
    resolver.Tsig.reset();
    resolver.QueryType = {qtAXFR};
    EXPECT_THROW(resolver.Resolve("small.test"), EIdServerError);
}

TEST_F(KnotTsigTest, IxfrIsSignedAndChecked) {
    resolver.QueryType = {qtAXFR};
    resolver.Resolve("small.test");
    // Stands for the copy of the zone that a secondary holds. Its serial tells knotd where the
    // difference has to start.
    TSOARecord held;
    held.Name = "small.test";
    held.Serial = 1;
    Server().ReplaceZone(SmallZone(2, "new IN A 192.0.2.3\n"));
    // knotd takes the new zone in the background: asked until it serves serial 2.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Emptied before each attempt, so that a match comes from this reply.
        resolver.Results.Clear();
        resolver.QueryType = {qtIXFR};
        resolver.Resolve("small.test", &held);
        bool added = false;
        for (const auto& record : resolver.Results)
            if (record->Name == "new.small.test") added = true;
        if (added) return;
        // Until the new zone is served, the reply has no new name in it. 200 rounds of 50 ms give
        // knotd at least 10 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "the signed IXFR never brought the change";
}

TEST_F(KnotTsigTest, SignedLookupsOverEachTransportAreChecked) {
    for (const TTransport transport : {TTransport::UDP, TTransport::TCP}) {
        resolver.Transport = transport;
        resolver.QueryType = {qtA};
        resolver.Resolve("www.small.test");
        // An assertion that ends the test, because Items(0) below needs at least one record.
        ASSERT_GE(resolver.Results.Count(), 1) << TransportName(transport);
        EXPECT_EQ(resolver.Results.Items(0).Name, "www.small.test");
    }
}

TEST_F(KnotTsigTest, KnotsRefusalsAreNamedByTheirTsigError) {
    const struct {
        const char* Name;
        const char* Key;
        const char* Error;
    } cases[] = {
        {"wrong secret", WrongSecret, "the server refused the TSIG key: BADSIG"},
        {"wrong key name", WrongName, "the server refused the TSIG key: BADKEY"},
    };
    for (const auto& c : cases) {
        // Both keys are tried with a lookup and with a transfer, since a refusal has to be named
        // alike on either path.
        for (const bool transfer : {false, true}) {
            resolver.Tsig = TsigKeyFromText(c.Key);
            resolver.QueryType = {transfer ? qtAXFR : qtA};
            try {
                resolver.Resolve(transfer ? "small.test" : "www.small.test");
                // Reached when Resolve throws nothing. It does not end the test, so the other
                // cases still run.
                ADD_FAILURE() << c.Name << ": taken as an answer";
            } catch (const EIdTsigError& error) {
                EXPECT_THAT(error.Message(), HasSubstr(c.Error)) << c.Name;
            }
        }
    }
}

TEST_F(KnotTsigTest, ATransferWhoseLaterMessageWasChangedIsCut) {
    AlteringRelay relay(Server().Port(), 3);
    // The resolver talks to the relay instead of knotd. TSIG signs the message and not the
    // addresses, so the detour alone breaks no signature, and the flipped bit is what fails the
    // check.
    resolver.Port = relay.Port();
    resolver.QueryType = {qtAXFR};
    resolver.OnTransferMessage = [&](const TTransferProgress& progress) { messages = progress.Messages; };
    try {
        resolver.Resolve("large.test");
        FAIL() << "a changed transfer passed";
    } catch (const EIdTsigError& error) {
        EXPECT_THAT(error.Message(), HasSubstr("of the transfer is wrong (BADSIG)"));
    }
    // Nothing of the changed message was handed over.
    EXPECT_LT(messages, 3);
}

#ifdef QUENVAR_CLI_PATH
TEST_F(KnotTsigTest, CliTransfersWithTheKeyAndRefusesAWrongOne) {
    const std::string port = std::to_string(Server().Port());
    const auto good = testing::RunCli({"-y", KeyText, "@127.0.0.1", "-p", port, "small.test", "AXFR"});
    EXPECT_EQ(good.ExitStatus, 0) << good.Err;
    EXPECT_THAT(good.Out, HasSubstr("www.small.test."));
    EXPECT_THAT(good.Out + good.Err, Not(HasSubstr(Secret)));

    const struct {
        const char* Key;
        const char* Error;
    } wrong[] = {{WrongSecret, "BADSIG"}, {WrongName, "BADKEY"}};
    for (const auto& c : wrong) {
        for (const char* form : {"", "--json"}) {
            std::vector<std::string> arguments = {"-y", c.Key, "@127.0.0.1", "-p", port, "small.test", "AXFR"};
            // The empty form stands for plain output and must not be passed on, as it would reach
            // the program as an empty argument.
            if (*form != '\0') arguments.push_back(form);
            const auto run = testing::RunCli(arguments);
            EXPECT_EQ(run.ExitStatus, 2) << c.Error << form;
            EXPECT_THAT(run.Err, HasSubstr(c.Error)) << form;
            // The error has to be exactly one line, in plain form and with --json.
            EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
            // The secret is what follows the last colon. Base64 uses no colon, so the search from
            // the end cannot cut into it.
            const std::string secret = std::string(c.Key).substr(std::string(c.Key).rfind(':') + 1);
            EXPECT_THAT(run.Out + run.Err, Not(HasSubstr(secret))) << form;
        }
    }
}

// knotd's ACL refuses the unsigned transfer with NOTAUTH: named so, in the
// words a lookup's header uses.
TEST_F(KnotTsigTest, CliNamesTheStatusOfATransferRefusedWithoutTheKey) {
    const auto run = testing::RunCli({"@127.0.0.1", "-p", std::to_string(Server().Port()), "small.test", "AXFR"});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Err, "Zone transfer failed: the server answered with status NOTAUTH.\n");
    EXPECT_EQ(run.Out, "");
}

TEST_F(KnotTsigTest, CliReadsTheKeyFromAFile) {
    const std::string path = Server().Directory() + "/transfer.key";
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before quenvar-cli opens it.
    std::ofstream(path) << "key \"transfer.key\" {\n\talgorithm hmac-sha256;\n\tsecret \"" << Secret << "\";\n};\n";
    const auto run = testing::RunCli({"-k", path, "@127.0.0.1", "-p", std::to_string(Server().Port()), "www.small.test",
                                      "--json"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("192.0.2.80"));
    EXPECT_THAT(run.Out + run.Err, Not(HasSubstr(Secret)));
}
#endif

}  // namespace
}  // namespace quenvar
