// Whole runs of quenvar-cli against the scripted server on 127.0.0.1: what
// reaches standard output and standard error, and the exit status.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "Cli.h"
#include "CliRun.h"
#include "JsonOutput.h"
#include "LocalHostLookup.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::TcpStep;
using quenvar::testing::UdpStep;

using testing::CliRun;
using testing::Masked;
using testing::RunAgainst;
using testing::SendsToASilentServer;

// host.example A IN with two A records (the ID is the query's, set by the server).
constexpr const char* TwoAddresses =
    "0000 8180 0001 0002 0000 0000 "
    "04686f7374 076578616d706c65 00 0001 0001 "
    "c00c 0001 0001 00000e10 0004 c0000201 "
    "c00c 0001 0001 00000e10 0004 c0000202";

TEST(CommandLineRun, ServerFromTheConfigurationAndRecordsInReplyOrder) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(TwoAddresses)), UdpStep::Answer(FromHex(TwoAddresses))});

    const CliRun lines = RunAgainst(server.Port(), {"host.example"});
    EXPECT_EQ(lines.Status, ExitLookupRan);
    EXPECT_EQ(Masked(lines.Out),
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr rd ra; QUERY: 1, ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 0\n"
              "\n"
              ";; QUESTION SECTION:\n"
              ";host.example.\t\t\tIN\tA\n"
              "\n"
              ";; ANSWER SECTION:\n"
              "host.example.\t\t3600\tIN\tA\t192.0.2.1\n"
              "host.example.\t\t3600\tIN\tA\t192.0.2.2\n"
              "\n"
              ";; Query time: T msec\n"
              ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
              ";; WHEN: W\n"
              ";; MSG SIZE  rcvd: 62\n");
    EXPECT_EQ(lines.Err, "");

    const CliRun window = RunAgainst(server.Port(), {"host.example", "--window"});
    EXPECT_EQ(window.Out,
              "TARecord: host.example resolves to IP address 192.0.2.1\n"
              "TARecord: host.example resolves to IP address 192.0.2.2\n");
    EXPECT_EQ(server.UdpQueries().size(), 2u);
}

// --window does what the window does when no answer comes: for a server that
// takes the query and stays silent it lists the window's line; where nothing
// listens the socket error is an error (the window's error box), and no line.
TEST(CommandLineRun, WindowLinesWhenNoAnswerComes) {
    ScriptedServer silent;
    silent.ScriptUdp({UdpStep::Silent()});
    const int nothingListens = quenvar::testing::UnusedUdpPort();
    const struct {
        const char* Label;
        int Port;
        int Status;
        std::string Out;
        std::string Err;
    } cases[] = {
        {"silent", silent.Port(), ExitNoReply, "DNS Server did not answer within 200 ms.\n",
         "quenvar-cli: no reply from 127.0.0.1 port " + std::to_string(silent.Port()) + " within 200 ms\n"},
        {"nothing listening", nothingListens, ExitLookupFailed, "",
         "quenvar-cli: 127.0.0.1 port " + std::to_string(nothingListens) + ": Socket Error # 111 Connection refused.\n"},
    };
    for (const auto& c : cases) {
        const CliRun window = RunAgainst(c.Port, {"-w", "200", "host.example", "--window"});
        EXPECT_EQ(window.Status, c.Status) << c.Label;
        EXPECT_EQ(window.Out, c.Out) << c.Label;
        EXPECT_EQ(window.Err, c.Err) << c.Label;
    }
}

// Waiting times (-w): a few seconds where a reply is expected, as a loaded
// machine may be slow; short only where the run sits out a silence.
constexpr const char* ReplyWait = "5000";
constexpr const char* SilenceWait = "200";

struct FailureCase {
    const char* Label;
    UdpStep Step;
    int Status;
    std::string Err;  // "PORT" stands for the server's port
    const char* Wait = ReplyWait;
    std::string Out = "";  // a reply with an error status is shown
};

std::string WithPort(std::string text, int port) {
    if (const auto at = text.find("PORT"); at != std::string::npos) text.replace(at, 4, std::to_string(port));
    return text;
}

// host.example A IN, answered by the given records (owner host.example, a
// pointer to the question's name).
std::string AnsweredBy(int records, const std::string& recordsHex) {
    return "0000 8180 0001 " + std::string(records == 1 ? "0001" : "0002") +
           " 0000 0000 04686f7374 076578616d706c65 00 0001 0001 " + recordsHex;
}

// Address records of a size their type does not allow: the reply is malformed,
// and no output shows an address. Like a record cut short, with one message.
TEST(CommandLineRun, FixedSizeDataOfAnotherSizeAreAMalformedReply) {
    const std::string bigWks = "C00C 000B 0001 00000E10 2006 C0000250 06 " + std::string(2 * 8193, '0');
    const struct {
        const char* Label;
        std::string Reply;
        std::string Err;  // after "quenvar-cli: malformed reply from 127.0.0.1 port PORT: "
    } cases[] = {
        {"A of 5 bytes", AnsweredBy(1, "C00C 0001 0001 00000E10 0005 C000020101"),
         "the data of the A record of host.example. in the reply are 5 bytes long, where A data are 4 bytes"},
        {"A of 3 bytes", AnsweredBy(1, "C00C 0001 0001 00000E10 0003 C00002"),
         "the data of the A record of host.example. in the reply are 3 bytes long, where A data are 4 bytes"},
        {"A of no bytes", AnsweredBy(1, "C00C 0001 0001 00000E10 0000"),
         "the data of the A record of host.example. in the reply are 0 bytes long, where A data are 4 bytes"},
        {"AAAA of 17 bytes after a good A",
         AnsweredBy(2, "C00C 0001 0001 00000E10 0004 C0000201 "
                       "C00C 001C 0001 00000E10 0011 20010DB8000000000000000000000001FF"),
         "the data of the AAAA record of host.example. in the reply are 17 bytes long, where AAAA data are 16 "
         "bytes"},
        {"AAAA of 15 bytes", AnsweredBy(1, "C00C 001C 0001 00000E10 000F 20010DB80000000000000000000000"),
         "the data of the AAAA record of host.example. in the reply are 15 bytes long, where AAAA data are 16 "
         "bytes"},
        {"WKS whose bit map reaches past port 65535", AnsweredBy(1, bigWks),
         "the data of the WKS record of host.example. in the reply are 8198 bytes long, where WKS data are 5 to "
         "8197 bytes"},
        {"WKS of 4 bytes", AnsweredBy(1, "C00C 000B 0001 00000E10 0004 C0000250"),
         "the data of the WKS record of host.example. in the reply are 4 bytes long, where WKS data are 5 to 8197 "
         "bytes"},
    };
    for (const auto& c : cases) {
        for (const std::string format : {"zone file", "--short", "--json", "--window"}) {
            ScriptedServer server;
            server.ScriptUdp({UdpStep::Answer(FromHex(c.Reply))});
            // Room for the 8 KiB WKS reply, past the 1232 bytes advertised by default.
            std::vector<std::string> arguments{"-w", ReplyWait, "--bufsize", "65535", "host.example"};
            if (format.starts_with("--")) arguments.push_back(format);
            const CliRun run = RunAgainst(server.Port(), arguments);
            EXPECT_EQ(run.Status, ExitLookupFailed) << c.Label << ", " << format;
            EXPECT_EQ(run.Err, "quenvar-cli: malformed reply from 127.0.0.1 port " + std::to_string(server.Port()) +
                                   ": " + c.Err + "\n")
                << c.Label << ", " << format;
            EXPECT_EQ(run.Out, "") << c.Label << ", " << format;
        }
    }
}

// A dot inside a label is written "\." in every form, so the owner "www.bank"
// of example.test reads apart from the four labels www.bank.example.test.
TEST(CommandLineRun, ADotInsideALabelIsEscapedInEveryForm) {
    // host.example CNAME "www.bank".example, which has the address 192.0.2.1.
    const std::string reply = AnsweredBy(2, "C00C 0005 0001 00000E10 000B 08 7777772e62616e6b C011 "
                                            "C02A 0001 0001 00000E10 0004 C0000201");
    const struct {
        const char* Format;
        const char* Out;
    } cases[] = {
        {"zone file", ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
                      ";; flags: qr rd ra; QUERY: 1, ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 0\n\n"
                      ";; QUESTION SECTION:\n;host.example.\t\t\tIN\tA\n\n"
                      ";; ANSWER SECTION:\n"
                      "host.example.\t\t3600\tIN\tCNAME\twww\\.bank.example.\n"
                      "www\\.bank.example.\t3600\tIN\tA\t192.0.2.1\n\n"
                      ";; Query time: T msec\n;; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n;; WHEN: W\n"
                      ";; MSG SIZE  rcvd: 69\n"},
        {"--short", "www\\.bank.example.\n192.0.2.1\n"},
        {"--window", "TARecord: www\\.bank.example resolves to IP address 192.0.2.1\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(reply))});
        std::vector<std::string> arguments{"-w", ReplyWait, "host.example"};
        if (std::string(c.Format).starts_with("--")) arguments.push_back(c.Format);
        const CliRun run = RunAgainst(server.Port(), arguments);
        EXPECT_EQ(run.Status, ExitLookupRan) << c.Format << ": " << run.Err;
        EXPECT_EQ(Masked(run.Out), c.Out) << c.Format;
    }
}

TEST(CommandLineRun, TableOfFailedLookups) {
    const FailureCase cases[] = {
        {"silence", UdpStep::Silent(), ExitNoReply, "quenvar-cli: no reply from 127.0.0.1 port PORT within 200 ms\n",
         SilenceWait},
        // Too short to be any reply: waited past, as silence.
        {"a reply of 3 bytes", UdpStep::Answer(FromHex("0000 ff")), ExitNoReply,
         "quenvar-cli: no reply from 127.0.0.1 port PORT within 200 ms\n", SilenceWait},
        {"a reply of 11 bytes", UdpStep::Answer(FromHex("0000 8180 0001 0000 0000 00")), ExitNoReply,
         "quenvar-cli: no reply from 127.0.0.1 port PORT within 200 ms\n", SilenceWait},
        {"name error", UdpStep::Answer(FromHex("0000 8183 0000 0000 0000 0000")), ExitLookupFailed,
         "DNS Server Reports Query Name Error.\n", ReplyWait,
         ";; ->>HEADER<<- opcode: QUERY, status: NXDOMAIN, id: ID\n"
         ";; flags: qr rd ra; QUERY: 0, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 0\n\n"
         ";; Query time: T msec\n;; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n;; WHEN: W\n;; MSG SIZE  rcvd: 12\n"},
        {"a record cut inside its fixed fields", UdpStep::Answer(FromHex("0000 8180 0000 0001 0000 0000 00 0001 00")),
         ExitLookupFailed,
         "Invalid Packet Size 3. (answer record 1, owner .: its TYPE, CLASS, TTL and RDLENGTH run past the end of "
         "the reply)\n"},
        // RDLENGTH 100 with two data bytes present: never shown as "\# 2 0102".
        {"a record whose data run past the end of the reply",
         UdpStep::Answer(FromHex("0000 8180 0000 0001 0000 0000 04686f7374076578616d706c6500 00FE 0001 00000E10 0064 0102")),
         ExitLookupFailed,
         "quenvar-cli: malformed reply from 127.0.0.1 port PORT: the data of the MAILA record of host.example. "
         "run past the end of the reply (RDLENGTH 100, 2 bytes present)\n"},
        // Label length bytes 0x40 to 0xBF are extended and reserved label types, no lengths.
        {"an owner with an extended label type",
         UdpStep::Answer(FromHex("0000 8180 0000 0001 0000 0000 41" + std::string(130, '6') +
                                 "00 0001 0001 00000E10 0004 C0000201")),
         ExitLookupFailed,
         "Invalid Packet Size 3. (answer record 1, in its owner name: the length byte 0x41 marks an extended or "
         "reserved label type, no label length)\n"},
        {"the query echoed back", UdpStep::Answer(FromHex("0000 0100 0001 0000 0000 0000 04686f7374076578616d706c6500 0001 0001")),
         ExitLookupFailed, "Reply is not a response: its QR bit is 0.\n", SilenceWait},
        {"an answer to another name", UdpStep::Answer(FromHex("0000 8180 0001 0000 0000 0000 0179 00 0001 0001")),
         ExitLookupFailed, "Reply answers another question: y. A IN.\n", SilenceWait},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({c.Step});
        const CliRun run = RunAgainst(server.Port(), {"-w", c.Wait, "host.example"});
        EXPECT_EQ(run.Status, c.Status) << c.Label;
        EXPECT_EQ(run.Err, WithPort(c.Err, server.Port())) << c.Label;
        EXPECT_EQ(Masked(run.Out), c.Out) << c.Label;
    }
}

// Datagrams that answer no query of ours, one kind after the other: the
// answer with another ID, the query echoed, an answer to another name, an
// empty datagram, three bytes.
TBytes StrayOfEveryKind(const TBytes& query, std::size_t index) {
    TBytes stray;
    switch (index % 5) {
    case 0:
        stray = FromHex(TwoAddresses);
        stray[0] = query[0];
        stray[1] = query[1] ^ 0x01;
        break;
    case 1:
        stray = query;
        break;
    case 2:
        stray = FromHex("0000 8180 0001 0000 0000 0000 0179 00 0001 0001");
        stray[0] = query[0];
        stray[1] = query[1];
        break;
    case 3:
        break;
    default:
        stray = {query[0], query[1], 0x81};
    }
    return stray;
}

// The answer with another ID, padded to 2,000 bytes: over the 1232 bytes the
// query advertises, so that it is read cut short.
TBytes OversizedStray(const TBytes& query, std::size_t) {
    TBytes stray = StrayOfEveryKind(query, 0);
    stray.resize(2000, 0);
    return stray;
}

// A spoofer's datagrams never end the lookup: the answer behind them is
// shown, and without one the first stray's fault is told at the deadline.
TEST(CommandLineRun, StrayDatagramsAreWaitedPast) {
    const struct {
        const char* Label;
        std::size_t Strays;
        TBytes (*Stray)(const TBytes& query, std::size_t index);
        UdpStep Then;
        int Status;
        std::string Out;
        std::string Err;  // PORT stands for the server's port, QUERYID for the query's ID
        const char* Wait;
    } cases[] = {
        {"ten thousand strays, then the answer", 10000, StrayOfEveryKind, UdpStep::Answer(FromHex(TwoAddresses)),
         ExitLookupRan, "192.0.2.1\n192.0.2.2\n", "", "30000"},
        {"a stray over the advertised size, then the answer", 1, OversizedStray,
         UdpStep::Answer(FromHex(TwoAddresses)), ExitLookupRan, "192.0.2.1\n192.0.2.2\n", "", "30000"},
        {"another ID alone", 1, StrayOfEveryKind, UdpStep::Silent(), ExitLookupFailed, "",
         "Invalid Header Id QUERYID.\n", SilenceWait},
        {"the query echoed, then more strays", 100,
         [](const TBytes& query, std::size_t i) { return StrayOfEveryKind(query, i + 1); }, UdpStep::Silent(),
         ExitLookupFailed, "", "Reply is not a response: its QR bit is 0.\n", SilenceWait},
        {"an empty datagram alone", 1, [](const TBytes& query, std::size_t i) { return StrayOfEveryKind(query, i + 3); },
         UdpStep::Silent(), ExitNoReply, "", "quenvar-cli: no reply from 127.0.0.1 port PORT within 200 ms\n",
         SilenceWait},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::AfterStrays(c.Strays, c.Stray, c.Then)});
        const CliRun run = RunAgainst(server.Port(), {"-w", c.Wait, "+tries=1", "--short", "host.example"});
        std::string err = WithPort(c.Err, server.Port());
        if (const auto at = err.find("QUERYID"); at != std::string::npos) {
            const TBytes query = server.AwaitUdpQueries(1).front();
            err.replace(at, 7, std::to_string(query[0] << 8 | query[1]));
        }
        EXPECT_EQ(run.Status, c.Status) << c.Label;
        EXPECT_EQ(run.Out, c.Out) << c.Label;
        EXPECT_EQ(run.Err, err) << c.Label;
    }
}

// After a truncated answer over UDP the query goes again over TCP: silence or
// a reply that trickles past the waiting time is no reply (3), a message of
// length 0 a bad one (2).
TEST(CommandLineRun, TableOfFailedRetriesOverTcp) {
    const TBytes truncated = FromHex("0000 8380 0001 0000 0000 0000 04686f7374076578616d706c6500 0001 0001");
    TcpStep trickle = TcpStep::Answer(FromHex(TwoAddresses));
    trickle.Pieces = std::vector<std::size_t>(6, 1);  // a byte every 450 ms
    trickle.PauseMs = 450;
    const struct {
        const char* Label;
        TcpStep Step;
        int Status;
        std::string Err;
    } cases[] = {
        {"a message of length 0", TcpStep{FromHex("0000"), false, {}, true}, ExitLookupFailed,
         "Empty reply: the server sent a message of length 0 over TCP.\n"},
        {"connection held open, silent", TcpStep{{}, false, {}, true}, ExitNoReply,
         "quenvar-cli: no complete reply from 127.0.0.1 port PORT within 1000 ms (Read Timeout)\n"},
        {"a byte every 450 ms", trickle, ExitNoReply,
         "quenvar-cli: no complete reply from 127.0.0.1 port PORT within 1000 ms (Read Timeout)\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(truncated)});
        server.ScriptTcp({c.Step});
        const CliRun run = RunAgainst(server.Port(), {"-w", "1000", "host.example"});
        EXPECT_EQ(run.Status, c.Status) << c.Label;
        EXPECT_EQ(run.Err, WithPort(c.Err, server.Port())) << c.Label;
        EXPECT_EQ(run.Out, "") << c.Label;
        EXPECT_EQ(server.AwaitTcpQueries(1).size(), 1u) << c.Label;
    }
}

// Names that no DNS query can carry are a usage error, and nothing is sent.
TEST(CommandLineRun, ImpossibleNamesAreUsageErrors) {
    const struct {
        std::string Name;
        std::string Rule;
    } cases[] = {
        {"a..b", "\"a..b\" has an empty label (a leading dot or two dots in a row)"},
        {".a", "\".a\" has an empty label (a leading dot or two dots in a row)"},
        {std::string(64, 'q') + ".example", "is 64 bytes long, at most 63 are allowed"},
        {std::string(64000, 'q'), "is 64000 bytes long, at most 63 are allowed"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        const CliRun run = RunAgainst(server.Port(), {"-w", "100", c.Name});
        EXPECT_EQ(run.Status, ExitBadUsage) << c.Name.substr(0, 20);
        EXPECT_EQ(run.Err.rfind("quenvar-cli: Invalid host name: ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(c.Rule), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(server.UdpQueries().empty()) << c.Name.substr(0, 20);
    }
}

TEST(CommandLineRun, AnUnreachablePortShowsTheSocketErrorOnOneLineAfterTheServer) {
    const int port = quenvar::testing::UnusedUdpPort();
    const CliRun run = RunAgainst(port, {"-w", ReplyWait, "host.example"});
    EXPECT_EQ(run.Status, ExitLookupFailed);
    EXPECT_EQ(run.Err, "quenvar-cli: 127.0.0.1 port " + std::to_string(port) +
                           ": Socket Error # 111 Connection refused.\n");
}

// A server name that cannot be looked up is named in the error, shortened to
// a readable part however long it is.
TEST(CommandLineRun, AFailedLookupOfTheServerNamesItOnOneShortLine) {
    if (!quenvar::testing::HostLookupOfBadLabelStaysLocal())
        GTEST_SKIP() << "the hosts line of /etc/nsswitch.conf has sources other than files and dns; "
                        "a failing host lookup might leave the machine";
    const struct {
        std::string Server;
        std::string Shown;
    } cases[] = {
        // No DNS query can carry a label of 64 bytes: the lookup fails locally.
        {std::string(64, 'q') + ".invalid", std::string(60, 'q') + "... (72 bytes)"},
        {std::string(64000, 'q'), std::string(60, 'q') + "... (64000 bytes)"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        const CliRun run = RunAgainst(server.Port(), {"-w", ReplyWait, "@" + c.Server, "host.example"});
        EXPECT_EQ(run.Status, ExitLookupFailed) << c.Shown;
        const std::string prefix = "quenvar-cli: " + c.Shown + " port " + std::to_string(server.Port()) +
                                   ": Socket Error # ";
        EXPECT_EQ(run.Err.substr(0, prefix.size()), prefix);
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err.substr(0, 300);
        EXPECT_LT(run.Err.size(), 200u) << run.Err.substr(0, 300);
        EXPECT_TRUE(server.UdpQueries().empty());
    }
}

// The CA file of --tls-ca, a path that may hold any byte, is echoed in the TLS
// error quoted, every odd byte as \DDD: no terminal escape or line break of a
// path reaches the screen.
TEST(CommandLineRun, ACaFileThatCannotBeReadIsNamedQuoted) {
    const struct {
        const char* Name;
        std::string Path;
        std::string Shown;
    } cases[] = {
        {"a byte that is not UTF-8", "/nonexistent/caf\xe9.pem", "'/nonexistent/caf\\233.pem'"},
        {"a terminal escape", "/nonexistent/\x1b[31mred.pem", "'/nonexistent/\\027[31mred.pem'"},
        {"a line break", "/nonexistent/a\nb.pem", "'/nonexistent/a\\010b.pem'"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;  // its TCP port takes the connection, after which the CA file is read
        const CliRun run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", ReplyWait, "--tls", "--tls-ca", c.Path,
                                                      "host.example"});
        EXPECT_EQ(run.Status, ExitLookupFailed) << c.Name;
        EXPECT_NE(run.Err.find("TLS: the CA file " + c.Shown + ": "), std::string::npos) << c.Name << ": " << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << c.Name << ": " << run.Err;
        EXPECT_EQ(run.Err.find('\x1b'), std::string::npos) << c.Name;
    }
}

TEST(CommandLineRun, OptionsShapeTheQueryAndEachTypeIsItsOwnLookup) {
    ScriptedServer server;  // silent: only the queries matter here
    const CliRun run = RunAgainst(server.Port(), {"--norecurse", "-c", "CH", "-w", SilenceWait, "host.example", "txt", "MX"});
    EXPECT_EQ(run.Status, ExitNoReply);

    // Each lookup sends its query again to the silent server before the next begins.
    const auto queries = server.AwaitUdpQueries(2 * SendsToASilentServer);
    ASSERT_EQ(queries.size(), 2 * SendsToASilentServer);
    auto withoutId = [](const TBytes& query) { return ToHex(TBytes(query.begin() + 2, query.end())); };
    EXPECT_EQ(withoutId(queries[0]),
              "0020" "0001" "0000" "0000" "0001"                    // no RD, AD; one question; the OPT record
              "04686f7374076578616d706c6500" "0010" "0003"          // TXT CH first (the order typed)
              "00" "0029" "04d0" "00" "00" "0000" "0000");          // EDNS: payload 1232, version 0, no options
    EXPECT_EQ(withoutId(queries[SendsToASilentServer]),
              "0020" "0001" "0000" "0000" "0001"
              "04686f7374076578616d706c6500" "000f" "0003"          // then MX CH
              "00" "0029" "04d0" "00" "00" "0000" "0000");
}

// The EDNS options as they reach the server; --noedns sends the plain query.
TEST(CommandLineRun, EdnsOptionsShapeTheOptRecord) {
    const struct {
        const char* Label;
        std::vector<std::string> Options;
        std::string Expected;  // after the identifier
    } cases[] = {
        {"--noedns", {"--noedns"}, "0120 0001 0000 0000 0000 04686f7374076578616d706c6500 0001 0001"},
        {"--bufsize and --dnssec", {"--bufsize", "4096", "--dnssec"},
         "0120 0001 0000 0000 0001 04686f7374076578616d706c6500 0001 0001 00 0029 1000 00 00 8000 0000"},
        {"--nsid and --subnet", {"--nsid", "--subnet", "198.51.100.77/24"},
         "0120 0001 0000 0000 0001 04686f7374076578616d706c6500 0001 0001 00 0029 04D0 00 00 0000 000F"
         "0003 0000 0008 0007 0001 18 00 C63364"},
        {"--cookie with a client cookie", {"--cookie=0102030405060708"},
         "0120 0001 0000 0000 0001 04686f7374076578616d706c6500 0001 0001 00 0029 04D0 00 00 0000 000C"
         "000A 0008 0102030405060708"},
        {"--cookie with a server cookie too", {"--cookie=0102030405060708A0A1A2A3A4A5A6A7"},
         "0120 0001 0000 0000 0001 04686f7374076578616d706c6500 0001 0001 00 0029 04D0 00 00 0000 0014"
         "000A 0010 0102030405060708 A0A1A2A3A4A5A6A7"},
        // 30 bytes of query, 11 of OPT record, 4 of option header: 83 zero bytes make 128.
        {"--padding", {"--padding"},
         "0120 0001 0000 0000 0001 04686f7374076578616d706c6500 0001 0001 00 0029 04D0 00 00 0000 0057 000C 0053" +
             std::string(83 * 2, '0')},
    };
    for (const auto& c : cases) {
        ScriptedServer server;  // silent
        std::vector<std::string> arguments = {"-w", SilenceWait, "host.example"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        EXPECT_EQ(RunAgainst(server.Port(), arguments).Status, ExitNoReply) << c.Label;
        const auto queries = server.AwaitUdpQueries(SendsToASilentServer);
        ASSERT_EQ(queries.size(), SendsToASilentServer) << c.Label;
        EXPECT_EQ(ToHex(TBytes(queries[0].begin() + 2, queries[0].end())), ToHex(FromHex(c.Expected))) << c.Label;
    }
}

// Queries carry AD as dig's do, unless --noadflag or +noadflag (+noad, as
// dig reads it) clears it; the last word counts.
TEST(CommandLineRun, TheAdBitIsSetUnlessCleared) {
    const struct {
        const char* Label;
        std::vector<std::string> Options;
        const char* Flags;  // the header's flags word
    } cases[] = {
        {"by default", {}, "0120"},
        {"--noadflag", {"--noadflag"}, "0100"},
        {"+noadflag", {"+noadflag"}, "0100"},
        {"+noad, dig's short form", {"+noad"}, "0100"},
        {"+noad +ad", {"+noad", "+ad"}, "0120"},
        {"--noadflag --adflag", {"--noadflag", "--adflag"}, "0120"},
        {"--norecurse leaves AD alone", {"--norecurse"}, "0020"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;  // silent
        std::vector<std::string> arguments = {"-w", SilenceWait, "--tries=1", "host.example"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        EXPECT_EQ(RunAgainst(server.Port(), arguments).Status, ExitNoReply) << c.Label;
        const auto queries = server.AwaitUdpQueries(1);
        ASSERT_EQ(queries.size(), 1u) << c.Label;
        EXPECT_EQ(ToHex(TBytes(queries[0].begin() + 2, queries[0].begin() + 4)), c.Flags) << c.Label;
    }
}

// +qr shows the query as sent: its flags say ad unless it was cleared.
TEST(CommandLineRun, TheQueryShownByQrCarriesItsAdFlag) {
    const struct {
        const char* Label;
        std::vector<std::string> Options;
        const char* Flags;
    } cases[] = {
        {"by default", {"+qr"}, ";; flags: rd ad; QUERY: 1, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 1\n"},
        {"+noadflag", {"+qr", "+noadflag"}, ";; flags: rd; QUERY: 1, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 1\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(TwoAddresses))});
        std::vector<std::string> arguments = {"host.example"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        const CliRun run = RunAgainst(server.Port(), arguments);
        EXPECT_EQ(run.Status, ExitLookupRan) << c.Label;
        const std::string opening =
            ";; Sending:\n;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n" + std::string(c.Flags);
        EXPECT_EQ(Masked(run.Out).substr(0, opening.size()), opening) << c.Label;
    }
}

// host.example A with one answer and an OPT record (its TTL field and options
// in hex); with a second OPT record behind it when asked.
std::string AnswerWithOpt(const std::string& flags, const std::string& ttl, const std::string& options,
                          bool secondOpt = false) {
    const std::size_t length = FromHex(options).size();
    return "0000 " + flags + " 0001 0001 0000 " + (secondOpt ? "0002" : "0001") +
           " 04686f7374 076578616d706c65 00 0001 0001 c00c 0001 0001 00000e10 0004 c0000201 00 0029 04d0 " + ttl +
           " " + ToHex(TBytes{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)}) +
           options + (secondOpt ? "00 0029 04d0 00000000 0000" : "");
}

// dig's layout of a reply built by AnswerWithOpt: its status, the lines of its
// OPT pseudo-section between the header and the question, and its size.
std::string ShownWithOpt(const std::string& status, const std::string& pseudoSection, int size) {
    return ";; ->>HEADER<<- opcode: QUERY, status: " + status + ", id: ID\n"
           ";; flags: qr rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 1\n"
           "\n"
           ";; OPT PSEUDOSECTION:\n" + pseudoSection +
           ";; QUESTION SECTION:\n"
           ";host.example.\t\t\tIN\tA\n"
           "\n"
           ";; ANSWER SECTION:\n"
           "host.example.\t\t3600\tIN\tA\t192.0.2.1\n"
           "\n"
           ";; Query time: T msec\n"
           ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
           ";; WHEN: W\n"
           ";; MSG SIZE  rcvd: " + std::to_string(size) + "\n";
}

// What the server's OPT record says: the pseudo-section between the header
// and the question, the status of 12 bits in the header, and for an error
// status the reply shown with the error on stderr. BADCOOKIE with a server
// cookie is asked once more with it (the server here answers each query
// alike), and its second answer is shown after dig's line saying so.
TEST(CommandLineRun, TheServersOptRecordIsShown) {
    const std::string cookie = "000A 0018 0102030405060708 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    const std::string prohibited = "000F 000E 0012 4E6F7420616C6C6F7765642E";
    const struct {
        const char* Label;
        std::string Reply;
        int Status;
        std::string Out;
        std::string Err;
        std::size_t Queries = 1;
    } cases[] = {
        {"NSID, a good cookie and an Extended DNS Error",
         AnswerWithOpt("8180", "00 00 8000", "0003 0004 6E732D31" + cookie + "000F 0002 0003"), ExitLookupRan,
         ShownWithOpt("NOERROR",
                      "; EDNS: version: 0, flags: do; udp: 1232\n"
                      "; NSID: 6e 73 2d 31 (\"ns-1\")\n"
                      "; COOKIE: 0102030405060708a0a1a2a3a4a5a6a7a8a9aaabacadaeaf (good)\n"
                      "; EDE: 3 (Stale Answer)\n",
                      99),
         ""},
        {"BADCOOKIE: 7 in the header, 1 above it; asked once more", AnswerWithOpt("8187", "01 00 0000", cookie),
         ExitLookupFailed,
         ";; BADCOOKIE, retrying.\n" + ShownWithOpt("BADCOOKIE",
                                                    "; EDNS: version: 0, flags:; udp: 1232\n"
                                                    "; COOKIE: 0102030405060708a0a1a2a3a4a5a6a7a8a9aaabacadaeaf (good)\n",
                                                    85),
         "DNS Server Reports BADCOOKIE (23)\n", 2},
        {"BADCOOKIE with our client cookie alone: nothing to ask again with",
         AnswerWithOpt("8187", "01 00 0000", "000A 0008 0102030405060708"), ExitLookupFailed,
         ShownWithOpt("BADCOOKIE",
                      "; EDNS: version: 0, flags:; udp: 1232\n"
                      "; COOKIE: 0102030405060708 (echoed)\n",
                      69),
         "DNS Server Reports BADCOOKIE (23)\n"},
        {"BADCOOKIE with a server cookie of 5 bytes: malformed, never sent back",
         AnswerWithOpt("8187", "01 00 0000", "000A 000D 0102030405060708 A0A1A2A3A4"), ExitLookupFailed, "",
         "Malformed OPT record: the COOKIE option holds 13 bytes (8, or 16 to 40)\n"},
        {"BADVERS", AnswerWithOpt("8180", "01 00 0000", ""), ExitLookupFailed,
         ShownWithOpt("BADVERS", "; EDNS: version: 0, flags:; udp: 1232\n", 57), "DNS Server Reports BADVERS (16)\n"},
        {"REFUSED with the reason in an Extended DNS Error", AnswerWithOpt("8185", "00 00 0000", prohibited),
         ExitLookupFailed,
         ShownWithOpt("REFUSED", "; EDNS: version: 0, flags:; udp: 1232\n; EDE: 18 (Prohibited): (Not allowed.)\n", 75),
         "DNS Server Reports Query Refused Error.\n"},
        {"two OPT records", AnswerWithOpt("8180", "00 00 0000", "", true), ExitLookupFailed, "",
         "Malformed reply: a second OPT record (a message holds one at most)\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(c.Reply)), UdpStep::Answer(FromHex(c.Reply))});
        const CliRun run = RunAgainst(server.Port(), {"--cookie=0102030405060708", "host.example"});
        EXPECT_EQ(run.Status, c.Status) << c.Label;
        EXPECT_EQ(Masked(run.Out), c.Out) << c.Label;
        EXPECT_EQ(run.Err, c.Err) << c.Label;
        EXPECT_EQ(server.UdpQueries().size(), c.Queries) << c.Label;
    }
}

// --short and --window leave an error reply out; its Extended DNS Errors
// still say why, beneath the error.
TEST(CommandLineRun, ExtendedErrorsFollowTheErrorWhereTheReplyIsNotShown) {
    const std::string refused = AnswerWithOpt("8185", "00 00 0000", "000F 000E 0012 4E6F7420616C6C6F7765642E");
    for (const char* format : {"--short", "--window"}) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(refused))});
        const CliRun run = RunAgainst(server.Port(), {format, "host.example"});
        EXPECT_EQ(run.Status, ExitLookupFailed) << format;
        EXPECT_EQ(run.Out, "") << format;
        EXPECT_EQ(run.Err, "DNS Server Reports Query Refused Error.\n; EDE: 18 (Prohibited): (Not allowed.)\n")
            << format;
    }
}

// A server from before EDNS answers FORMERR: the query goes again, plainly,
// and the plain reply is shown, without a pseudo-section, with its own size.
TEST(CommandLineRun, AFormatErrorToEdnsIsAskedAgainWithoutIt) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex("0000 8181 0001 0000 0000 0000 04686f7374076578616d706c6500 0001 0001")),
                      UdpStep::Answer(FromHex(TwoAddresses))});

    const CliRun run = RunAgainst(server.Port(), {"host.example"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    EXPECT_EQ(Masked(run.Out),
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr rd ra; QUERY: 1, ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 0\n"
              "\n"
              ";; QUESTION SECTION:\n"
              ";host.example.\t\t\tIN\tA\n"
              "\n"
              ";; ANSWER SECTION:\n"
              "host.example.\t\t3600\tIN\tA\t192.0.2.1\n"
              "host.example.\t\t3600\tIN\tA\t192.0.2.2\n"
              "\n"
              ";; Query time: T msec\n"
              ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
              ";; WHEN: W\n"
              ";; MSG SIZE  rcvd: 62\n");
    const auto queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0][11], 1) << "the first query carries the OPT record";
    EXPECT_EQ(queries[1][11], 0) << "the second one does not";
}

TEST(CommandLineRun, SeveralTypesListTheRecordsOfEachLookupInTurn) {
    // The MX lookup goes first (the order typed), then the A one, a blank line between.
    const char* oneMx =
        "0000 8180 0001 0001 0000 0000 "
        "04686f7374 076578616d706c65 00 000f 0001 "
        "c00c 000f 0001 0000012c 0004 000a c00c";
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(oneMx)), UdpStep::Answer(FromHex(TwoAddresses))});
    const CliRun run = RunAgainst(server.Port(), {"host.example", "MX", "A"});
    EXPECT_EQ(run.Status, ExitLookupRan);
    EXPECT_EQ(Masked(run.Out),
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 0\n"
              "\n"
              ";; QUESTION SECTION:\n"
              ";host.example.\t\t\tIN\tMX\n"
              "\n"
              ";; ANSWER SECTION:\n"
              "host.example.\t\t300\tIN\tMX\t10 host.example.\n"
              "\n"
              ";; Query time: T msec\n"
              ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
              ";; WHEN: W\n"
              ";; MSG SIZE  rcvd: 46\n"
              "\n"
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr rd ra; QUERY: 1, ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 0\n"
              "\n"
              ";; QUESTION SECTION:\n"
              ";host.example.\t\t\tIN\tA\n"
              "\n"
              ";; ANSWER SECTION:\n"
              "host.example.\t\t3600\tIN\tA\t192.0.2.1\n"
              "host.example.\t\t3600\tIN\tA\t192.0.2.2\n"
              "\n"
              ";; Query time: T msec\n"
              ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
              ";; WHEN: W\n"
              ";; MSG SIZE  rcvd: 62\n");
}

// With several types, --json writes one document per lookup, each on a line
// of its own (JSON Lines), so that a reader can take them one by one.
TEST(CommandLineRun, JsonWithSeveralTypesIsOneDocumentPerLine) {
    const char* oneMx =
        "0000 8180 0001 0001 0000 0000 "
        "04686f7374 076578616d706c65 00 000f 0001 "
        "c00c 000f 0001 0000012c 0004 000a c00c";
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(oneMx)), UdpStep::Answer(FromHex(TwoAddresses))});
    const CliRun run = RunAgainst(server.Port(), {"--json", "host.example", "MX", "A"});
    EXPECT_EQ(run.Status, ExitLookupRan);

    std::istringstream lines(run.Out);
    std::vector<TJson> documents;
    for (std::string line; std::getline(lines, line);) documents.push_back(TJson::parse(line));
    ASSERT_EQ(documents.size(), 2u) << run.Out;
    EXPECT_EQ(documents[0]["QTYPEname"], "MX");
    EXPECT_EQ(documents[0]["answerRRs"][0]["rdataMX"], "10 host.example.");
    EXPECT_EQ(documents[1]["QTYPEname"], "A");
    EXPECT_EQ(documents[1]["answerRRs"].size(), 2u);
}

}  // namespace
}  // namespace quenvar::cli
