// EDNS against a real server: knotd on 127.0.0.1 with an identifier (NSID)
// and a zone that it signs, asked by the resolver and by quenvar-cli.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "DigLayoutMask.h"
#include "IdQuenvar.h"
#include "KnotServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::Masked;
using testing::KnotZone;
using ::testing::HasSubstr;

// The type code by which signatures are counted, both in the resolver's records and in the TYPE
// members of the JSON.
constexpr std::uint16_t TypeRRSIG = 46;

// The name www has a single A record, so an answer without signatures holds exactly one record,
// which the counts and whole-output comparisons below rely on.
const KnotZone kSignedZone{"signed.test.",
                           "$ORIGIN signed.test.\n"
                           "$TTL 3600\n"
                           "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                           "@     IN NS  ns1\n"
                           "ns1   IN A   192.0.2.53\n"
                           "www   IN A   192.0.2.80\n",
                           "nsec"};

class KnotEdnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One knotd serves the whole suite. Where it is not installed the pointer stays null and
        // SetUp skips each test before it asks for the port.
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(kSignedZone);
    }
    static void TearDownTestSuite() { server_.reset(); }

    // GoogleTest builds a new fixture for each test, so the resolver starts afresh here, and a
    // test may change its EDNS settings without putting them back.
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        resolver.Host = "127.0.0.1";
        resolver.Port = server_->Port();
        resolver.WaitingTime = 5000;
        resolver.QueryType = {qtA};
        resolver.Edns.Enabled = true;
    }

    static std::string Port() { return std::to_string(server_->Port()); }

    // Counts by numeric code over all the results of the latest lookup, so it also works for types
    // that the query enumeration may lack.
    int RecordsOfType(std::uint16_t type) const {
        int count = 0;
        for (const auto& record : resolver.Results) count += record->TypeCode == type ? 1 : 0;
        return count;
    }

    TIdQuenvar resolver;
    static std::unique_ptr<KnotServer> server_;
};

std::unique_ptr<KnotServer> KnotEdnsTest::server_;

TEST_F(KnotEdnsTest, TheServerGivesItsIdentifierWhenAsked) {
    resolver.Resolve("www.signed.test");
    ASSERT_TRUE(resolver.ReplyEdns);
    // The first lookup is the control: without it, a server that volunteered its identifier would
    // pass the second half as well.
    EXPECT_TRUE(resolver.ReplyEdns->Options.empty()) << "an identifier that was not asked for";

    resolver.Edns.Nsid = true;
    resolver.Resolve("www.signed.test");
    ASSERT_TRUE(resolver.ReplyEdns);
    // Exactly one option must be there before the first is read. If it were of another kind,
    // std::get would throw and fail the test.
    ASSERT_EQ(resolver.ReplyEdns->Options.size(), 1u);
    const TBytes& id = std::get<TNsidOption>(resolver.ReplyEdns->Options[0].Value).Id;
    EXPECT_EQ(std::string(id.begin(), id.end()), KnotServer::Nsid);
}

TEST_F(KnotEdnsTest, TheDoBitBringsTheSignatures) {
    resolver.Resolve("www.signed.test");
    // Signatures must be absent until they are asked for, or their presence after the second
    // lookup would prove nothing about the DO bit.
    EXPECT_EQ(RecordsOfType(TypeRRSIG), 0);

    resolver.Edns.DnssecOk = true;
    resolver.Resolve("www.signed.test");
    ASSERT_TRUE(resolver.ReplyEdns);
    EXPECT_TRUE(resolver.ReplyEdns->DnssecOk());
    // Type 1 is A: the address itself still comes once, with the signatures beside it.
    EXPECT_EQ(RecordsOfType(1), 1);
    EXPECT_GE(RecordsOfType(TypeRRSIG), 1);
}

TEST_F(KnotEdnsTest, WithoutEdnsTheReplyHasNoOptRecord) {
    resolver.Edns.Enabled = false;
    resolver.Resolve("www.signed.test");
    EXPECT_FALSE(resolver.ReplyEdns);
    // Type 41 is OPT. The pseudo-record must be missing from the results too, which leaves the A
    // record alone.
    EXPECT_EQ(RecordsOfType(41), 0);
    EXPECT_EQ(resolver.Results.Count(), 1);
}

#ifdef QUENVAR_CLI_PATH
constexpr const char* DigPath = "/usr/bin/dig";
using testing::RunCli;

// The text from the line that starts with first up to the one that starts
// with end, without it; empty when first is missing.
std::string Between(const std::string& text, const std::string& first, const std::string& end) {
    // The search for end begins where first was found, so an earlier occurrence of end does not
    // matter. If end is missing, the count passed to substr is larger than what remains and the
    // rest of the text is returned.
    const auto from = text.find(first);
    if (from == std::string::npos) return "";
    return text.substr(from, text.find(end, from) - from);
}

TEST_F(KnotEdnsTest, CliShowsTheIdentifierInThePseudoSection) {
    const auto run = RunCli({"@127.0.0.1", "-p", Port(), "--nsid", "www.signed.test"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    // Masked puts fixed words in place of what changes from run to run, such as the message id,
    // the port and the times, so the rest can be compared whole. ADDITIONAL is 1 because the OPT
    // record is counted there, though it is shown as the pseudo-section.
    EXPECT_EQ(Masked(run.Out),
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr aa rd; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 1\n"
              ";; WARNING: recursion requested but not available\n"
              "\n"
              ";; OPT PSEUDOSECTION:\n"
              "; EDNS: version: 0, flags:; udp: 1232\n"
              "; NSID: 71 75 65 6e 76 61 72 2d 6b 6e 6f 74 (\"quenvar-knot\")\n"
              ";; QUESTION SECTION:\n"
              ";www.signed.test.\t\tIN\tA\n"
              "\n"
              ";; ANSWER SECTION:\n"
              "www.signed.test.\t3600\tIN\tA\t192.0.2.80\n"
              "\n"
              ";; Query time: T msec\n"
              ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
              ";; WHEN: W\n"
              ";; MSG SIZE  rcvd: 76\n");  // 11 bytes of OPT record, 16 of NSID option
}

// dig is the model: asked the same with the same EDNS options, the
// pseudo-section and the question below it read as dig's (dig without its
// cookie, which quenvar-cli sends only with --cookie).
TEST_F(KnotEdnsTest, CliPseudoSectionReadsAsDigs) {
    if (::access(DigPath, X_OK) != 0) GTEST_SKIP() << "dig is not installed; install bind9-dnsutils";
    const auto ours = RunCli({"@127.0.0.1", "-p", Port(), "--nsid", "--dnssec", "www.signed.test"});
    // Only dig is told not to ask for recursion. That changes the header flags and the warning
    // below them, which stand above the pseudo-section and so outside the text compared.
    const auto dig = testing::RunProcess({DigPath, "@127.0.0.1", "-p", Port(), "+nsid", "+dnssec", "+nocookie",
                                          "+norecurse", "www.signed.test"});
    ASSERT_EQ(dig.ExitStatus, 0) << dig.Err;

    EXPECT_EQ(ours.ExitStatus, 0) << ours.Err;
    const std::string digLines = Between(dig.Out, ";; OPT PSEUDOSECTION:", ";; ANSWER SECTION:");
    // Between gives an empty string when the heading is missing, and two empty strings would
    // compare equal; this makes sure that dig really showed a section with the identifier in it.
    EXPECT_THAT(digLines, HasSubstr("; NSID: "));
    EXPECT_EQ(Between(ours.Out, ";; OPT PSEUDOSECTION:", ";; ANSWER SECTION:"), digLines);
}

TEST_F(KnotEdnsTest, CliWithDnssecListsTheSignaturesAndTheDoFlag) {
    const auto run = RunCli({"@127.0.0.1", "-p", Port(), "--dnssec", "--json", "www.signed.test"});

    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const auto document = nlohmann::json::parse(run.Out);
    // The JSON form gives the flag as the number 1, where the text form below writes "flags: do".
    EXPECT_EQ(document["EDNS"]["DO"], 1);
    int signatures = 0;
    for (const auto& record : document["answerRRs"]) signatures += record["TYPE"] == TypeRRSIG ? 1 : 0;
    // The full output goes into the failure message, since a bare count would not show which
    // records came instead.
    EXPECT_GE(signatures, 1) << run.Out;

    const auto text = RunCli({"@127.0.0.1", "-p", Port(), "--dnssec", "www.signed.test"});
    // The two line ends in front also pin the blank line that separates the header from the
    // pseudo-section, and the question follows directly with no blank line between.
    EXPECT_THAT(text.Out, HasSubstr("\n\n;; OPT PSEUDOSECTION:\n; EDNS: version: 0, flags: do; udp: 1232\n"
                                    ";; QUESTION SECTION:\n"));
}

// The answer section's lines, each with its runs of blanks made one space.
std::vector<std::string> AnswerLines(const std::string& output) {
    std::vector<std::string> lines;
    // The section ends at the first blank line, or at the end of the output if there is none.
    const std::string section = Between(output, ";; ANSWER SECTION:\n", "\n\n");
    // This drops the heading line. When the section was not found, find gives npos, adding 1 wraps
    // it to 0, and the empty string is read as no lines at all.
    std::istringstream stream(section.substr(section.find('\n') + 1));
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The signatures that the DO bit brings are decoded, not left in the generic
// form: the answer reads as dig's, signature for signature.
TEST_F(KnotEdnsTest, CliWritesTheSignaturesAsDigDoes) {
    if (::access(DigPath, X_OK) != 0) GTEST_SKIP() << "dig is not installed; install bind9-dnsutils";
    const auto ours = RunCli({"@127.0.0.1", "-p", Port(), "--dnssec", "--norecurse", "www.signed.test"});
    // Unless told +nosplit, dig breaks long base64 into chunks with spaces, and its signature
    // would then differ from ours in spacing alone.
    const auto dig = testing::RunProcess({DigPath, "@127.0.0.1", "-p", Port(), "+dnssec", "+nocookie", "+norecurse",
                                          "+nosplit", "www.signed.test"});
    ASSERT_EQ(dig.ExitStatus, 0) << dig.Err;

    EXPECT_EQ(ours.ExitStatus, 0) << ours.Err;
    const std::vector<std::string> digLines = AnswerLines(dig.Out);
    // Two answers without signatures could also agree, so dig's must hold one first. The start
    // reads: covers type A, algorithm 13, three labels (www, signed, test), original TTL 3600.
    // What follows, such as the dates and the signature, varies with the signing and is left open.
    ASSERT_THAT(digLines, ::testing::Contains(::testing::StartsWith("www.signed.test.\t3600\tIN\tRRSIG\tA 13 3 3600 ")));
    // The vectors are compared in order, so the A record and its signature must also come in the
    // same sequence as in dig's answer.
    EXPECT_EQ(AnswerLines(ours.Out), digLines);
}

TEST_F(KnotEdnsTest, CliWithoutEdnsShowsNoPseudoSection) {
    const auto run = RunCli({"@127.0.0.1", "-p", Port(), "--noedns", "www.signed.test"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    // The size can be worked out: 12 bytes of header, 21 of question (17 for the name, 4 for type
    // and class) and 16 of answer, whose name is a 2-byte pointer, make 49. With EDNS and the
    // identifier the same reply is 27 bytes longer, the 76 expected further up.
    EXPECT_EQ(Masked(run.Out),
              ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: ID\n"
              ";; flags: qr aa rd; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 0\n"
              ";; WARNING: recursion requested but not available\n"
              "\n"
              ";; QUESTION SECTION:\n"
              ";www.signed.test.\t\tIN\tA\n"
              "\n"
              ";; ANSWER SECTION:\n"
              "www.signed.test.\t3600\tIN\tA\t192.0.2.80\n"
              "\n"
              ";; Query time: T msec\n"
              ";; SERVER: 127.0.0.1#PORT(127.0.0.1) (UDP)\n"
              ";; WHEN: W\n"
              ";; MSG SIZE  rcvd: 49\n");
}
#endif

}  // namespace
}  // namespace quenvar
