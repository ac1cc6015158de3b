#pragma once
// A zone transfer on the command line: each message's records are written as
// the message arrives, a progress line runs on a terminal, and a summary
// closes the output.

#include <functional>
#include <memory>
#include <ostream>

#include "IdQuenvar.h"
#include "Options.h"

namespace quenvar::cli {

// The zone record of an IXFR: the client's SOA for the zone NAME with the
// serial of --serial. None when no serial was given.
std::unique_ptr<TSOARecord> ZoneRecord(const TCliOptions& options);

// Runs a lookup, reports its failure on standard error and gives the exit status.
using TRunReportingErrors = std::function<int(const std::function<void()>& lookup)>;

// Runs the transfer that resolver is set up for, through runReportingErrors.
// The records go to out in the chosen format while they arrive, the progress
// line to progress when it is given (a terminal); it is gone before any error
// is reported. A record whose data are cut short ends the transfer as a
// malformed reply, said on err.
int RunTransfer(TIdQuenvar& resolver, const TCliOptions& options, std::ostream& out, std::ostream& err,
                std::ostream* progress, const TRunReportingErrors& runReportingErrors);

}  // namespace quenvar::cli
