// Several servers' answers compared: groups of equal answers, silent
// servers, SOA serials, and the comment lines that say so.

#include <gtest/gtest.h>

#include "AnswerComparison.h"

namespace quenvar {
namespace {

// Checks how several servers' answers to one question are compared and how the result reads as
// text and as JSON. Two helpers build the input: one a server that replied with records, a status
// and perhaps an SOA serial, the other a server that stayed silent. Each table row goes through
// CompareAnswers, and its result is then handed, together with the same list of answers, to
// ComparisonText or ComparisonJsonText. The expected strings are whole outputs, so wording, order,
// spacing and line ends count as much as the verdict.
TServerAnswer Answer(const char* server, std::set<std::string> records, int rcode = 0,
                     std::optional<std::uint32_t> serial = std::nullopt) {
    TAnswerSummary summary;
    summary.Replied = true;
    summary.RCode = rcode;
    summary.Answers = std::move(records);
    // Left empty, the serial keeps the server out of the SOA serials altogether: rows without
    // serials expect no such line in the text and an empty soaSerials list in the JSON.
    summary.SoaSerial = serial;
    return {server, summary};
}

// The summary keeps its default values, and the tables expect such a server under "no reply". That
// differs from Answer(server, {}), which did reply, with NOERROR and 0 records, and so forms an
// answer of its own.
TServerAnswer Silent(const char* server) { return {server, {}}; }

// Answers are equal when both record set and status are, and they are numbered by the first server
// that gave them: a {1}, b {1, 2}, c {1} makes answer 1 of a and c, answer 2 of b. Under each
// answer, "+" marks a record it holds that some other answer lacks, and "-" one it lacks that some
// other answer holds, the "+" lines first.
TEST(AnswerComparison, TableOfComparisons) {
    const struct {
        const char* Label;
        std::vector<TServerAnswer> Answers;
        // Silent servers don't count against agreement, so it is true even when nobody replied.
        // Differing SOA serials do make it false, although the answers then form a single group.
        bool Agree;
        // The wording depends on how many servers replied: "both" for two, "all 3" for three, and
        // "that replied" is added once one of the servers is silent.
        std::string Text;
    } cases[] = {
        {"equal sets, in any order", {Answer("a#53", {"x A 1", "x A 2"}), Answer("b#53", {"x A 2", "x A 1"})}, true,
         ";; COMPARISON: both servers agree\n"},
        {"three that agree", {Answer("a#53", {"x A 1"}), Answer("b#53", {"x A 1"}), Answer("c#53", {"x A 1"})}, true,
         ";; COMPARISON: all 3 servers agree\n"},
        {"a record more",
         {Answer("a#53", {"x A 1"}), Answer("b#53", {"x A 1", "x A 2"}), Answer("c#53", {"x A 1"})}, false,
         ";; COMPARISON: the servers differ: 2 answers\n"
         ";;   answer 1 (NOERROR, 1 record): a#53, c#53\n"
         ";;     - x A 2\n"
         ";;   answer 2 (NOERROR, 2 records): b#53\n"
         ";;     + x A 2\n"},
        {"one record each, not the same",
         {Answer("a#53", {"www.example.test. IN A 192.0.2.12"}), Answer("b#53", {"www.example.test. IN A 192.0.2.99"})},
         false,
         ";; COMPARISON: the servers differ: 2 answers\n"
         ";;   answer 1 (NOERROR, 1 record): a#53\n"
         ";;     + www.example.test. IN A 192.0.2.12\n"
         ";;     - www.example.test. IN A 192.0.2.99\n"
         ";;   answer 2 (NOERROR, 1 record): b#53\n"
         ";;     + www.example.test. IN A 192.0.2.99\n"
         ";;     - www.example.test. IN A 192.0.2.12\n"},
        // A record that two answers share is still one that the third lacks;
        // the record all three hold is never listed.
        {"three answers",
         {Answer("a#53", {"x A 1", "x A 2"}), Answer("b#53", {"x A 1", "x A 3"}), Answer("c#53", {"x A 1", "x A 2", "x A 3"})},
         false,
         ";; COMPARISON: the servers differ: 3 answers\n"
         ";;   answer 1 (NOERROR, 2 records): a#53\n"
         ";;     + x A 2\n"
         ";;     - x A 3\n"
         ";;   answer 2 (NOERROR, 2 records): b#53\n"
         ";;     + x A 3\n"
         ";;     - x A 2\n"
         ";;   answer 3 (NOERROR, 3 records): c#53\n"
         ";;     + x A 2\n"
         ";;     + x A 3\n"},
        {"the same records under another status", {Answer("a#53", {}), Answer("b#53", {}, 3)}, false,
         ";; COMPARISON: the servers differ: 2 answers\n"
         ";;   answer 1 (NOERROR, 0 records): a#53\n"
         ";;   answer 2 (NXDOMAIN, 0 records): b#53\n"},
        {"a silent server beside two that agree", {Answer("a#53", {"x A 1"}), Silent("b#53"), Answer("c#53", {"x A 1"})},
         true,
         ";; COMPARISON: both servers that replied agree\n"
         ";;   no reply: b#53\n"},
        {"a silent server beside three that agree",
         {Answer("a#53", {"x A 1"}), Silent("b#53"), Answer("c#53", {"x A 1"}), Answer("d#53", {"x A 1"})}, true,
         ";; COMPARISON: the 3 servers that replied agree\n"
         ";;   no reply: b#53\n"},
        {"nobody replied", {Silent("a#53"), Silent("b#53")}, true,
         ";; COMPARISON: no server replied\n;;   no reply: a#53, b#53\n"},
        // A NXDOMAIN's SOA sits in the authority section: the records agree,
        // the serials do not.
        {"serials drift under equal answers", {Answer("a#53", {}, 3, 5), Answer("b#53", {}, 3, 6)}, false,
         ";; COMPARISON: the answers agree, the SOA serials differ\n"
         ";; SOA serials: a#53 5, b#53 6 (they differ)\n"},
        {"serials the same", {Answer("a#53", {"s"}, 0, 7), Answer("b#53", {"s"}, 0, 7)}, true,
         ";; COMPARISON: both servers agree\n;; SOA serials: a#53 7, b#53 7 (the same)\n"},
    };
    for (const auto& c : cases) {
        // The result is kept in a variable so that the verdict and the text are checked on the
        // same comparison.
        const TAnswerComparison comparison = CompareAnswers(c.Answers);
        EXPECT_EQ(comparison.Agree(), c.Agree) << c.Label;
        EXPECT_EQ(ComparisonText(c.Answers, comparison), c.Text) << c.Label;
    }
}

// The JSON document says the same: per answer, its servers and status, the
// records only it holds and those it lacks; texts escaped as every document's.
TEST(AnswerComparison, TableOfJsonDocuments) {
    // The lists onlyHere and missingHere correspond to the "+" and "-" lines of the text. Lists
    // with nothing in them are still written, as [], and so is serialsDiffer when no server gave a
    // serial.
    const struct {
        const char* Label;
        std::vector<TServerAnswer> Answers;
        // Raw strings keep the backslashes literal, so what stands here is the JSON as written.
        // Escaping works on the record's text, which has escapes of its own: its \" becomes \\\"
        // and its \233 becomes \\233.
        std::string Json;
    } cases[] = {
        {"two that differ and one silent",
         {Answer("a#53", {"x. IN A 1", "x. IN A 2"}, 0, 7), Answer("b#53", {"x. IN A 1"}, 0, 8), Silent("c#53")},
         R"({"comparison":{"agree":false,"answers":[)"
         R"({"servers":["a#53"],"status":"NOERROR","records":2,"onlyHere":["x. IN A 2"],"missingHere":[]},)"
         R"({"servers":["b#53"],"status":"NOERROR","records":1,"onlyHere":[],"missingHere":["x. IN A 2"]}],)"
         R"("noReply":["c#53"],"soaSerials":[{"server":"a#53","serial":7},{"server":"b#53","serial":8}],)"
         R"("serialsDiffer":true}})"},
        {"agreement", {Answer("a#53", {"x. IN A 1"}), Answer("b#53", {"x. IN A 1"}, 0)},
         R"({"comparison":{"agree":true,"answers":[)"
         R"({"servers":["a#53","b#53"],"status":"NOERROR","records":1,"onlyHere":[],"missingHere":[]}],)"
         R"("noReply":[],"soaSerials":[],"serialsDiffer":false}})"},
        {"quotes and backslashes of a record's text",
         {Answer("a#53", {R"(x. IN TXT "say \"hi\" \\ \233")"}, 0), Answer("b#53", {}, 3)},
         R"({"comparison":{"agree":false,"answers":[)"
         R"({"servers":["a#53"],"status":"NOERROR","records":1,"onlyHere":["x. IN TXT \"say \\\"hi\\\" \\\\ \\233\""],)"
         R"("missingHere":[]},)"
         R"({"servers":["b#53"],"status":"NXDOMAIN","records":0,"onlyHere":[],)"
         R"("missingHere":["x. IN TXT \"say \\\"hi\\\" \\\\ \\233\""]}],)"
         R"("noReply":[],"soaSerials":[],"serialsDiffer":false}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComparisonJsonText(c.Answers, CompareAnswers(c.Answers)), c.Json) << c.Label;
}

}  // namespace
}  // namespace quenvar
