// A datagram is taken as the answer only when it is a response to the very
// question asked (RFC 5452, 9.1): an echoed query or an answer to another name
// must never fill the results.

#include "AnswerCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "QueryTypes.h"
#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::uint8_t PointerMark = 0xC0;
constexpr std::uint8_t MaxLabelLength = 63;  // above it, up to the pointer mark: other label types
constexpr std::size_t MaxNameBytes = 255;  // on the wire, length bytes and closing zero included

struct TQuestion {
    std::vector<std::string> Labels;
    std::uint16_t Type = 0;
    std::uint16_t Class = 0;
};

[[noreturn]] void RaiseMalformed() { throw EIdMalformedReply(ResolverErrorText(2, 3)); }

// The first question of a message. Compression pointers are followed only
// backwards, each before the previous one's target, so a loop cannot form;
// a name longer than any real one, or a length byte of an extended or
// reserved label type (0x40 to 0xBF), ends the reading as malformed.
TQuestion ReadFirstQuestion(const TBytes& message) {
    const TWireReader wire(message);
    TQuestion question;
    std::int64_t at = TDNSHeader::Size;
    std::int64_t resumeAt = -1;  // behind the first pointer, once one was followed
    std::int64_t lowestTarget = wire.Size();
    std::size_t nameBytes = 1;
    for (;;) {
        if (!wire.Has(at, 1)) RaiseMalformed();
        const std::uint8_t length = wire.Byte(at);
        if (length == 0) break;
        if (length >= PointerMark) {
            if (!wire.Has(at, 2)) RaiseMalformed();
            const std::int64_t target = (length & 0x3F) << 8 | wire.Byte(at + 1);
            if (target >= std::min(lowestTarget, at)) RaiseMalformed();
            if (resumeAt < 0) resumeAt = at + 2;
            lowestTarget = target;
            at = target;
            continue;
        }
        if (length > MaxLabelLength) RaiseMalformed();
        nameBytes += 1 + length;
        if (nameBytes > MaxNameBytes || !wire.Has(at + 1, length)) RaiseMalformed();
        question.Labels.push_back(wire.Text(at + 1, length));
        at += 1 + length;
    }
    const std::int64_t fieldsAt = resumeAt >= 0 ? resumeAt : at + 1;
    if (!wire.Has(fieldsAt, 4)) RaiseMalformed();
    question.Type = wire.Word(fieldsAt);
    question.Class = wire.Word(fieldsAt + 2);
    return question;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLabelIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool SameQuestion(const TQuestion& asked, const TQuestion& answered) {
    return asked.Type == answered.Type && asked.Class == answered.Class &&
           std::equal(asked.Labels.begin(), asked.Labels.end(), answered.Labels.begin(), answered.Labels.end(),
                      SameLabelIgnoringCase);
}

// The question as a zone-file line would give it: "name. TYPE CLASS", with
// the name escaped as the command line's zone-file lines escape names: space
// and every byte that is not printable ASCII as \DDD, a "." or "\" inside a
// label and zone-file syntax with a backslash.
std::string Presented(const TQuestion& question) {
    std::string name;
    for (const std::string& label : question.Labels) {
        for (const char c : label) {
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

void CheckReplyAnswersQuery(const TBytes& query, const TBytes& reply) {
    TDNSHeader asked;
    TDNSHeader answered;
    if (asked.ParseHeader(query) != 0 || answered.ParseHeader(reply) != 0) return;
    if (answered.ID != asked.ID) return;
    CheckResponseToQuestion(query, reply);
}

void CheckResponseToQuestion(const TBytes& query, const TBytes& reply) {
    TDNSHeader asked;
    TDNSHeader answered;
    if (asked.ParseHeader(query) != 0 || answered.ParseHeader(reply) != 0) return;
    if (!answered.HasFlag(TDNSHeader::FlagResponse)) throw EIdForeignReply("Reply is not a response: its QR bit is 0");
    if (answered.QDCount == 0 || asked.QDCount == 0 || reply.size() == TDNSHeader::Size) return;

    const TQuestion answeredQuestion = ReadFirstQuestion(reply);
    if (!SameQuestion(ReadFirstQuestion(query), answeredQuestion))
        throw EIdForeignReply("Reply answers another question: " + Presented(answeredQuestion));
}

}  // namespace quenvar
