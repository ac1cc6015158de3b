#pragma once
// --nssearch: the zone's SOA as each of its name servers has it, and whether
// their serials drift apart (as dig +nssearch shows it).

#include <ostream>
#include <string>

#include "DigLayout.h"
#include "Options.h"

namespace quenvar::cli {

// Asks server for the NS records of the zone options.Name and for the
// addresses of those name servers (the reply's glue, or else an A and an
// AAAA lookup at the same server, all at once), then every address at once,
// without recursion, for the zone's SOA, on options.Port. Only addresses that
// these answers give are asked, each once, of at most 32 name servers (the
// first of the answer) and 64 addresses in all. Writes a line per address
// ("SOA ... from server 127.0.0.2 in 1 ms." or what went wrong: an SOA of
// another owner is no answer), then the serials.
// Exit status: ExitServersDiffer when the serials differ, otherwise the worst
// status of the lookups (ExitLookupFailed when the zone has no NS records or
// a name server has no address).
// The lookups go over the options' transport, on the run's connections.
int NsSearch(const TCliOptions& options, const std::string& server, std::ostream& out, std::ostream& err,
             const TDisplay& display, const std::shared_ptr<TConnectionPool>& connections);

}  // namespace quenvar::cli
