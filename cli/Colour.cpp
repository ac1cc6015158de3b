/*
 * Decides when escape codes and aligned columns are used, and builds the text that carries them.
 * OutputStyle and ErrorsInColour reduce the user's choice and the terminal facts to plain flags;
 * Painted and StyledRecords act on such flags and consult no terminal themselves. Record lines are
 * built whole as strings, while error text is painted character by character in TPaintedLines,
 * which remembers between calls whether a line has begun.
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

// The comparison before the subtraction keeps the unsigned difference from wrapping when text is
// already wider than width.
std::string Padded(std::string_view text, std::size_t width, bool right) {
    const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
    return right ? padding + std::string(text) : std::string(text) + padding;
}

}  // namespace

TTerminalStyle OutputStyle(TColourChoice choice, const TTerminal& terminal) {
    TTerminalStyle style;
    style.Colour = choice == TColourChoice::Always ||
                   (choice == TColourChoice::Auto && terminal.OutIsTerminal && !terminal.NoColor);
    // NoColor plays no part here: a terminal with NO_COLOR set, or with the choice Never, still
    // gets columns.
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

std::vector<std::string> StyledRecords(const std::vector<quenvar::TRecordFields>& records, const TTerminalStyle& style,
                                       const TRecordLineForm& form) {
    std::vector<std::string> lines;
    if (!style.Columns) {
        for (quenvar::TRecordFields record : records) {
            record.Type = Painted(record.Type, TPaint::Type, style.Colour);
            lines.push_back(TabbedRecordLine(record, form));
        }
        return lines;
    }
    std::array<std::size_t, 4> widths{};  // owner, TTL, class, type
    // Widths must be known before the first line is written, hence two passes. With owners of 11
    // and 15 bytes widths[0] becomes 15, and the shorter one gets 4 spaces. A missing TTL or class
    // counts as 0.
    for (const quenvar::TRecordFields& record : records) {
        widths[0] = std::max(widths[0], record.Owner.size());
        widths[1] = std::max(widths[1], record.Ttl.value_or("").size());
        widths[2] = std::max(widths[2], record.Class.value_or("").size());
        widths[3] = std::max(widths[3], record.Type.size());
    }
    for (const quenvar::TRecordFields& record : records) {
        std::string line = Padded(record.Owner, widths[0], false) + ' ';
        if (record.Ttl) line += Padded(*record.Ttl, widths[1], true) + ' ';
        if (record.Class) line += Padded(*record.Class, widths[2], false) + ' ';
        // The padding goes outside the colour, so that columns line up on screen.
        line += Painted(record.Type, TPaint::Type, style.Colour) +
                std::string(widths[3] > record.Type.size() ? widths[3] - record.Type.size() : 0, ' ') + ' ';
        lines.push_back(line + record.Data);
    }
    return lines;
}

TPaintedLines::int_type TPaintedLines::overflow(int_type c) {
    // No buffer area is ever set up, so each character written arrives here. End-of-file carries
    // no character, and not_eof reports success for it.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n') {
        // The reset precedes the newline, so colour never runs into the next line; an empty line
        // gets no codes at all.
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
