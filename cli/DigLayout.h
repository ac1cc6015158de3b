#pragma once
// A lookup's reply laid out as dig lays it out: header and flags, the OPT
// pseudo-section, the question, the sections of records, and the footer.

#include <ctime>
#include <string>
#include <vector>

#include "Colour.h"
#include "IdQuenvar.h"
#include "LayoutChoices.h"
#include "Message.h"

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
    std::vector<std::string> Arguments;  // the command line's words, echoed by +cmd (secrets masked)
};

// How a record's line is written under the layout's choices.
TRecordLineForm LineForm(const TLayoutChoices& layout);

// A record's lines under the display's choices, in its style and names.
std::vector<std::string> RecordLines(const std::vector<const TResultRecord*>& records, const TDisplay& display);

// +cmd's first lines: a blank line, "; <<>> quenvar-cli VERSION <<>> WORDS"
// and ";; global options: +cmd". A TSIG secret among the words is masked.
std::string CommandLines(const std::vector<std::string>& arguments);

// The whole text for a resolver that received a reply (its records in
// Results, its bytes in RawReply), each line ending in a line break. Sections
// without records are left out; with comments a blank line follows each part,
// as in dig. The layout's choices leave parts out as dig's +no words do; +qr
// puts the query sent (PendingQuery) before the reply, read and shown as a
// reply is, its sections (the TSIG record of a signed query) among it.
// A lookup asked again after BADCOOKIE begins with dig's line saying so.
std::string DigLayout(const TIdQuenvar& resolver, const TExchangeTiming& timing, const TDisplay& display);

// The reply's record lines, section by section, under their comment lines,
// each section followed by a blank line (without comments: the lines alone),
// the sections the layout leaves out left out. A TSIG record is shown under
// its own pseudo-section after them, with the additional section.
std::string SectionsText(const TIdQuenvar& resolver, const TDisplay& display);
// The same for any message: a reply, or the query that +qr shows.
std::string SectionsText(const TMessageView& message, const TDisplay& display);

// A line of names as the display wants them: A-labels turned into Unicode
// with --idnout, unchanged otherwise.
std::string NamesForDisplay(const std::string& line, const TDisplay& display);

}  // namespace quenvar::cli
