#pragma once
// --trace: a name followed down from the root servers, every server of every
// zone asked on the way, and what they disagree on.

#include <ostream>

#include "DigLayout.h"
#include "Options.h"
#include "Trace.h"

namespace quenvar::cli {

// How the walk for options asks: its port, transport, families, waiting
// time, EDNS, and where it starts (rootServers, unless @SERVER primes it).
TTraceSettings TraceSettingsFor(const TCliOptions& options, std::vector<TRootServer> rootServers);

// A walk for each type of options, from the root servers of options'
// --root-hints file (the system's hints without one) or those @SERVER gives,
// written in the options' format, one after the other (in zone-file form
// parted by a blank line). An error that stops a walk goes on err. The status
// is the worst of the walks' (TraceExitStatus, ExitStatus.h).
int TraceLookups(const TCliOptions& options, std::ostream& out, std::ostream& err, const TDisplay& display);

}  // namespace quenvar::cli
