// quenvar-cli's default output against the scripted server, line for line in
// dig's layout: header, flags, question, sections and footer, for each status
// a server may answer with, and for an answer that came over TCP after a
// truncated one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "DigLayout.h"
#include "MessageHeader.h"
#include "TsigPseudoSection.h"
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
// The owner c00c is a compression pointer to offset 12, the question's name right after the
// header. With type, class, TTL 0xe10 (3600), length and 16 address bytes the record takes 28
// bytes.
const std::string kAaaa = "c00c 001c 0001 00000e10 0010 20010db8000000000000000000000001";

// Builds the hex of a whole message with ID 0, one question and no additional records. The counts
// are not worked out from records, so the caller must keep them in step: one kAaaa in the answer
// section means answers = 1.
std::string Reply(const std::string& flags, int answers, int authority, const std::string& records) {
    // Two four-digit counts make 21 characters. Even a 32-bit int printed with eight hex digits
    // each would give 29 and the terminator, which still fits.
    char counts[32];
    std::snprintf(counts, sizeof counts, " 0001 %04X %04X 0000 ", answers, authority);
    return "0000 " + flags + counts + kQuestion + " " + records;
}

// The lines every case shares below its header and flags.
std::string Question() { return ";; QUESTION SECTION:\n;example.test.\t\t\tIN\tAAAA\n\n"; }

// T, PORT and W stand where Masked replaces values that differ from run to run. The size is not
// masked, so it must be the reply's exact length: 12 header bytes, 18 for the question and 28 for
// kAaaa give 58.
std::string Footer(const char* transport, int size) {
    return ";; Query time: T msec\n;; SERVER: 127.0.0.1#PORT(127.0.0.1) (" + std::string(transport) +
           ")\n;; WHEN: W\n;; MSG SIZE  rcvd: " + std::to_string(size) + "\n";
}

// The flags word drives each case: its low four bits are the status, so 8583 is NXDOMAIN. 8102 has
// rd without ra, which brings the recursion warning; 8005 has neither, so no warning is expected.
// An error status still prints the full layout on standard output and adds its one line to the
// error stream.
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
        // A fresh server for each case keeps scripted steps and ports from carrying over to the
        // next.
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
    // 8780 is 8580 plus the 0200 bit, TC. This reply carries no records, so the AAAA line expected
    // below can come from the TCP answer alone, as can the size of 58 and flags without tc.
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8780", 0, 0, "")))});  // TC set
    server.ScriptTcp({TcpStep::Answer(FromHex(Reply("8580", 1, 0, kAaaa)))});

    const auto run = RunAgainst(server.Port(), {"example.test", "AAAA"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    EXPECT_EQ(Masked(run.Out), ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
                               ";; flags: qr aa rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 0\n\n" +
                                   Question() + ";; ANSWER SECTION:\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::1\n\n" +
                                   Footer("TCP", 58));

    // The second run sends a query of its own, so both the truncated reply and the TCP answer are
    // scripted again.
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8780", 0, 0, "")))});
    server.ScriptTcp({TcpStep::Answer(FromHex(Reply("8580", 1, 0, kAaaa)))});
    const auto json = nlohmann::json::parse(RunAgainst(server.Port(), {"--json", "example.test", "AAAA"}).Out);
    EXPECT_EQ(json["transport"], "TCP");
    // The time taken varies, so its type is checked and not its value.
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
    // The 3 comes from the low four bits of the flags 8583.
    EXPECT_EQ(json["RCODE"], 3);
    EXPECT_EQ(json["transport"], "UDP");
    // ASSERT ends the test here on a wrong count, because indexing a const json array does not
    // check its range.
    ASSERT_EQ(json["authorityRRs"].size(), 1u);
    EXPECT_EQ(json["authorityRRs"][0]["Serial"], 2024010101u);
}

// --short shows nothing for an error status, as dig +short does.
TEST(DigLayoutRun, ShortOfAnErrorStatusIsEmpty) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(Reply("8583", 0, 1, kSoa)))});
    const auto run = RunAgainst(server.Port(), {"--short", "example.test", "AAAA"});
    // The failure still shows in the exit status, which a script can test when the output is
    // empty.
    EXPECT_EQ(run.Status, ExitLookupFailed);
    EXPECT_EQ(run.Out, "");
}

// A resolver that asked the scripted server for example.test AAAA and got reply.
std::unique_ptr<TIdQuenvar> LookedUp(ScriptedServer& server, const std::string& reply) {
    // The reply has to be scripted before Resolve sends its query.
    server.ScriptUdp({UdpStep::Answer(FromHex(reply))});
    auto resolver = std::make_unique<TIdQuenvar>();
    resolver->Host = "127.0.0.1";
    resolver->Port = server.Port();
    // 28 is AAAA, the type written as 001c in kQuestion.
    resolver->QueryTypeCodes = {28};
    resolver->Resolve("example.test");
    return resolver;
}

// A TSIG record of key.test. (hmac-sha256, signed at 1798867200, fudge 300, a
// MAC of the bytes 0 to 31, original ID 4660, no error, no other data).
const std::string kTsig =
    "036b6579 04746573 7400 00fa 00ff 00000000 003d "
    "0b686d61632d736861323536 00 00006b388900 012c 0020 "
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f 1234 0000 0000";
// This is kTsig in text form, so the two must change together: 6b388900 is 1798867200, 012c is
// 300, 0020 is the MAC length 32 and 1234 is 4660.
const std::string kTsigLine =
    "key.test.\t\t0\tANY\tTSIG\thmac-sha256. 1798867200 300 32 AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8= 4660 "
    "NOERROR 0\n";

// A reply's TSIG record is dig's pseudo-section after the additional records,
// never one of them; +noadditional leaves it out with them.
TEST(DigLayoutRun, ATsigRecordHasAPseudoSectionOfItsOwn) {
    ScriptedServer server;
    // Written out by hand because Reply fixes the additional count at 0. The count of 2 covers the
    // second AAAA and the TSIG record, which comes last in the message. The length is 12 + 18 + 28
    // + 28 + 81 = 167 bytes.
    const std::string reply = "0000 8580 0001 0001 0000 0002 " + kQuestion + " " + kAaaa +
                              " c00c 001c 0001 00000e10 0010 20010db8000000000000000000000002 " + kTsig;
    const auto resolver = LookedUp(server, reply);
    TDisplay display;
    // The header line repeats the message's own count, ADDITIONAL: 2, although the section below
    // it lists one record and the other moves to the pseudo-section.
    EXPECT_EQ(Masked(DigLayout(*resolver, {}, display)),
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr aa rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 2\n\n" +
                  Question() + ";; ANSWER SECTION:\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::1\n\n"
                  ";; ADDITIONAL SECTION:\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::2\n\n"
                  ";; TSIG PSEUDOSECTION:\n" + kTsigLine + "\n" + Footer("UDP", 167));

    display.Layout.Additional = false;
    EXPECT_EQ(SectionsText(*resolver, display), ";; ANSWER SECTION:\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::1\n\n");
    display.Layout.Additional = true;
    // Without comments the titles and blank lines go, but the records stay, the TSIG line among
    // them.
    display.Layout.Comments = false;
    EXPECT_EQ(SectionsText(*resolver, display),
              "example.test.\t\t3600\tIN\tAAAA\t2001:db8::1\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::2\n" + kTsigLine);
}

// Each bad case breaks one length. The cut name announces 11 bytes and has 4; the MAC announces
// 0x40 (64) and 2 remain; a single ff is left over after an empty other-data field. The long label
// does have its 64 bytes, since 128 hex digits follow, so it is refused for its length and not for
// missing data.
TEST(DigLayoutRun, TsigDataThatDoNotHoldAWholeTsigAreRefused) {
    const struct {
        const char* Label;
        std::string Hex;
    } cases[] = {
        {"nothing", ""},
        {"the name cut short", "0b686d6163"},
        {"the MAC longer than the data", "0b686d61632d736861323536 00 00006b388900 012c 0040 0001"},
        {"bytes after the other data", "0b686d61632d736861323536 00 00006b388900 012c 0000 1234 0000 0000 ff"},
        {"a label longer than 63", "40" + std::string(128, 'a') + "00 00006b388900 012c 0000 1234 0000 0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(TsigData(FromHex(c.Hex)), std::nullopt) << c.Label;
    // The counterpart that must be accepted. An empty MAC leaves two spaces in a row after its
    // length 0, error 0x12 (18) reads BADTIME, and the six bytes of other data appear in base64.
    EXPECT_EQ(TsigData(FromHex("0b686d61632d736861323536 00 00006b388900 012c 0000 1234 0012 0006 000000000001")),
              "hmac-sha256. 1798867200 300 0  4660 BADTIME 6 AAAAAAAB");
}

// +cmd echoes the command first, a TSIG secret masked; +qr's query and the
// reply follow it with dig's comment between them.
TEST(DigLayoutRun, CmdEchoesTheCommandWithoutSecrets) {
    // Ordinary arguments, the port among them, are echoed unchanged and in order.
    EXPECT_EQ(CommandLines({"@127.0.0.1", "-p", "5353", "+cmd", "example.test", "AAAA"}),
              "\n; <<>> quenvar-cli " QUENVAR_VERSION " <<>> @127.0.0.1 -p 5353 +cmd example.test AAAA\n"
              ";; global options: +cmd\n");
    // The key is given once as a separate argument and once joined to -y. Both forms must hide the
    // whole value, algorithm and key name included, and keep the spacing the user typed.
    EXPECT_EQ(CommandLines({"-y", "hmac-sha256:key.test:c2VjcmV0", "-yhmac-sha256:key.test:c2VjcmV0", "x"}),
              "\n; <<>> quenvar-cli " QUENVAR_VERSION " <<>> -y (secret) -y(secret) x\n;; global options: +cmd\n");

    ScriptedServer server;
    const auto resolver = LookedUp(server, Reply("8580", 1, 0, kAaaa));
    TDisplay display;
    display.Layout.Cmd = true;
    // The echo is built from these arguments, which are set by hand because no command line was
    // parsed here.
    display.Arguments = {"example.test", "AAAA"};
    EXPECT_EQ(Masked(DigLayout(*resolver, {}, display)),
              "\n; <<>> quenvar-cli " QUENVAR_VERSION " <<>> example.test AAAA\n;; global options: +cmd\n"
              ";; Got answer:\n"
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr aa rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 0\n\n" +
                  Question() + ";; ANSWER SECTION:\nexample.test.\t\t3600\tIN\tAAAA\t2001:db8::1\n\n" +
                  Footer("UDP", 58));
    // Resetting the layout turns Cmd off again, so the output has to start with the query and not
    // with the echo, even though Arguments is still filled.
    display.Layout = {};
    display.Layout.ShowQuery = true;
    // Just the start is compared, as the reply's layout was checked in full above. The query is a
    // header and the question, 12 + 18 = 30 bytes.
    EXPECT_THAT(Masked(DigLayout(*resolver, {}, display)),
                ::testing::StartsWith(";; Sending:\n;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
                                      ";; flags: rd; QUERY: 1, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 0\n\n" +
                                      Question() + ";; QUERY SIZE: 30\n\n;; Got answer:\n;; ->>HEADER<<-"));
}

// +qr shows the query by the code that shows a reply: a signed query's TSIG
// record under its pseudo-section, as dig shows it.
TEST(DigLayoutRun, TheQueryShownByQrHasItsTsigPseudoSection) {
    // No server is needed: the query's bytes are put straight into PendingQuery, from which the
    // +qr part is drawn.
    TIdQuenvar resolver;
    const std::string query = "1234 0100 0001 0000 0000 0001 " + kQuestion + " " + kTsig;
    resolver.PendingQuery = FromHex(query);
    TDisplay display;
    display.Layout.ShowQuery = true;
    // The match stops at the "Got answer" line because this resolver has received no reply. The
    // expected size is computed from the query's own bytes, so it follows any change to kTsig.
    EXPECT_THAT(Masked(DigLayout(resolver, {}, display)),
                ::testing::StartsWith(";; Sending:\n;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
                                      ";; flags: rd; QUERY: 1, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 1\n\n" +
                                      Question() + ";; TSIG PSEUDOSECTION:\n" + kTsigLine + "\n;; QUERY SIZE: " +
                                      std::to_string(FromHex(query).size()) + "\n\n;; Got answer:\n"));
}

}  // namespace
}  // namespace quenvar::cli
