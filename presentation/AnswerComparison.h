#pragma once
// Several servers asked the same question: which of them agree, which
// differ, and how their zone serials compare.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenvar {

// One server's answer, reduced to what a comparison looks at.
struct TAnswerSummary {
    bool Replied = false;  // a whole DNS message came back in time
    int RCode = 0;
    std::set<std::string> Answers;  // the answer section, one text per record, TTLs aside
    std::optional<std::uint32_t> SoaSerial;  // of the first SOA in the answer or authority section
    long long QueryTimeMs = 0;
};

struct TServerAnswer {
    std::string Server;  // as the output names it: "127.0.0.1#53"
    TAnswerSummary Answer;
};

// What sets one group's answer apart from the others: the records it holds
// that at least one other answer lacks, and the records another answer holds
// that it lacks. Both sorted, TTLs aside (the texts of TAnswerSummary).
struct TAnswerDifference {
    std::vector<std::string> OnlyHere;
    std::vector<std::string> MissingHere;
};

struct TAnswerComparison {
    // The servers that replied, grouped by equal answers (status and record
    // set), in the order the servers were named; indexes into the answers.
    std::vector<std::vector<std::size_t>> Groups;
    // One for each group, in the same order.
    std::vector<TAnswerDifference> Differences;
    std::vector<std::size_t> Silent;  // servers without a reply
    bool SerialsDiffer = false;       // the SOA serials that came are not all the same

    bool Agree() const { return Groups.size() <= 1 && !SerialsDiffer; }
};

TAnswerComparison CompareAnswers(const std::vector<TServerAnswer>& answers);

// The comparison as comment lines ("both servers agree" for two, "all 3
// servers agree" for more); under each answer that differs, "+" before each
// record that another answer lacks, "-" before each that it lacks itself:
//   ;; COMPARISON: the servers differ: 2 answers
//   ;;   answer 1 (NOERROR, 2 records): 127.0.0.1#5301, 127.0.0.1#5302
//   ;;     + www.example.test. IN A 192.0.2.12
//   ;;   answer 2 (NOERROR, 1 record): 127.0.0.1#5303
//   ;;     - www.example.test. IN A 192.0.2.12
//   ;;   no reply: 127.0.0.1#5304
//   ;; SOA serials: 127.0.0.1#5301 2024010101, 127.0.0.1#5303 2024010102 (they differ)
std::string ComparisonText(const std::vector<TServerAnswer>& answers, const TAnswerComparison& comparison);

// The same as one JSON document on one line, without a line break:
//   {"comparison":{"agree":false,"answers":[{"servers":["127.0.0.1#5301"],
//    "status":"NOERROR","records":2,"onlyHere":[...],"missingHere":[...]}, ...],
//    "noReply":[...],"soaSerials":[{"server":"127.0.0.1#5301","serial":2024010101}],
//    "serialsDiffer":true}}
std::string ComparisonJsonText(const std::vector<TServerAnswer>& answers, const TAnswerComparison& comparison);

}  // namespace quenvar
