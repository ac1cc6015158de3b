#pragma once
// One run of quenvar-cli: parse, look up, present, and the exit status.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "Colour.h"
#include "ExitStatus.h"

namespace quenvar::cli {

// Runs the command line (arguments without the program name). Records go to
// out, errors to err, the progress line of a zone transfer to progress when
// one is given (a terminal) and the output is not a JSON document on that
// same terminal. terminal says where out and err go, for colour and columns.
// Without @SERVER the server is the first nameserver of the file at
// resolvConfPath. A batch file "-" is read from in, or from standard input
// (its descriptor, behind waits that Ctrl-C breaks) when in is none. The first
// optionsFileWords arguments come from the user's options file: defaults
// that the command line's own words override.
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const std::string& resolvConfPath, std::ostream* progress = nullptr,
                   const TTerminal& terminal = {}, std::istream* in = nullptr, std::size_t optionsFileWords = 0);

}  // namespace quenvar::cli
