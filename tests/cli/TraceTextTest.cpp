// A trace's results as text, --short, JSON and an exit status. The replies
// are hex as the servers sent them; the walk around them is put together by
// hand, as the engine would have filled it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "Bytes.h"
#include "ExitStatus.h"
#include "TraceJson.h"
#include "TraceText.h"

namespace quenvar::cli {
namespace {

using ::testing::HasSubstr;

// The question www.clean.test. A at offset 12; "clean" begins at 16 (0xC010).
constexpr const char* WwwCleanA = "03777777 05636c65616e 0474657374 00 0001 0001 ";

// The root's referral to clean.test., no AA: NS ns1.clean.test. in authority, its glue.
const TBytes Referral = FromHex(std::string("0000 8000 0001 0000 0001 0001 ") + WwwCleanA +
                                "C010 0002 0001 00000e10 0006 036e7331 C010 "
                                "C02C 0001 0001 00000e10 0004 7f000006");
// clean.test.'s answers, AA: www A 192.0.2.1, and another server's 192.0.2.2.
const TBytes Answer1 = FromHex(std::string("0000 8400 0001 0001 0000 0000 ") + WwwCleanA +
                               "C00C 0001 0001 00000e10 0004 c0000201");
// Differs from Answer1 only in the last address byte, 02 in place of 01, which is enough to put
// the two replies into different groups.
const TBytes Answer2 = FromHex(std::string("0000 8400 0001 0001 0000 0000 ") + WwwCleanA +
                               "C00C 0001 0001 00000e10 0004 c0000202");
// NXDOMAIN with the zone's SOA in authority.
const TBytes NoSuchName = FromHex(std::string("0000 8403 0001 0000 0001 0000 ") + WwwCleanA +
                                  "C010 0006 0001 0000012c 001c 036e7331 C010 C010 00000001 00000e10 00000384 00127500 0000012c");

TTraceExchange Asked(const char* name, const char* address, const TBytes& reply, int group, double ms, int port = 5300) {
    TTraceExchange exchange;
    exchange.Port = port;
    exchange.Server = {name, address};
    exchange.Question = {"www.clean.test.", 1, 1};
    exchange.Reply = reply;
    exchange.Group = group;
    exchange.Milliseconds = ms;
    return exchange;
}

// Starts from Asked with an empty reply and no group, then marks the timeout. The 5000 ms passed
// as the time and the 5000 in the error text have to be kept equal by hand.
TTraceExchange Silent(const char* name, const char* address) {
    TTraceExchange exchange = Asked(name, address, {}, -1, 5000);
    exchange.TimedOut = true;
    exchange.Error = "no reply within 5000 ms";
    return exchange;
}

// A walk of www.clean.test. A: two root servers that agree, then clean.test.'s
// two servers that disagree and a third that stays silent.
TTraceResult DisagreeingWalk() {
    // The indexes below are tied to the order of the lists: Groups and ChosenReply count within
    // the Asked list of their own step, and FinalStep counts within Steps. Adding or reordering a
    // server means adjusting them.
    TTraceResult trace;
    trace.Question = {"www.clean.test.", 1, 1};
    TTraceStep root;
    root.Zone = ".";
    root.Question = trace.Question;
    // The times are chosen to show how they are printed: 0.4 ms appears as 0 and 1.7 ms as 1, so
    // fractions are cut off and not rounded.
    root.Asked = {Asked("a.root.test.", "127.0.0.2", Referral, 0, 0.4), Asked("b.root.test.", "127.0.0.3", Referral, 0, 1.7)};
    // One group holds exchanges 0 and 1, since both servers sent the same bytes. The 0 is the
    // status NOERROR, and false matches the referral's header 8000, which has no AA bit.
    root.Groups = {{{0, 1}, 0, false}};
    root.Conclusion = TTraceConclusion::Referral;
    root.ChosenReply = 0;
    root.Referral = TTraceDelegation{"clean.test.", {{"ns1.clean.test.", {"127.0.0.6"}, true}}};
    TTraceStep clean;
    clean.Zone = "clean.test.";
    clean.Question = trace.Question;
    clean.Asked = {Asked("ns1.clean.test.", "127.0.0.6", Answer1, 0, 0.2), Asked("ns2.clean.test.", "127.0.0.7", Answer2, 1, 0.3),
                   Silent("ns3.clean.test.", "127.0.0.8")};
    // Two groups of one server each, both with AA set as in the header 8400. Exchange 2, the
    // silent server, belongs to neither.
    clean.Groups = {{{0}, 0, true}, {{1}, 0, true}};
    clean.Conclusion = TTraceConclusion::Answer;
    clean.ChosenReply = 0;
    trace.Steps = {root, clean};
    trace.FinalStep = 1;
    trace.Status = TTraceStatus::Answer;
    // Two root servers and three servers of clean.test., the silent one included.
    trace.QueriesSent = 5;
    // The order matters to the tests: the warnings are expected in this order in the text, and the
    // JSON checks look them up by index.
    trace.Problems = {
        {TTraceProblemKind::LameTimeout, "clean.test.", {{"ns3.clean.test.", "127.0.0.8"}}, "", "clean.test.: ns3.clean.test. (127.0.0.8) gave no reply"},
        {TTraceProblemKind::AnswersDiffer, "clean.test.", {{"ns1.clean.test.", "127.0.0.6"}, {"ns2.clean.test.", "127.0.0.7"}}, "",
         "clean.test.: the servers gave 2 different answers to www.clean.test. A"},
    };
    return trace;
}

// The sizes can be checked by hand. Header and question take 12 + 20 = 32 bytes. The referral adds
// an NS record of 18 and an A record of 16, which makes 66; an answer adds one A record of 16,
// which makes 48. The two root replies share one NS line, and the glue gets no line of its own.
TEST(TraceText, ABlockPerZoneWithEqualRepliesUnderOneCopyAndTheWarningsAfter) {
    EXPECT_EQ(TraceText(DisagreeingWalk(), {}),
              ";; .: www.clean.test. A from 2 servers\n"
              ";; Received 66 bytes from 127.0.0.2#5300(a.root.test) in 0 ms\n"
              ";; Received 66 bytes from 127.0.0.3#5300(b.root.test) in 1 ms\n"
              "clean.test.\t\t3600\tIN\tNS\tns1.clean.test.\n"
              "\n"
              ";; clean.test.: www.clean.test. A from 3 servers\n"
              ";; Received 48 bytes from 127.0.0.6#5300(ns1.clean.test) in 0 ms\n"
              "www.clean.test.\t\t3600\tIN\tA\t192.0.2.1\n"
              ";; Received 48 bytes from 127.0.0.7#5300(ns2.clean.test) in 0 ms\n"
              "www.clean.test.\t\t3600\tIN\tA\t192.0.2.2\n"
              ";; No reply from 127.0.0.8#5300(ns3.clean.test) in 5000 ms\n"
              "\n"
              ";; WARNING: clean.test.: ns3.clean.test. (127.0.0.8) gave no reply\n"
              ";; WARNING: clean.test.: the servers gave 2 different answers to www.clean.test. A\n");
}

// One way for a trace to end and the exit status it must give; Problem says whether the result
// also carries a flagged problem.
struct TraceEndCase {
    const char* Label;
    TTraceStatus Status;
    bool Problem;
    int Exit;
};

// The first five rows map each status without a problem. The last two show that a flagged problem
// decides the exit status, whether the walk ended in an answer or in silence.
const TraceEndCase TraceEndCases[] = {
    {"an answer", TTraceStatus::Answer, false, ExitLookupRan},
    {"no data", TTraceStatus::NoData, false, ExitLookupRan},
    {"no such name, as a plain lookup", TTraceStatus::NxDomain, false, ExitLookupFailed},
    {"the last zone silent", TTraceStatus::NoReply, false, ExitNoReply},
    {"a walk that could not go on", TTraceStatus::Failed, false, ExitLookupFailed},
    {"an answer with a problem flagged", TTraceStatus::Answer, true, ExitServersDiffer},
    {"silence with a problem flagged", TTraceStatus::NoReply, true, ExitServersDiffer},
};

TEST(TraceExitStatus, ThatOfAPlainLookupOrServersDifferWhenAProblemWasFlagged) {
    for (const auto& c : TraceEndCases) {
        SCOPED_TRACE(c.Label);
        TTraceResult trace;
        trace.Status = c.Status;
        // A single problem is enough to change the exit status; the results without one leave the
        // list empty.
        if (c.Problem) trace.Problems.push_back({TTraceProblemKind::MissingGlue, "noglue.test.", {}, "", "missing"});
        EXPECT_EQ(TraceExitStatus(trace), c.Exit);
    }
}

// The reply is 72 bytes: 32 for header and question, then an SOA record of 12 fixed bytes and 28
// of data.
TEST(TraceText, NoSuchNameShowsItsStatusAndTheZonesSoa) {
    TTraceResult trace = DisagreeingWalk();
    // A reference into the trace, so the changes below alter the walk that is printed. The root
    // step stays as it was.
    TTraceStep& clean = trace.Steps[1];
    // Port 53 replaces the default 5300 of Asked, which shows that the printed port comes from the
    // exchange.
    clean.Asked = {Asked("ns1.clean.test.", "127.0.0.6", NoSuchName, 0, 0.2, 53)};
    // The 3 is NXDOMAIN, matching the last digit of the reply's header 8403. ChosenReply stays 0
    // and still points at an existing exchange, the only one left.
    clean.Groups = {{{0}, 3, true}};
    clean.Conclusion = TTraceConclusion::NxDomain;
    // The problems name servers that this shortened step no longer holds, and they would be
    // printed as warnings.
    trace.Problems.clear();
    const std::string text = TraceText(trace, {});
    EXPECT_THAT(text, HasSubstr(";; Received 72 bytes from 127.0.0.6#53(ns1.clean.test) in 0 ms\n"
                                ";; status: NXDOMAIN\n"
                                "clean.test.\t\t300\tIN\tSOA\tns1.clean.test. clean.test. 1 3600 900 1209600 300\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("WARNING")));
}

TEST(TraceShortText, TheAnswersDataThenTheWarnings) {
    EXPECT_EQ(TraceShortText(DisagreeingWalk(), {}),
              "192.0.2.1\n"
              ";; WARNING: clean.test.: ns3.clean.test. (127.0.0.8) gave no reply\n"
              ";; WARNING: clean.test.: the servers gave 2 different answers to www.clean.test. A\n");
}

TEST(TraceJson, EveryServerWithItsRecordsAndTheProblems) {
    // The document is const, and indexing a const JSON object needs a key that exists. Absence is
    // therefore tested with contains.
    const nlohmann::json document = nlohmann::json::parse(TraceJsonText(DisagreeingWalk()));
    // Parsed objects are compared, so the order of the keys in the output does not matter.
    EXPECT_EQ(document["question"], nlohmann::json::parse(R"({"name":"www.clean.test.","type":"A","class":"IN"})"));
    // The checks below index both steps, so a wrong count must stop the test here.
    ASSERT_EQ(document["steps"].size(), 2u);
    const auto& root = document["steps"][0];
    EXPECT_EQ(root["zone"], ".");
    EXPECT_EQ(root["conclusion"], "referral");
    EXPECT_EQ(root["referral"]["zone"], "clean.test.");
    EXPECT_EQ(root["referral"]["nameServers"][0]["glue"], nlohmann::json::parse(R"(["127.0.0.6"])"));
    const auto& first = root["servers"][0];
    EXPECT_EQ(first["name"], "a.root.test.");
    EXPECT_EQ(first["address"], "127.0.0.2");
    EXPECT_EQ(first["port"], 5300);
    EXPECT_EQ(first["transport"], "UDP");
    EXPECT_EQ(first["rcode"], "NOERROR");
    // The referral's flags are 8000, QR alone. An "aa" here would mean that the referral was taken
    // for an authoritative answer.
    EXPECT_EQ(first["flags"], nlohmann::json::parse(R"(["qr"])"));
    EXPECT_EQ(first["authorityRRs"][0]["rdataNS"], "ns1.clean.test.");
    EXPECT_EQ(first["additionalRRs"][0]["rdataA"], "127.0.0.6");
    const auto& clean = document["steps"][1]["servers"];
    // The group numbers let a reader of the JSON see which servers agreed: 0 and 1 differ, so
    // their replies do too.
    EXPECT_EQ(clean[0]["replyGroup"], 0);
    EXPECT_EQ(clean[1]["replyGroup"], 1);
    EXPECT_EQ(clean[1]["answerRRs"][0]["rdataA"], "192.0.2.2");
    EXPECT_EQ(clean[2]["timedOut"], true);
    // A server that never replied has no record list at all, not an empty one, which would look
    // like a reply without answers.
    EXPECT_FALSE(clean[2].contains("answerRRs"));
    EXPECT_EQ(document["status"], "NOERROR");
    EXPECT_EQ(document["queriesSent"], 5);
    ASSERT_EQ(document["problems"].size(), 2u);
    EXPECT_EQ(document["problems"][0]["kind"], "lame-timeout");
    EXPECT_EQ(document["problems"][1]["servers"][1]["address"], "127.0.0.7");
    EXPECT_EQ(document["problems"][1]["text"], "clean.test.: the servers gave 2 different answers to www.clean.test. A");
}

}  // namespace
}  // namespace quenvar::cli
