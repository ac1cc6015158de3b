#pragma once
// -f FILE: one lookup per line of a file (or of standard input for "-").

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "Options.h"

namespace quenvar::cli {

// Runs one batch line's lookup, writing to out, and gives its exit status.
using TBatchLookup = std::function<int(const TCliOptions& options, std::ostream& out)>;

// The words of a batch line, split at blanks. Nothing for an empty line or a
// comment (a line whose first word begins with '#' or ';'). The words are
// only ever parsed as arguments, never given to a shell.
std::vector<std::string> BatchLineWords(const std::string& line);

// Reads the file that commandLine.BatchFile names ("-": in, or standard input
// when in is none) and runs each line's lookup in turn, the line's words
// parsed over the command line's options (ParseBatchLine). In zone-file form a
// blank line parts one lookup's output from the next. A line that does not parse is
// reported on err with its line number and skipped. The exit status is the
// worst of all lines' (1 for a line that does not parse, or a file that
// cannot be read); Ctrl-C ends the batch.
int RunBatch(const TCliOptions& commandLine, std::istream* in, const TBatchLookup& lookup, std::ostream& out,
             std::ostream& err);

}  // namespace quenvar::cli
