// quenvar-cli's default output against the scripted server, line for line in
// dig's layout: header, flags, question, sections and footer, for each status
// a server may answer with, and for an answer that came over TCP after a
// truncated one.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "MessageHeader.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::TcpStep;
using quenvar::testing::UdpStep;
using testing::Masked;
using testing::RunAgainst;

// example.test AAAA IN, question and flags bytes given per case.
const std::string kQuestion = "07 6578616d706c65 04 74657374 00 001c 0001";
// The zone's SOA in the authority section, as a name error carries it.
const std::string kSoa =
    "c00c 0006 0001 0000012c 0027 036e7331 c00c 0a686f73746d6173746572 c00c 78a3f175 00001c20 00000384 00127500 "
    "0000012c";
const std::string kAaaa = "c00c 001c 0001 00000e10 0010 20010db8000000000000000000000001";

std::string Reply(const std::string& flags, int answers, int authority, const std::string& records) {
    char counts[32];
    std::snprintf(counts, sizeof counts, " 0001 %04X %04X 0000 ", answers, authority);
    return "0000 " + flags + counts + kQuestion + " " + records;
}

// The lines every case shares below its header and flags.
std::string Question() { return ";; QUESTION SECTION:\n;example.test.\t\t\tIN\tAAAA\n\n"; }

std::string Footer(const char* transport, int size) {
    return ";; Query time: T msec\n;; SERVER: 127.0.0.1#PORT(127.0.0.1) (" + std::string(transport) +
           ")\n;; WHEN: W\n;; MSG SIZE  rcvd: " + std::to_string(size) + "\n";
}

TEST(DigLayoutRun, GoldenOutputForEachStatus) {
    const struct {
        const char* Label;
        std::string Reply;
        int Status;
        std::string Out;
        const char* Err;
    } cases[] = {
        {"NOERROR with an answer", Reply("8580", 1, 0, kAaaa), ExitLookupRan,
         ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
         ";; flags: qr aa rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 0\n\n" +
             Question() + ";; ANSWER SECTION:\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::1\n\n" + Footer("UDP", 58),
         ""},
        {"NXDOMAIN with the zone's SOA", Reply("8583", 0, 1, kSoa), ExitLookupFailed,
         ";; ->>HEADER<<- opcode: QUERY, status: NXDOMAIN, id: ID\n"
         ";; flags: qr aa rd ra; QUERY: 1, ANSWER: 0, AUTHORITY: 1, ADDITIONAL: 0\n\n" +
             Question() +
             ";; AUTHORITY SECTION:\n"
             "example.test.\t\t300\tIN\tSOA\tns1.example.test. hostmaster.example.test. 2024010101 7200 900 1209600 300\n\n" +
             Footer("UDP", 81),
         "DNS Server Reports Query Name Error.\n"},
        {"SERVFAIL, recursion not available", Reply("8102", 0, 0, ""), ExitLookupFailed,
         ";; ->>HEADER<<- opcode: QUERY, status: SERVFAIL, id: ID\n"
         ";; flags: qr rd; QUERY: 1, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 0\n"
         ";; WARNING: recursion requested but not available\n\n" +
             Question() + Footer("UDP", 30),
         "DNS Server Reports Query Server Error.\n"},
        {"REFUSED without flags", Reply("8005", 0, 0, ""), ExitLookupFailed,
         ";; ->>HEADER<<- opcode: QUERY, status: REFUSED, id: ID\n"
         ";; flags: qr; QUERY: 1, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 0\n\n" +
             Question() + Footer("UDP", 30),
         "DNS Server Reports Query Refused Error.\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(c.Reply))});
        const auto run = RunAgainst(server.Port(), {"example.test", "AAAA"});
        EXPECT_EQ(run.Status, c.Status) << c.Label;
        EXPECT_EQ(Masked(run.Out), c.Out) << c.Label;
        EXPECT_EQ(run.Err, c.Err) << c.Label;
    }
}

TEST(DigLayoutRun, AnAnswerThatCameOverTcpSaysSo) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8780", 0, 0, "")))});  // TC set
    server.ScriptTcp({TcpStep::Answer(FromHex(Reply("8580", 1, 0, kAaaa)))});

    const auto run = RunAgainst(server.Port(), {"example.test", "AAAA"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    EXPECT_EQ(Masked(run.Out), ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
                               ";; flags: qr aa rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 0\n\n" +
                                   Question() + ";; ANSWER SECTION:\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::1\n\n" +
                                   Footer("TCP", 58));

    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8780", 0, 0, "")))});
    server.ScriptTcp({TcpStep::Answer(FromHex(Reply("8580", 1, 0, kAaaa)))});
    const auto json = nlohmann::json::parse(RunAgainst(server.Port(), {"--json", "example.test", "AAAA"}).Out);
    EXPECT_EQ(json["transport"], "TCP");
    EXPECT_TRUE(json["queryTimeMs"].is_number_integer());
}

// --json keeps its shape for every status: the reply's document, its RCODE
// and records included, and the time and transport beside them.
TEST(DigLayoutRun, JsonOfAnErrorStatusIsTheReplysDocument) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8583", 0, 1, kSoa)))});

    const auto run = RunAgainst(server.Port(), {"--json", "example.test", "AAAA"});

    EXPECT_EQ(run.Status, ExitLookupFailed);
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["RCODE"], 3);
    EXPECT_EQ(json["transport"], "UDP");
    ASSERT_EQ(json["authorityRRs"].size(), 1u);
    EXPECT_EQ(json["authorityRRs"][0]["Serial"], 2024010101u);
}

// --short shows nothing for an error status, as dig +short does.
TEST(DigLayoutRun, ShortOfAnErrorStatusIsEmpty) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8583", 0, 1, kSoa)))});
    const auto run = RunAgainst(server.Port(), {"--short", "example.test", "AAAA"});
    EXPECT_EQ(run.Status, ExitLookupFailed);
    EXPECT_EQ(run.Out, "");
}

}  // namespace
}  // namespace quenvar::cli
