/*
 * Renders a finished lookup as text for standard output and makes error messages fit one line.
 * PresentLookup picks the format: the zone-file and short forms walk the message from ReplyOf, the
 * window form reads the resolver's Results directly, and JSON comes from LookupJsonText.
 */
#include "LookupText.h"

#include <optional>

#include "JsonOutput.h"
#include "Message.h"
#include "OptPseudoSection.h"
#include "RecordText.h"
#include "Sections.h"
#include "TextEscapes.h"
#include "WindowLine.h"

namespace quenvar::cli {

namespace {

std::string ZoneFileLines(const TMessageView& message) {
    std::string text;
    if (message.Edns) text += OptPseudoSection(*message.Edns);
    // Empty until a record is written, so the first one always gets a heading.
    std::optional<TSection> current;
    int index = 0;
    for (const auto& record : message.Records) {
        // The index counts every record, even one skipped below, because a record's section is
        // worked out from its position and the header; stepping it after the skip would shift the
        // later records.
        const TSection section = SectionOf(index++, message.Header);
        if (IsShownAsPseudoSection(*record, message.Edns)) continue;
        if (section != current) text += std::string(SectionComment(section)) + "\n";
        current = section;
        text += PresentRecord(*record) + "\n";
    }
    return text;
}

std::string AnswerDataLines(const TMessageView& message) {
    std::string text;
    int index = 0;
    for (const auto& record : message.Records)
        if (SectionOf(index++, message.Header) == TSection::Answer) text += PresentData(*record) + "\n";
    return text;
}

std::string WindowLines(const TQueryResult& results) {
    std::string text;
    for (const auto& record : results) {
        const std::string line = WindowLine(*record);
        // Records without a window line leave no blank line.
        if (!line.empty()) text += line + "\n";
    }
    return text;
}

}  // namespace

std::string PresentLookup(const TIdQuenvar& resolver, TOutputFormat format) {
    switch (format) {
        case TOutputFormat::Json: return LookupJsonText(resolver) + "\n";
        case TOutputFormat::Short: return AnswerDataLines(ReplyOf(resolver));
        case TOutputFormat::Window: return WindowLines(resolver.Results);
        case TOutputFormat::ZoneFile: break;
    }
    return ZoneFileLines(ReplyOf(resolver));
}

// The escaping comes last, so it also covers whatever DisplayText adds.
std::string ErrorText(const std::string& message) { return OneLineText(DisplayText(message)); }

std::string OneLineText(const std::string& message) {
    std::string text;
    text.reserve(message.size());
    for (std::size_t at = 0; at < message.size(); ++at) {
        const auto byte = static_cast<unsigned char>(message[at]);
        if (byte == '\r' && at + 1 < message.size() && message[at + 1] == '\n') {
            text.push_back(' ');
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Three decimal digits, zero-padded: ESC, 27, gives 0, 2, 7 and is written \027.
            text.push_back('\\');
            text.push_back(static_cast<char>('0' + byte / 100));
            text.push_back(static_cast<char>('0' + byte / 10 % 10));
            text.push_back(static_cast<char>('0' + byte % 10));
        } else {
            text.push_back(message[at]);
        }
    }
    return text;
}

}  // namespace quenvar::cli
