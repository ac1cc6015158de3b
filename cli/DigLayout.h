#pragma once
// A lookup's reply laid out as dig lays it out: header and flags, the OPT
// pseudo-section, the question, the sections of records, and the footer.

#include <ctime>
#include <string>

#include "Colour.h"
#include "IdQuenvar.h"
#include "LayoutChoices.h"

namespace quenvar::cli {

// What the command line measured around the exchange.
struct TExchangeTiming {
    long long QueryTimeMs = 0;
    std::time_t When = 0;  // when the reply came
};

// How a lookup is shown: colour and columns, names as the reply has them
// (A-labels) or in Unicode (--idnout), and which parts of dig's layout.
struct TDisplay {
    TTerminalStyle Style;
    bool IdnOut = false;
    TLayoutChoices Layout;
};

// The whole text for a resolver that received a reply (its records in
// Results, its bytes in RawReply), each line ending in a line break. Sections
// without records are left out; a blank line follows each part, as in dig.
std::string DigLayout(const TIdQuenvar& resolver, const TExchangeTiming& timing, const TDisplay& display);

// The reply's record lines, section by section, under their comment lines,
// each section followed by a blank line.
std::string SectionsText(const TIdQuenvar& resolver, const TDisplay& display);

// A line of names as the display wants them: A-labels turned into Unicode
// with --idnout, unchanged otherwise.
std::string NamesForDisplay(const std::string& line, const TDisplay& display);

}  // namespace quenvar::cli
