/*
 * Builds the complete text of a finished lookup, with PresentLookup choosing between the line
 * builders here and the JSON text, and brings error messages onto one line.
 */
#include "LookupText.h"

#include <optional>

#include "JsonOutput.h"
#include "RecordText.h"
#include "Sections.h"
#include "TextEscapes.h"
#include "WindowLine.h"

namespace quenvar::cli {

namespace {

std::string ZoneFileLines(const TIdQuenvar& resolver) {
    std::string text;
    std::optional<TSection> current;
    int index = 0;
    for (const auto& record : resolver.Results) {
        const TSection section = SectionOf(index++, resolver.Header);
        // current starts empty, so the first record gets a section comment; later ones get it only
        // where the section changes, and a section without records has none.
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
        // A record with no window line is left out, without a blank line in its place.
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
    std::string text = DisplayText(message);
    // Searching on from at + 1 passes over the space just written, so two line ends in a row
    // become two spaces.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
        text.replace(at, 2, " ");
    return text;
}

}  // namespace quenvar::cli
