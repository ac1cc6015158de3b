/*
 * Writes a DNS exchange as text in dig's layout: optional command line and sent query, then the
 * reply's header, question and records, then the footer. DigLayout fixes that order, and the
 * layout choices switch the parts on or off. Query and reply both go through MessageOpening and
 * SectionsText as message views, so a change there shows in both. Records are gathered per section
 * and handed to RecordLines together, because columns are aligned across the whole group.
 */
#include "DigLayout.h"

#include <optional>
#include <vector>

#include "Idn.h"
#include "Message.h"
#include "MessageHeader.h"
#include "OptPseudoSection.h"
#include "QuotedText.h"
#include "RecordText.h"
#include "ReplyQuestions.h"
#include "Sections.h"
#include "TsigPseudoSection.h"

namespace quenvar::cli {

namespace {

// The header lines with the status painted: green for NOERROR, red otherwise.
// The status is the RCODE of 12 bits when the OPT record extends it.
std::string StyledHeader(const TDNSHeader& header, const std::optional<TEdnsData>& edns, const TTerminalStyle& style) {
    const int rcode = ReplyRCode(header.RCode(), edns);
    std::string text = HeaderLines(header, rcode);
    if (!style.Colour) return text;
    const std::string status = RCodeName(rcode);
    const std::string marker = "status: " + status;
    // Searching for the marker, not the bare status, avoids painting the same word elsewhere in
    // the header. "status: " is 8 characters long, so at + 8 is where the name starts. If the
    // marker is absent the header stays unpainted.
    if (const auto at = text.find(marker); at != std::string::npos)
        text.replace(at + 8, status.size(), Painted(status, rcode == 0 ? TPaint::Good : TPaint::Bad, true));
    return text;
}

std::string Heading(const char* comment, const TTerminalStyle& style) {
    return Painted(comment, TPaint::Heading, style.Colour) + "\n";
}

bool SectionShown(TSection section, const TLayoutChoices& layout) {
    switch (section) {
        case TSection::Answer: return layout.Answer;
        case TSection::Authority: return layout.Authority;
        case TSection::Additional: return layout.Additional;
    }
    return true;
}

// What dig writes of a message before its sections of records: the header,
// flags and OPT pseudo-section (comments), then the question.
std::string MessageOpening(const TMessageView& message, const TDisplay& display) {
    const TLayoutChoices& layout = display.Layout;
    std::string text;
    if (layout.Comments) {
        text += StyledHeader(message.Header, message.Edns, display.Style) + "\n";
        if (message.Edns) text += OptPseudoSection(*message.Edns);
    }
    if (layout.Question) {
        const std::vector<TQuestionEntry> questions = ReadQuestions(message.Bytes, message.Header.QDCount);
        // With no questions read, nothing is written here, not even the section's heading.
        if (!questions.empty()) {
            const TRecordLineForm form = LineForm(layout);
            const std::string lines =
                layout.Comments ? QuestionSection(questions, form) + "\n" : QuestionLines(questions, form);
            // Names are converted in the finished lines here, whereas RecordLines has it done
            // field by field through the form.
            text += NamesForDisplay(lines, display);
        }
    }
    return text;
}

// The query as sent, read whole as any message; a query that could not be
// read (our own never is) is shown by its header and question.
TMessage SentQuery(const TBytes& query) {
    try {
        return ParseMessage(query);
    } catch (const Exception&) {
        // The dereference needs a query at least as long as a header, which QueryText checks
        // before calling. The bytes are kept as well, since MessageOpening reads the questions
        // from a message's bytes, not from parsed records.
        TMessage headerOnly(*TDNSHeader::FromMessage(query));
        headerOnly.Bytes = query;
        return headerOnly;
    }
}

// +qr: the query as sent, shown by the same code as a reply, and its size.
std::string QueryText(const TIdQuenvar& resolver, const TDisplay& display) {
    const TBytes& query = resolver.PendingQuery;
    // This also covers an empty PendingQuery: +qr then adds nothing, not even the ";; Sending:"
    // line.
    if (query.size() < static_cast<std::size_t>(TDNSHeader::Size)) return {};
    const TMessage sent = SentQuery(query);
    std::string text;
    if (display.Layout.Comments) text += ";; Sending:\n";
    text += MessageOpening(sent.View(), display);
    text += SectionsText(sent.View(), display);
    if (display.Layout.Stats) text += ";; QUERY SIZE: " + std::to_string(query.size()) + "\n\n";
    return text;
}

}  // namespace

std::string NamesForDisplay(const std::string& line, const TDisplay& display) {
    return display.IdnOut ? UnicodeNamesInLine(line) : line;
}

TRecordLineForm LineForm(const TLayoutChoices& layout) {
    return {.Ttl = layout.ShowTtl, .Class = layout.ShowClass, .Multiline = layout.Multiline};
}

std::vector<std::string> RecordLines(const std::vector<const TResultRecord*>& records, const TDisplay& display) {
    TRecordLineForm form = LineForm(display.Layout);
    // --idnout: the owner and the fields that the type's layout names as
    // names, never its strings.
    if (display.IdnOut) form.Names = UnicodeName;
    // All fields are collected before styling, because StyledRecords measures its column widths
    // over the whole list it is given.
    std::vector<TRecordFields> fields;
    for (const TResultRecord* record : records) fields.push_back(RecordFields(*record, form));
    return StyledRecords(fields, display.Style, form);
}

// Rebuilds the command line for the banner, hiding the key in both spellings: "-y" followed by
// "name:key" becomes "-y (secret)", and "-yname:key" becomes "-y(secret)".
std::string CommandLines(const std::vector<std::string>& arguments) {
    std::string words;
    bool secretNext = false;
    for (const std::string& argument : arguments) {
        std::string word = argument;
        // -y [ALGORITHM:]NAME:SECRET names a TSIG key; its secret is never written.
        if (secretNext) word = "(secret)";
        // This runs after the replacement, so the word following "-y" cannot itself arm the flag,
        // even if it was "-y" too; only one word is hidden each time.
        secretNext = word == "-y";
        if (word.starts_with("-y") && word.size() > 2) word = "-y(secret)";
        words += " " + ShownText(word);
    }
    return "\n; <<>> quenvar-cli " QUENVAR_VERSION " <<>>" + words + "\n;; global options: +cmd\n";
}

std::string SectionsText(const TIdQuenvar& resolver, const TDisplay& display) {
    return SectionsText(ReplyOf(resolver), display);
}

std::string SectionsText(const TMessageView& message, const TDisplay& display) {
    const TLayoutChoices& layout = display.Layout;
    std::string text;
    std::optional<TSection> current;
    std::vector<const TResultRecord*> records;
    const TResultRecord* tsig = nullptr;
    // Writes out the gathered records and empties the list for the next section. Before the first
    // section there are no records and current is unset, so the call adds nothing.
    const auto closeSection = [&] {
        for (const std::string& line : RecordLines(records, display)) text += line + "\n";
        if (current && layout.Comments) text += "\n";
        records.clear();
    };
    // Counts positions in the message, not shown records: SectionOf places a record by its index
    // and the header's counts. The index must therefore advance for skipped records too, which is
    // why it does so before any continue.
    int index = 0;
    for (const auto& record : message.Records) {
        const TSection section = SectionOf(index++, message.Header);
        if (IsShownAsPseudoSection(*record, message.Edns)) continue;
        // TSIG is held back and written last under its own heading, apart from the additional
        // records and their column widths.
        if (section == TSection::Additional && record->TypeCode == TypeTSIG) {
            tsig = record.get();
            continue;
        }
        if (!SectionShown(section, layout)) continue;
        // current starts unset, so the first shown record opens a section. A section whose records
        // are all skipped gets no heading.
        if (section != current) {
            closeSection();
            if (layout.Comments) text += Heading(SectionComment(section), display.Style);
            current = section;
        }
        records.push_back(record.get());
    }
    // No later record triggers the close of the last section, so it is done here; without it those
    // records would be lost.
    closeSection();
    if (tsig != nullptr && layout.Additional) {
        if (layout.Comments) text += Heading(";; TSIG PSEUDOSECTION:", display.Style);
        for (const std::string& line : RecordLines({tsig}, display)) text += line + "\n";
        if (layout.Comments) text += "\n";
    }
    return text;
}

std::string DigLayout(const TIdQuenvar& resolver, const TExchangeTiming& timing, const TDisplay& display) {
    const TLayoutChoices& layout = display.Layout;
    std::string text;
    // dig's line, first of all, where comments are shown.
    if (layout.Comments && resolver.RetriedAfterBadCookie) text += ";; BADCOOKIE, retrying.\n";
    if (layout.Cmd) text += CommandLines(display.Arguments);
    if (layout.ShowQuery) text += QueryText(resolver, display);
    // This line separates the reply from what was printed ahead of it, so it is left out when
    // neither the command line nor the query was asked for.
    if (layout.Comments && (layout.Cmd || layout.ShowQuery)) text += ";; Got answer:\n";
    text += MessageOpening(ReplyOf(resolver), display);
    text += SectionsText(ReplyOf(resolver), display);
    if (!layout.Stats) return text;

    TExchangeFacts facts;
    facts.QueryTimeMs = timing.QueryTimeMs;
    facts.Server = resolver.Host;
    facts.Port = resolver.Port;
    facts.Transport = TransportName(resolver.ReplyTransport);
    facts.When = timing.When;
    // The size is that of the reply's raw bytes, independent of which sections were shown.
    facts.ReplySize = resolver.RawReply.size();
    return text + FooterLines(facts);
}

}  // namespace quenvar::cli
