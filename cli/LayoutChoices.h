#pragma once
// What dig's layout shows of a lookup: its parts, switched one by one with
// dig's +[no]comments, +[no]question, +[no]answer, ... (+noall clears them all).

namespace quenvar::cli {

struct TLayoutChoices {
    bool Comments = true;    // the header, flags, OPT pseudo-section and section headings
    bool Question = true;    // the question section
    bool Answer = true;      // the answer section's records
    bool Authority = true;   // the authority section's records
    bool Additional = true;  // the additional section's records
    bool Stats = true;       // the footer: query time, server, when, size
    bool Cmd = false;        // a first line that echoes the command
    bool ShowClass = true;   // the CLASS column of each record
    bool ShowTtl = true;     // the TTL column of each record
    bool Multiline = false;  // long records across lines with comments, as dig's +multiline
    bool ShowQuery = false;  // the query sent, laid out as a reply is (+qr)

    friend bool operator==(const TLayoutChoices&, const TLayoutChoices&) = default;
};

}  // namespace quenvar::cli
