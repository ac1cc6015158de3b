#pragma once
// The line that the lookup window lists for a record.

#include <string>

#include "Records.h"

namespace quenvar {

// "TARecord: <name> resolves to IP address <address>" for an A record, with
// the name's bytes outside printable ASCII written as \DDD, so that a name
// holding a line break cannot show up as a line of its own; empty for any
// other record, which the window does not list.
std::string WindowLine(const TResultRecord& record);

// The line the window lists when no reply came within the waiting time.
std::string NoReplyWindowLine(int waitingTimeMs);

}  // namespace quenvar
