/*
 * Builds the lines dig puts around a reply's records as plain strings; nothing here prints or
 * keeps state. The header part turns the opcode, status and flag bits into words beside the
 * counts, the question part takes its columns from DigColumns and DigIndent so that it lines up
 * with the record lines, and the footer adds a size line to ExchangeLines. Header, footer and
 * non-empty question texts end in a line break, so they can be joined as they are.
 */
#include "MessageHeader.h"

#include <array>

#include "QueryTypes.h"
#include "QuotedText.h"
#include "TextEscapes.h"

namespace quenvar {

namespace {

// dig counts the columns from the name: the ';' that makes the line a comment
// does not move them.
std::string QuestionLine(const TQuestionEntry& question, const TRecordLineForm& form) {
    const TDigColumns columns = DigColumns(form);
    const std::string className = ClassMnemonic(question.Class);
    const std::string name = PresentName(question.Name);
    std::size_t column = name.size();
    std::string line = ";" + name;
    // DigIndent moves column to where the class starts, so only the class's own length is added
    // after it. In the full form "example.test." ends at column 13: three tabs lead to 32, "IN"
    // ends at 34, and one tab leads to the type at 40.
    line += DigIndent(column, columns.Class) + className;
    column += className.size();
    return line + DigIndent(column, columns.Type) + TypeMnemonic(question.Type);
}

}  // namespace

std::string OpcodeName(int opcode) {
    // The position is the opcode, so the null entry must stay to keep "NOTIFY" at 4. Opcode 3
    // fails the null check below and becomes "RESERVED3", like a number outside the table.
    static constexpr std::array<const char*, 6> names = {"QUERY", "IQUERY", "STATUS", nullptr, "NOTIFY", "UPDATE"};
    if (opcode >= 0 && opcode < static_cast<int>(names.size()) && names[opcode] != nullptr) return names[opcode];
    return "RESERVED" + std::to_string(opcode);
}

std::string RCodeName(int rcode) {
    static constexpr std::array<const char*, 11> names = {"NOERROR",  "FORMERR", "SERVFAIL", "NXDOMAIN",
                                                          "NOTIMP",   "REFUSED", "YXDOMAIN", "YXRRSET",
                                                          "NXRRSET",  "NOTAUTH", "NOTZONE"};
    if (rcode >= 0 && rcode < static_cast<int>(names.size())) return names[rcode];
    // These two lie beyond the table and above the 15 that four header bits can hold, so they need
    // the extended code passed to the longer HeaderLines.
    if (rcode == 16) return "BADVERS";
    if (rcode == 23) return "BADCOOKIE";
    return "RESERVED" + std::to_string(rcode);
}

std::string FlagWords(const TDNSHeader& header) {
    // The order of this table is the order of the words in the output, whatever the bits'
    // positions in the header.
    static constexpr std::array<std::pair<std::uint16_t, const char*>, 7> flags = {{
        {TDNSHeader::FlagResponse, "qr"},
        {TDNSHeader::FlagAuthoritative, "aa"},
        {TDNSHeader::FlagTruncated, "tc"},
        {TDNSHeader::FlagRecursionDesired, "rd"},
        {TDNSHeader::FlagRecursionAvailable, "ra"},
        {TDNSHeader::Flag0020, "ad"},
        {TDNSHeader::FlagCheckingDisabled, "cd"},
    }};
    std::string words;
    for (const auto& [mask, word] : flags) {
        if (!header.HasFlag(mask)) continue;
        if (!words.empty()) words += ' ';
        words += word;
    }
    return words;
}

std::string HeaderLines(const TDNSHeader& header) { return HeaderLines(header, header.RCode()); }

// Only the status comes from rcode; all else is the header's. With header bits of 0 and an rcode
// of 16 the line says "BADVERS", not "NOERROR".
std::string HeaderLines(const TDNSHeader& header, int rcode) {
    std::string text = ";; ->>HEADER<<- opcode: " + OpcodeName(header.Opcode()) + ", status: " + RCodeName(rcode) +
                       ", id: " + std::to_string(header.ID) + "\n";
    const std::string flags = FlagWords(header);
    // The space belongs to the flags, so a header with none set reads ";; flags:; QUERY: 1".
    text += ";; flags:" + (flags.empty() ? "" : " " + flags) + "; QUERY: " + std::to_string(header.QDCount) +
            ", ANSWER: " + std::to_string(header.ANCount) + ", AUTHORITY: " + std::to_string(header.NSCount) +
            ", ADDITIONAL: " + std::to_string(header.ARCount) + "\n";
    // A query asks for recursion; only a reply can refuse it.
    if (header.HasFlag(TDNSHeader::FlagResponse) && header.HasFlag(TDNSHeader::FlagRecursionDesired) &&
        !header.HasFlag(TDNSHeader::FlagRecursionAvailable))
        text += ";; WARNING: recursion requested but not available\n";
    return text;
}

std::string QuestionSection(const std::vector<TQuestionEntry>& questions, const TRecordLineForm& form) {
    // Without this the heading would stand alone above no entries.
    if (questions.empty()) return {};
    return ";; QUESTION SECTION:\n" + QuestionLines(questions, form);
}

std::string QuestionLines(const std::vector<TQuestionEntry>& questions, const TRecordLineForm& form) {
    std::string text;
    for (const TQuestionEntry& question : questions) text += QuestionLine(question, form) + "\n";
    return text;
}

std::string WhenText(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[64];
    // strftime returns 0 when the result does not fit in the buffer, which makes the returned
    // string empty.
    const std::size_t length = std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Z %Y", &local);
    return std::string(text, length);
}

std::string ExchangeLines(const TExchangeFacts& facts) {
    const std::string server = ShownText(facts.Server);
    return ";; Query time: " + std::to_string(facts.QueryTimeMs) + " msec\n" +
           ";; SERVER: " + server + "#" + std::to_string(facts.Port) + "(" + server + ") (" + facts.Transport +
           ")\n" + ";; WHEN: " + WhenText(facts.When) + "\n";
}

std::string FooterLines(const TExchangeFacts& facts) {
    return ExchangeLines(facts) + ";; MSG SIZE  rcvd: " + std::to_string(facts.ReplySize) + "\n";
}

}  // namespace quenvar
