#include "LookupText.h"

#include <optional>

#include "JsonOutput.h"
#include "OptPseudoSection.h"
#include "RecordText.h"
#include "Sections.h"
#include "TextEscapes.h"
#include "WindowLine.h"

namespace quenvar::cli {

namespace {

std::string ZoneFileLines(const TIdQuenvar& resolver) {
    std::string text;
    if (resolver.ReplyEdns) text += OptPseudoSection(*resolver.ReplyEdns);
    std::optional<TSection> current;
    int index = 0;
    for (const auto& record : resolver.Results) {
        const TSection section = SectionOf(index++, resolver.Header);
        if (IsShownAsPseudoSection(*record, resolver.ReplyEdns)) continue;
        if (section != current) text += std::string(SectionComment(section)) + "\n";
        current = section;
        text += PresentRecord(*record) + "\n";
    }
    return text;
}

std::string AnswerDataLines(const TIdQuenvar& resolver) {
    std::string text;
    int index = 0;
    for (const auto& record : resolver.Results)
        if (SectionOf(index++, resolver.Header) == TSection::Answer) text += PresentData(*record) + "\n";
    return text;
}

std::string WindowLines(const TQueryResult& results) {
    std::string text;
    for (const auto& record : results) {
        const std::string line = WindowLine(*record);
        if (!line.empty()) text += line + "\n";
    }
    return text;
}

}  // namespace

std::string PresentLookup(const TIdQuenvar& resolver, TOutputFormat format) {
    switch (format) {
        case TOutputFormat::Json: return LookupJsonText(resolver) + "\n";
        case TOutputFormat::Short: return AnswerDataLines(resolver);
        case TOutputFormat::Window: return WindowLines(resolver.Results);
        case TOutputFormat::ZoneFile: break;
    }
    return ZoneFileLines(resolver);
}

std::string ErrorText(const std::string& message) {
    // Copied piece by piece rather than replaced in place, which GCC 12 at -O2
    // takes for an overlapping copy (-Wrestrict).
    const std::string shown = DisplayText(message);
    std::string text;
    text.reserve(shown.size());
    std::size_t from = 0;
    for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", from)) {
        text.append(shown, from, at - from).push_back(' ');
        from = at + 2;
    }
    return text.append(shown, from);
}

}  // namespace quenvar::cli
