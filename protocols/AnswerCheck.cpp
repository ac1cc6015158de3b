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
#include "QueryTypes.h"
#include "WireFault.h"
#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::uint8_t PointerMark = 0xC0;
constexpr std::uint8_t MaxLabelLength = 63;  // above it, up to the pointer mark: other label types
constexpr std::size_t MaxNameBytes = 255;  // on the wire, length bytes and closing zero included

// The first question of a reply cannot be read: the text names it and the
// fault as the collecting of the reply's records would (WireFault.h).
[[noreturn]] void RaiseMalformed(const std::string& place, const std::string& fault) {
    throw EIdMalformedReply(MalformedEntryText(ResolverErrorText(2, 3), "question 1" + place, fault));
}
[[noreturn]] void RaiseMalformedName(const std::string& fault) { RaiseMalformed(", in its name", fault); }

// Walks the labels of the first question's name, where the message holds
// them. Compression pointers are followed only backwards, each before the
// previous one's target, so a loop cannot form; a name longer than any real
// one, or a length byte of an extended or reserved label type (0x40 to
// 0xBF), ends the walk as malformed.
class TQuestionNameWalk {
public:
    explicit TQuestionNameWalk(const TBytes& message) : wire_(message), lowestTarget_(wire_.Size()) {}

    // The next label; none once the name has ended.
    std::optional<std::string_view> Next() {
        for (;;) {
            if (!wire_.Has(at_, 1)) RaiseMalformedName(wire_faults::NamePastReply);
            const std::uint8_t length = wire_.Byte(at_);
            if (length == 0) return std::nullopt;
            if (length >= PointerMark) {
                FollowPointer();
                continue;
            }
            if (length > MaxLabelLength) RaiseMalformedName(LabelTypeFault(length));
            nameBytes_ += 1 + length;
            if (nameBytes_ > MaxNameBytes) RaiseMalformedName(wire_faults::NameTooLong);
            if (!wire_.Has(at_ + 1, length)) RaiseMalformedName(wire_faults::LabelPastReply);
            const auto* label = reinterpret_cast<const char*>(wire_.Message().data() + at_ + 1);
            at_ += 1 + length;
            return std::string_view(label, length);
        }
    }

    // Where the question's type and class begin, once the name has ended.
    std::int64_t FieldsAt() const { return resumeAt_ >= 0 ? resumeAt_ : at_ + 1; }

private:
    void FollowPointer() {
        if (!wire_.Has(at_, 2)) RaiseMalformedName(wire_faults::PointerCut);
        const std::int64_t target = (wire_.Byte(at_) & 0x3F) << 8 | wire_.Byte(at_ + 1);
        if (target >= wire_.Size()) RaiseMalformedName(wire_faults::PointerPastReply);
        if (target >= std::min(lowestTarget_, at_)) RaiseMalformedName(PointerFault(at_, target));
        if (resumeAt_ < 0) resumeAt_ = at_ + 2;
        lowestTarget_ = target;
        at_ = target;
    }

    TWireReader wire_;
    std::int64_t at_ = TDNSHeader::Size;
    std::int64_t resumeAt_ = -1;  // behind the first pointer, once one was followed
    std::int64_t lowestTarget_;
    std::size_t nameBytes_ = 1;
};

// The first question of a message, its name checked whole and left where it is.
struct TQuestion {
    const TBytes& Message;
    std::uint16_t Type = 0;
    std::uint16_t Class = 0;
};

TQuestion ReadFirstQuestion(const TBytes& message) {
    TQuestionNameWalk name(message);
    while (name.Next()) {
    }
    const TWireReader wire(message);
    const std::int64_t fieldsAt = name.FieldsAt();
    if (!wire.Has(fieldsAt, 4)) RaiseMalformed("", "its QTYPE and QCLASS run past the end of the reply");
    return {message, wire.Word(fieldsAt), wire.Word(fieldsAt + 2)};
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLabelIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool SameQuestion(const TQuestion& asked, const TQuestion& answered) {
    if (asked.Type != answered.Type || asked.Class != answered.Class) return false;
    TQuestionNameWalk askedName(asked.Message);
    TQuestionNameWalk answeredName(answered.Message);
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
    TQuestionNameWalk labels(question.Message);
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
    return name + " " + TypeMnemonic(question.Type) + " " + ClassMnemonic(question.Class);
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
