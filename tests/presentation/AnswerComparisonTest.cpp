// Several servers' answers compared: groups of equal answers, silent
// servers, SOA serials, and the comment lines that say so.

#include <gtest/gtest.h>

#include "AnswerComparison.h"

namespace quenvar {
namespace {

// Feeds hand-made server answers to CompareAnswers, then checks the agreement flag and the full
// text that ComparisonText builds from the same list and that result. Answer makes a server that
// replied, and Silent one whose summary keeps its defaults, which the expected texts count as no
// reply. Without a serial the expected text has no SOA line.
TServerAnswer Answer(const char* server, std::set<std::string> records, int rcode = 0,
                     std::optional<std::uint32_t> serial = std::nullopt) {
    TAnswerSummary summary;
    summary.Replied = true;
    summary.RCode = rcode;
    summary.Answers = std::move(records);
    summary.SoaSerial = serial;
    return {server, summary};
}

TServerAnswer Silent(const char* server) { return {server, {}}; }

TEST(AnswerComparison, TableOfComparisons) {
    const struct {
        const char* Label;
        // The order matters to the text: groups are numbered by their first server, so with a and
        // c alike and b different, a and c form answer 1 and b answer 2.
        std::vector<TServerAnswer> Answers;
        // Silent servers do not break agreement, so this is true even when nobody replied.
        // Differing serials do break it: equal NXDOMAIN answers with serials 5 and 6 give false.
        bool Agree;
        std::string Text;
    } cases[] = {
        {"equal sets, in any order", {Answer("a#53", {"x A 1", "x A 2"}), Answer("b#53", {"x A 2", "x A 1"})}, true,
         ";; COMPARISON: all 2 servers agree\n"},
        {"a record more",
         {Answer("a#53", {"x A 1"}), Answer("b#53", {"x A 1", "x A 2"}), Answer("c#53", {"x A 1"})}, false,
         ";; COMPARISON: the servers differ: 2 answers\n"
         ";;   answer 1 (NOERROR, 1 record): a#53, c#53\n"
         ";;   answer 2 (NOERROR, 2 records): b#53\n"},
        {"the same records under another status", {Answer("a#53", {}), Answer("b#53", {}, 3)}, false,
         ";; COMPARISON: the servers differ: 2 answers\n"
         ";;   answer 1 (NOERROR, 0 records): a#53\n"
         ";;   answer 2 (NXDOMAIN, 0 records): b#53\n"},
        {"a silent server beside two that agree", {Answer("a#53", {"x A 1"}), Silent("b#53"), Answer("c#53", {"x A 1"})},
         true,
         ";; COMPARISON: the 2 servers that replied agree\n"
         ";;   no reply: b#53\n"},
        {"nobody replied", {Silent("a#53"), Silent("b#53")}, true,
         ";; COMPARISON: no server replied\n;;   no reply: a#53, b#53\n"},
        // A NXDOMAIN's SOA sits in the authority section: the records agree,
        // the serials do not.
        {"serials drift under equal answers", {Answer("a#53", {}, 3, 5), Answer("b#53", {}, 3, 6)}, false,
         ";; COMPARISON: the answers agree, the SOA serials differ\n"
         ";; SOA serials: a#53 5, b#53 6 (they differ)\n"},
        {"serials the same", {Answer("a#53", {"s"}, 0, 7), Answer("b#53", {"s"}, 0, 7)}, true,
         ";; COMPARISON: all 2 servers agree\n;; SOA serials: a#53 7, b#53 7 (the same)\n"},
    };
    for (const auto& c : cases) {
        const TAnswerComparison comparison = CompareAnswers(c.Answers);
        EXPECT_EQ(comparison.Agree(), c.Agree) << c.Label;
        EXPECT_EQ(ComparisonText(c.Answers, comparison), c.Text) << c.Label;
    }
}

}  // namespace
}  // namespace quenvar
