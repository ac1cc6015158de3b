/*
 * Builds the text for a finished lookup by joining header, question, record sections and footer
 * into one string. Header, records and raw bytes come from the resolver, the time and duration
 * from the caller's timing, and the display settings pass down to the helpers that paint, align or
 * convert names. Records are grouped by section first and styled a section at a time.
 */
#include "DigLayout.h"

#include <optional>
#include <vector>

#include "Idn.h"
#include "MessageHeader.h"
#include "RecordText.h"
#include "ReplyQuestions.h"
#include "Sections.h"

namespace quenvar::cli {

namespace {

// The header lines with the status painted: green for NOERROR, red otherwise.
std::string StyledHeader(const TDNSHeader& header, const TTerminalStyle& style) {
    std::string text = HeaderLines(header);
    if (!style.Colour) return text;
    const std::string status = RCodeName(header.RCode());
    // The search includes the label, so the same word elsewhere in the header is not painted; at +
    // 8 then skips the 8 characters of "status: ".
    const std::string marker = "status: " + status;
    if (const auto at = text.find(marker); at != std::string::npos)
        text.replace(at + 8, status.size(), Painted(status, header.RCode() == 0 ? TPaint::Good : TPaint::Bad, true));
    return text;
}

// The OPT pseudo-section (EDNS) has its place here, between the header and
// the question, where dig shows it. Nothing yet: queries carry no OPT record.
std::string OptPseudoSection(const TIdQuenvar&) { return {}; }

std::string Heading(const char* comment, const TTerminalStyle& style) {
    return Painted(comment, TPaint::Heading, style.Colour) + "\n";
}

}  // namespace

std::string NamesForDisplay(const std::string& line, const TDisplay& display) {
    return display.IdnOut ? UnicodeNamesInLine(line) : line;
}

std::string SectionsText(const TIdQuenvar& resolver, const TDisplay& display) {
    std::string text;
    std::optional<TSection> current;
    std::vector<std::string> lines;
    // Lines wait until their section ends, because column widths can be measured only once the
    // whole section is known. Before the first section both lines and current are empty, so the
    // call adds nothing.
    const auto closeSection = [&] {
        for (const std::string& line : StyledRecordLines(lines, display.Style)) text += line + "\n";
        if (current) text += "\n";
        lines.clear();
    };
    int index = 0;
    for (const auto& record : resolver.Results) {
        const TSection section = SectionOf(index++, resolver.Header);
        // An empty current differs from every section, so the first record opens one too.
        if (section != current) {
            closeSection();
            text += Heading(SectionComment(section), display.Style);
            current = section;
        }
        lines.push_back(NamesForDisplay(PresentRecord(*record), display));
    }
    // The loop closes a section when the next one starts, so the last one is closed here.
    closeSection();
    return text;
}

std::string DigLayout(const TIdQuenvar& resolver, const TExchangeTiming& timing, const TDisplay& display) {
    std::string text = StyledHeader(resolver.Header, display.Style) + "\n";
    text += OptPseudoSection(resolver);
    const std::string question =
        QuestionSection(ReadQuestions(resolver.RawReply, resolver.Header.QDCount));
    if (!question.empty()) text += NamesForDisplay(question, display) + "\n";
    text += SectionsText(resolver, display);

    TExchangeFacts facts;
    facts.QueryTimeMs = timing.QueryTimeMs;
    facts.Server = resolver.Host;
    facts.Port = resolver.Port;
    facts.Transport = TransportName(resolver.ReplyTransport);
    facts.When = timing.When;
    facts.ReplySize = resolver.RawReply.size();
    return text + FooterLines(facts);
}

}  // namespace quenvar::cli
