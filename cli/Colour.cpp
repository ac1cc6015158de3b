/*
 * Decides from the colour choice and the terminal facts whether output gets escape codes and
 * aligned columns, and applies both to text. The resulting TTerminalStyle goes to
 * StyledRecordLines, which splits lines into fields, measures the columns and then writes padded
 * lines with the type painted. Error text takes another path: TPaintedLines paints characters as
 * they stream through it, keeping one flag between them that tells whether the next character
 * opens a line.
 */
#include "Colour.h"

#include <algorithm>
#include <array>

namespace quenvar::cli {

namespace {

constexpr const char* Reset = "\x1b[0m";

const char* EscapeOf(TPaint paint) {
    switch (paint) {
        case TPaint::Type: return "\x1b[36m";          // cyan
        case TPaint::Good: return "\x1b[32m";          // green
        case TPaint::Bad: return "\x1b[1;31m";         // bold red
        case TPaint::Heading: return "\x1b[1m";        // bold
        case TPaint::Error: break;
    }
    return "\x1b[31m";  // red
}

// Views into the split line, not copies, so that line must outlive this struct.
struct TRecordFields {
    std::array<std::string_view, 4> Head;  // owner, TTL, class, type
    std::string_view Data;
    bool Whole = false;  // all four spaces found
};

// Cuts at the first four spaces and leaves the rest whole: "a.example 300 IN MX 10 b.example"
// gives the data "10 b.example". With fewer spaces Whole stays false.
TRecordFields SplitRecordLine(std::string_view line) {
    TRecordFields fields;
    for (auto& field : fields.Head) {
        const auto space = line.find(' ');
        if (space == std::string_view::npos) return fields;
        field = line.substr(0, space);
        line.remove_prefix(space + 1);
    }
    fields.Data = line;
    fields.Whole = true;
    return fields;
}

std::string Padded(std::string_view text, std::size_t width, bool right) {
    const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
    return right ? padding + std::string(text) : std::string(text) + padding;
}

}  // namespace

TTerminalStyle OutputStyle(TColourChoice choice, const TTerminal& terminal) {
    TTerminalStyle style;
    style.Colour = choice == TColourChoice::Always ||
                   (choice == TColourChoice::Auto && terminal.OutIsTerminal && !terminal.NoColor);
    style.Columns = choice == TColourChoice::Always || terminal.OutIsTerminal;
    return style;
}

bool ErrorsInColour(TColourChoice choice, const TTerminal& terminal) {
    return choice == TColourChoice::Always ||
           (choice == TColourChoice::Auto && terminal.ErrIsTerminal && !terminal.NoColor);
}

std::string Painted(std::string_view text, TPaint paint, bool colour) {
    if (!colour || text.empty()) return std::string(text);
    return EscapeOf(paint) + std::string(text) + Reset;
}

std::vector<std::string> StyledRecordLines(const std::vector<std::string>& lines, const TTerminalStyle& style) {
    if (!style.Colour && !style.Columns) return lines;
    std::vector<TRecordFields> records;
    // Without columns the widths stay 0, so Padded adds nothing and the fields are joined by
    // single spaces again. With columns, TTLs 300 and 86400 give a width of 5, and 300 is written
    // with two more spaces before it.
    std::array<std::size_t, 4> widths{};
    for (const std::string& line : lines) {
        records.push_back(SplitRecordLine(line));
        if (!records.back().Whole || !style.Columns) continue;
        for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], records.back().Head[i].size());
    }
    std::vector<std::string> styled;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const TRecordFields& record = records[n];
        if (!record.Whole) {
            styled.push_back(lines[n]);
            continue;
        }
        const auto& [owner, ttl, recordClass, type] = record.Head;
        std::string line = Padded(owner, widths[0], false) + ' ' + Padded(ttl, widths[1], true) + ' ' +
                           Padded(recordClass, widths[2], false) + ' ';
        // The padding goes outside the colour, so that columns line up on screen.
        line += Painted(type, TPaint::Type, style.Colour) + std::string(widths[3] > type.size() ? widths[3] - type.size() : 0, ' ');
        line += ' ';
        line += record.Data;
        styled.push_back(std::move(line));
    }
    return styled;
}

// No buffer is set up, so each character written arrives here singly. An eof argument carries no
// character and is answered with a value that means success.
TPaintedLines::int_type TPaintedLines::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n') {
        // The reset goes out before the line break, and a blank line, which never opened the
        // colour, gets none.
        if (!atLineStart_) target_ << Reset;
        target_ << '\n' << std::flush;
        atLineStart_ = true;
        return c;
    }
    if (atLineStart_) target_ << EscapeOf(TPaint::Error);
    atLineStart_ = false;
    target_.put(ch);
    return c;
}

}  // namespace quenvar::cli
