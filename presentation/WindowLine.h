#pragma once
// The line that the lookup window lists for a record.

#include <string>

#include "Records.h"

namespace quenvar {

// "TARecord: <name> resolves to IP address <address>" for an A record, the
// name escaped exactly as the command line's zone-file lines escape names
// (without their trailing dot): a line break is \010, a space \032, a dot
// inside a label \., so that no name can show up as a line of its own or
// finish the line in words of its own. Empty for an A record whose data are
// malformed (see MalformedData.h), which holds no address, and for any other
// record, which the window does not list.
std::string WindowLine(const TResultRecord& record);

// The line the window lists when no reply came within the waiting time.
std::string NoReplyWindowLine(int waitingTimeMs);

}  // namespace quenvar
