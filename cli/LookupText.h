#pragma once
// A lookup's output as a whole, in the format the command line was asked for,
// and error messages as the window shows them.

#include <string>

#include "IdQuenvar.h"
#include "Options.h"

namespace quenvar::cli {

// Everything written to standard output for a lookup in the given format:
// zone-file lines under a comment line per section; the answers' data only;
// the window's lines; or the JSON document on one line.
std::string PresentLookup(const TIdQuenvar& resolver, TOutputFormat format);

// An error message as the window's error box shows it (a "." appended by the
// same rule), on one line (OneLineText).
std::string ErrorText(const std::string& message);

// A message made fit for one line of stderr: the "\r\n" of socket errors
// becomes a space, any other control byte (a lone CR or LF, an escape, DEL)
// is written \DDD, so that a message never breaks a line or moves the
// terminal's cursor. The exception keeps its own text.
std::string OneLineText(const std::string& message);

}  // namespace quenvar::cli
