/*
 * Sorts the servers' replies into groups of equal answers and words the result as comment lines.
 * CompareAnswers makes one pass over the list and stores positions in it, not copies;
 * ComparisonText looks those positions up again. Both calls must therefore get the same list, with
 * no server added, removed or moved in between.
 */
#include "AnswerComparison.h"

#include <algorithm>

#include "MessageHeader.h"

namespace quenvar {

namespace {

// Serial and query time are left out, so servers with equal records but different serials share a
// group. Answers is a set, so the order in which records came does not count.
bool SameAnswer(const TAnswerSummary& a, const TAnswerSummary& b) {
    return a.RCode == b.RCode && a.Answers == b.Answers;
}

std::string ServerList(const std::vector<TServerAnswer>& answers, const std::vector<std::size_t>& indexes) {
    std::string list;
    for (const std::size_t index : indexes) list += (list.empty() ? "" : ", ") + answers[index].Server;
    return list;
}

std::string Counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string SerialsLine(const std::vector<TServerAnswer>& answers, bool differ) {
    std::string line;
    for (const TServerAnswer& answer : answers) {
        if (!answer.Answer.Replied || !answer.Answer.SoaSerial) continue;
        line += (line.empty() ? "" : ", ") + answer.Server + " " + std::to_string(*answer.Answer.SoaSerial);
    }
    if (line.empty()) return {};
    return ";; SOA serials: " + line + (differ ? " (they differ)" : " (the same)") + "\n";
}

}  // namespace

TAnswerComparison CompareAnswers(const std::vector<TServerAnswer>& answers) {
    TAnswerComparison comparison;
    std::optional<std::uint32_t> firstSerial;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const TAnswerSummary& answer = answers[i].Answer;
        // A silent server leaves before the grouping; otherwise its default RCode of 0 and empty
        // set would pass for an empty NOERROR answer.
        if (!answer.Replied) {
            comparison.Silent.push_back(i);
            continue;
        }
        // Comparing with the first member is enough, since every other member was admitted for
        // being equal to it.
        const auto group = std::find_if(comparison.Groups.begin(), comparison.Groups.end(), [&](const auto& members) {
            return SameAnswer(answers[members.front()].Answer, answer);
        });
        if (group == comparison.Groups.end()) comparison.Groups.push_back({i});
        else group->push_back(i);
        if (!answer.SoaSerial) continue;
        // Keeping the first serial alone suffices: with 5, 5, 6 the third differs from the first
        // and sets the flag.
        if (firstSerial && *firstSerial != *answer.SoaSerial) comparison.SerialsDiffer = true;
        if (!firstSerial) firstSerial = answer.SoaSerial;
    }
    return comparison;
}

std::string ComparisonText(const std::vector<TServerAnswer>& answers, const TAnswerComparison& comparison) {
    std::string text;
    // An empty list gives 0 here as well, and so the text for no reply.
    const std::size_t replied = answers.size() - comparison.Silent.size();
    if (replied == 0) {
        text = ";; COMPARISON: no server replied\n";
    } else if (comparison.Agree() && comparison.Silent.empty()) {
        text = ";; COMPARISON: all " + Counted(answers.size(), "server agrees", "servers agree") + "\n";
    } else if (comparison.Agree()) {
        text = ";; COMPARISON: the " + Counted(replied, "server that replied agrees", "servers that replied agree") +
               "\n";
    } else if (comparison.Groups.size() == 1) {
        // With a single group, Agree() can only have failed because of SerialsDiffer.
        text = ";; COMPARISON: the answers agree, the SOA serials differ\n";
    } else {
        text = ";; COMPARISON: the servers differ: " + Counted(comparison.Groups.size(), "answer", "answers") + "\n";
    }
    if (comparison.Groups.size() > 1) {
        for (std::size_t g = 0; g < comparison.Groups.size(); ++g) {
            // A group is created with its first member, so front() exists, and that member's
            // status and record count hold for the whole group.
            const TAnswerSummary& answer = answers[comparison.Groups[g].front()].Answer;
            text += ";;   answer " + std::to_string(g + 1) + " (" + RCodeName(answer.RCode) + ", " +
                    Counted(answer.Answers.size(), "record", "records") +
                    "): " + ServerList(answers, comparison.Groups[g]) + "\n";
        }
    }
    if (!comparison.Silent.empty()) text += ";;   no reply: " + ServerList(answers, comparison.Silent) + "\n";
    return text + SerialsLine(answers, comparison.SerialsDiffer);
}

}  // namespace quenvar
