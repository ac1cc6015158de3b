#pragma once
// --repeat N: the same lookup N times in a row, a line per try, then the
// fastest, average and slowest reply and the share of tries without one.

#include <ostream>
#include <string>

#include "MultiServer.h"
#include "Options.h"

namespace quenvar::cli {

// The exit status: ExitNoReply when no try got a reply; otherwise the worst
// status of the tries that got one (0 when every reply was good), so that
// lost tries show in the loss figure and not as a failed run. Ctrl-C ends the
// tries: the summary of those done is written all the same, and the status is
// ExitInterrupted.
int RepeatLookup(const std::string& server, int port, int count, TOutputFormat format, const TLookupOne& lookup,
                 std::ostream& out, std::ostream& err);

}  // namespace quenvar::cli
