// A datagram is taken as the answer only when it is a response to the very
// question asked (RFC 5452, 9.1): an echoed query or an answer to another name
// must never fill the results.

#include "AnswerCheck.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "MessageQuestion.h"
#include "QueryTypes.h"
#include "WireFault.h"
#include "WireReader.h"

namespace quenvar {

namespace {

// The first question of a reply cannot be read: the text names it and the
// fault as the collecting of the reply's records would (WireFault.h).
[[noreturn]] void RaiseMalformed(const std::string& place, const std::string& fault) {
    throw EIdMalformedReply(MalformedEntryText(ResolverErrorText(2, 3), "question 1" + place, fault));
}

// The labels of a question's name, where the message holds them, as the wire
// reader's walk of names reads them (TNameWalk); the name must end in its
// zero byte, not with the message.
class TQuestionLabels {
public:
    TQuestionLabels(const TBytes& message, std::int64_t nameAt)
        : walk_(message, nameAt, static_cast<std::int64_t>(message.size())) {}

    // The next label; none once the name has ended.
    std::optional<std::string_view> Next() {
        TWireLabel label;
        if (!walk_.Next(label)) return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(label.Bytes), label.Length);
    }

private:
    TNameWalk walk_;
};

// The first question of a message: its type and class read by the one reader
// of question entries, its name left where the message holds it, as labels
// to compare (the entry's Name stays empty).
struct TQuestion {
    const TBytes& Message;
    TMessageQuestion Entry;
};

TQuestion ReadFirstQuestion(const TBytes& message) {
    TQuestion question{message, {}};
    question.Entry.At = TDNSHeader::Size;
    std::int64_t fieldsAt = 0;
    try {
        TNameWalk walk(message, question.Entry.At, static_cast<std::int64_t>(message.size()));
        TWireLabel label;
        while (walk.Next(label)) {
        }
        fieldsAt = walk.ResumeAt();
    } catch (const TWireFault& fault) {
        RaiseMalformed(", in its name", fault.Fault());
    }
    std::int32_t position = static_cast<std::int32_t>(fieldsAt);
    try {
        ReadQuestionFields(message, position, question.Entry);
    } catch (const TWireFault& fault) {
        RaiseMalformed("", fault.Fault());
    }
    return question;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLabelIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool SameQuestion(const TQuestion& asked, const TQuestion& answered) {
    if (asked.Entry.Type != answered.Entry.Type || asked.Entry.Class != answered.Entry.Class) return false;
    TQuestionLabels askedName(asked.Message, asked.Entry.At);
    TQuestionLabels answeredName(answered.Message, answered.Entry.At);
    for (;;) {
        const auto askedLabel = askedName.Next();
        const auto answeredLabel = answeredName.Next();
        if (!askedLabel || !answeredLabel) return !askedLabel && !answeredLabel;
        if (!SameLabelIgnoringCase(*askedLabel, *answeredLabel)) return false;
    }
}

// The question as a zone-file line would give it: "name. TYPE CLASS", with
// the name escaped as the command line's zone-file lines escape names: space
// and every byte that is not printable ASCII as \DDD, a "." or "\" inside a
// label and zone-file syntax with a backslash.
std::string Presented(const TQuestion& question) {
    std::string name;
    TQuestionLabels labels(question.Message, question.Entry.At);
    while (const auto label = labels.Next()) {
        for (const char c : *label) {
            const auto byte = static_cast<std::uint8_t>(c);
            const bool leading = name.empty() && (c == '@' || c == '$');
            if (c == '.' || c == '\\' || c == '"' || c == ';' || c == '(' || c == ')' || leading) {
                name += '\\';
                name += c;
            } else if (byte > 0x20 && byte < 0x7F) {
                name += c;
            } else {
                const std::string digits = std::to_string(byte);
                name += "\\" + std::string(3 - digits.size(), '0') + digits;
            }
        }
        name += '.';
    }
    if (name.empty()) name = ".";
    return name + " " + TypeMnemonic(question.Entry.Type) + " " + ClassMnemonic(question.Entry.Class);
}

}  // namespace

namespace {

// The checks of a response whatever its identifier, as the text of what fails.
std::optional<std::string> WhyNotAResponseToQuestion(const TBytes& query, const TBytes& reply) {
    const auto asked = TDNSHeader::FromMessage(query);
    const auto answered = TDNSHeader::FromMessage(reply);
    if (!asked || !answered) return std::nullopt;
    if (!answered->HasFlag(TDNSHeader::FlagResponse)) return "Reply is not a response: its QR bit is 0";
    if (answered->QDCount == 0 || asked->QDCount == 0 || reply.size() == TDNSHeader::Size) return std::nullopt;

    const TQuestion answeredQuestion = ReadFirstQuestion(reply);
    if (!SameQuestion(ReadFirstQuestion(query), answeredQuestion))
        return "Reply answers another question: " + Presented(answeredQuestion);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyNotTheAnswer(const TBytes& query, const TBytes& reply) {
    const auto asked = TDNSHeader::FromMessage(query);
    const auto answered = TDNSHeader::FromMessage(reply);
    if (!asked || !answered) return std::nullopt;
    if (answered->ID != asked->ID) return ResolverErrorText(4, asked->ID);
    return WhyNotAResponseToQuestion(query, reply);
}

void CheckReplyAnswersQuery(const TBytes& query, const TBytes& reply) {
    if (auto why = WhyNotTheAnswer(query, reply)) throw EIdForeignReply(std::move(*why));
}

void CheckResponseToQuestion(const TBytes& query, const TBytes& reply) {
    if (auto why = WhyNotAResponseToQuestion(query, reply)) throw EIdForeignReply(std::move(*why));
}

}  // namespace quenvar
