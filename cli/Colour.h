#pragma once
// Colour and aligned columns for a person at a terminal. Output that goes to a
// pipe or a file stays plain, as scripts expect it.

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "Options.h"
#include "RecordColumns.h"

namespace quenvar::cli {

// What the process knows about where its output goes.
struct TTerminal {
    bool OutIsTerminal = false;
    bool ErrIsTerminal = false;
    bool NoColor = false;  // NO_COLOR is set in the environment (and not empty)
};

// How the zone-file output is written.
struct TTerminalStyle {
    bool Colour = false;   // escape codes for the type, the status and section headings
    bool Columns = false;  // owner, TTL, class, type and data aligned
};

// Colour on standard output: --color=always; with auto, only on a terminal
// and only without NO_COLOR (no-color.org); never with --color=never. Columns
// wherever a person reads: a terminal, or a pager fed --color=always.
TTerminalStyle OutputStyle(TColourChoice choice, const TTerminal& terminal);

// Whether error messages on standard error are coloured, by the same rules.
bool ErrorsInColour(TColourChoice choice, const TTerminal& terminal);

enum class TPaint { Type, Good, Bad, Heading, Error };

// text between the paint's escape code and the reset; text itself when colour is off.
std::string Painted(std::string_view text, TPaint paint, bool colour);

// Records' lines in the style: with columns, each field padded with spaces to
// the widest of its column (the TTL to the right); without, tabbed to dig's
// columns (TabbedRecordLine), so that a pipe gets what scripts for dig
// expect; with colour, the type painted.
std::vector<std::string> StyledRecords(const std::vector<TRecordFields>& records, const TTerminalStyle& style,
                                       const TRecordLineForm& form);

// A stream buffer that paints every line written through it in the error
// colour and passes it on at once, so that errors keep their place between
// other output on the same terminal.
class TPaintedLines : public std::streambuf {
public:
    explicit TPaintedLines(std::ostream& target) : target_(target) {}

protected:
    int_type overflow(int_type c) override;

private:
    std::ostream& target_;
    bool atLineStart_ = true;
};

}  // namespace quenvar::cli
