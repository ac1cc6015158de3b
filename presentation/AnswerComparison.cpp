/*
 * Sorts the answers of several servers into groups that agree, and reports the outcome as ";;"
 * text lines or as JSON. CompareAnswers does the comparing; ComparisonText and ComparisonJsonText
 * only render what it found. The comparison holds indexes into the answers, not copies, so
 * rendering needs the same vector, in the same order. Differences runs parallel to Groups: entry g
 * of one belongs to entry g of the other.
 */
#include "AnswerComparison.h"

#include <algorithm>
#include <iterator>

#include "JsonOutput.h"
#include "MessageHeader.h"

namespace quenvar {

namespace {

// The SOA serial is left out on purpose of grouping: servers with equal records but different
// serials share a group, and the serials are reported apart. Equal record sets under different
// response codes still make two groups, whose differences are then empty.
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

// The verdict comes from the caller; nothing is compared here. Without a serial the result is
// empty, so that no line is printed.
std::string SerialsLine(const std::vector<TServerAnswer>& answers, bool differ) {
    std::string line;
    for (const TServerAnswer& answer : answers) {
        if (!answer.Answer.Replied || !answer.Answer.SoaSerial) continue;
        line += (line.empty() ? "" : ", ") + answer.Server + " " + std::to_string(*answer.Answer.SoaSerial);
    }
    if (line.empty()) return {};
    return ";; SOA serials: " + line + (differ ? " (they differ)" : " (the same)") + "\n";
}

// Any member can speak for its group, as their record sets are equal. The group must not be empty,
// and the reference lives as long as answers does.
const std::set<std::string>& RecordsOf(const std::vector<TServerAnswer>& answers, const std::vector<std::size_t>& group) {
    return answers[group.front()].Answer.Answers;
}

// The records of group g that another group lacks, and those of the other
// groups that g lacks; a record in every group is no difference.
TAnswerDifference DifferenceOf(const std::vector<TServerAnswer>& answers,
                               const std::vector<std::vector<std::size_t>>& groups, std::size_t g) {
    // With groups {a,b}, {b,c} and {b}, the first gets a as only here and c as missing; the third
    // gets nothing as only here, and a and c as missing. A record that two of three groups hold is
    // thus listed as only here under both of them.
    const std::set<std::string>& here = RecordsOf(answers, groups[g]);
    std::set<std::string> onlyHere;
    std::set<std::string> missingHere;
    for (std::size_t other = 0; other < groups.size(); ++other) {
        if (other == g) continue;
        const std::set<std::string>& there = RecordsOf(answers, groups[other]);
        // set_difference needs sorted input, which std::set gives. Collecting into sets keeps a
        // record that differs from several groups from being listed twice.
        std::set_difference(here.begin(), here.end(), there.begin(), there.end(),
                            std::inserter(onlyHere, onlyHere.end()));
        std::set_difference(there.begin(), there.end(), here.begin(), here.end(),
                            std::inserter(missingHere, missingHere.end()));
    }
    return {{onlyHere.begin(), onlyHere.end()}, {missingHere.begin(), missingHere.end()}};
}

std::string DifferenceLines(const TAnswerDifference& difference) {
    std::string lines;
    for (const std::string& record : difference.OnlyHere) lines += ";;     + " + record + "\n";
    for (const std::string& record : difference.MissingHere) lines += ";;     - " + record + "\n";
    return lines;
}

// "all 3 servers agree", "both servers agree", "the server agrees"; the
// qualifier (" that replied") after the noun.
std::string AgreeingServers(std::size_t count, const std::string& qualifier) {
    if (count == 1) return "the server" + qualifier + " agrees";
    if (count == 2) return "both servers" + qualifier + " agree";
    return (qualifier.empty() ? "all " : "the ") + std::to_string(count) + " servers" + qualifier + " agree";
}

// itemText must return a finished JSON value, since the text is joined as it stands; an empty
// vector gives "[]".
template <typename T, typename F>
std::string JsonList(const std::vector<T>& items, F itemText) {
    std::string list;
    for (const T& item : items) list += (list.empty() ? "" : ",") + itemText(item);
    return "[" + list + "]";
}

std::string JsonStrings(const std::vector<std::string>& texts) { return JsonList(texts, JsonStringText); }

std::string JsonServers(const std::vector<TServerAnswer>& answers, const std::vector<std::size_t>& indexes) {
    return JsonList(indexes, [&](std::size_t index) { return JsonStringText(answers[index].Server); });
}

}  // namespace

TAnswerComparison CompareAnswers(const std::vector<TServerAnswer>& answers) {
    TAnswerComparison comparison;
    std::optional<std::uint32_t> firstSerial;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const TAnswerSummary& answer = answers[i].Answer;
        if (!answer.Replied) {
            // A silent server goes no further, so it neither forms a group nor takes part in the
            // serial check.
            comparison.Silent.push_back(i);
            continue;
        }
        // Comparing with the first member is enough, since all members equal it. Groups therefore
        // stand in the order in which their answers first appeared.
        const auto group = std::find_if(comparison.Groups.begin(), comparison.Groups.end(), [&](const auto& members) {
            return SameAnswer(answers[members.front()].Answer, answer);
        });
        if (group == comparison.Groups.end()) comparison.Groups.push_back({i});
        else group->push_back(i);
        if (!answer.SoaSerial) continue;
        // Comparing with the first serial finds any difference: with 5, 5, 7 the third sets the
        // flag. Serials are tested for equality only, not for which is newer.
        if (firstSerial && *firstSerial != *answer.SoaSerial) comparison.SerialsDiffer = true;
        if (!firstSerial) firstSerial = answer.SoaSerial;
    }
    // Runs after the loop, because a difference can be told only once all groups are known.
    for (std::size_t g = 0; g < comparison.Groups.size(); ++g)
        comparison.Differences.push_back(DifferenceOf(answers, comparison.Groups, g));
    return comparison;
}

std::string ComparisonText(const std::vector<TServerAnswer>& answers, const TAnswerComparison& comparison) {
    std::string text;
    const std::size_t replied = answers.size() - comparison.Silent.size();
    // Tested first, so that AgreeingServers gets a count of at least 1 below; an empty list of
    // answers ends here too. With four servers, one of them silent, the text reads "the 3 servers
    // that replied agree".
    if (replied == 0) {
        text = ";; COMPARISON: no server replied\n";
    } else if (comparison.Agree() && comparison.Silent.empty()) {
        text = ";; COMPARISON: " + AgreeingServers(answers.size(), "") + "\n";
    } else if (comparison.Agree()) {
        text = ";; COMPARISON: " + AgreeingServers(replied, " that replied") + "\n";
    } else if (comparison.Groups.size() == 1) {
        text = ";; COMPARISON: the answers agree, the SOA serials differ\n";
    } else {
        text = ";; COMPARISON: the servers differ: " + Counted(comparison.Groups.size(), "answer", "answers") + "\n";
    }
    if (comparison.Groups.size() > 1) {
        for (std::size_t g = 0; g < comparison.Groups.size(); ++g) {
            const TAnswerSummary& answer = answers[comparison.Groups[g].front()].Answer;
            text += ";;   answer " + std::to_string(g + 1) + " (" + RCodeName(answer.RCode) + ", " +
                    Counted(answer.Answers.size(), "record", "records") +
                    "): " + ServerList(answers, comparison.Groups[g]) + "\n" +
                    DifferenceLines(comparison.Differences[g]);
        }
    }
    if (!comparison.Silent.empty()) text += ";;   no reply: " + ServerList(answers, comparison.Silent) + "\n";
    return text + SerialsLine(answers, comparison.SerialsDiffer);
}

std::string ComparisonJsonText(const std::vector<TServerAnswer>& answers, const TAnswerComparison& comparison) {
    std::string groups = "[";
    for (std::size_t g = 0; g < comparison.Groups.size(); ++g) {
        const TAnswerSummary& answer = answers[comparison.Groups[g].front()].Answer;
        // The std::string makes the + join text, as both operands would otherwise be plain
        // character pointers. Groups are listed here even when there is just one, unlike in the
        // text form.
        groups += (g == 0 ? "" : ",") + std::string("{\"servers\":") + JsonServers(answers, comparison.Groups[g]) +
                  ",\"status\":" + JsonStringText(RCodeName(answer.RCode)) +
                  ",\"records\":" + std::to_string(answer.Answers.size()) +
                  ",\"onlyHere\":" + JsonStrings(comparison.Differences[g].OnlyHere) +
                  ",\"missingHere\":" + JsonStrings(comparison.Differences[g].MissingHere) + "}";
    }
    // Filtered beforehand, so that the lambda below can dereference SoaSerial without a test of
    // its own.
    std::vector<std::size_t> withSerial;
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (answers[i].Answer.Replied && answers[i].Answer.SoaSerial) withSerial.push_back(i);
    const std::string serials = JsonList(withSerial, [&](std::size_t index) {
        return "{\"server\":" + JsonStringText(answers[index].Server) +
               ",\"serial\":" + std::to_string(*answers[index].Answer.SoaSerial) + "}";
    });
    // The "]" here closes the list of groups opened at the top.
    return std::string("{\"comparison\":{\"agree\":") + (comparison.Agree() ? "true" : "false") +
           ",\"answers\":" + groups + "]" + ",\"noReply\":" + JsonServers(answers, comparison.Silent) +
           ",\"soaSerials\":" + serials + ",\"serialsDiffer\":" + (comparison.SerialsDiffer ? "true" : "false") +
           "}}";
}

}  // namespace quenvar
