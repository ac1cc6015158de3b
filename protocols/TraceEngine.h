#pragma once
// A walk from the root servers over the network (TraceWalk.h): each round's
// queries go out at once, one resolver and thread per query, each with the
// whole waiting time from the same moment, RD clear (but for the priming
// query), over UDP (TCP again for a truncated answer, per server) or TCP.

#include "Trace.h"
#include "TraceWalk.h"

namespace quenvar {

// Sends a round of queries as the settings say (port, transport, waiting
// time, EDNS) and returns what came of each: the reply's bytes, or the
// time-out or error. A server's error RCODE is a reply, not an error.
// Ctrl-C breaks every query's wait at once; EInterrupted is then raised
// after the round.
std::vector<TTraceExchange> ExchangeRound(const TTraceSettings& settings, const std::vector<TTraceQuery>& queries);

// The walk for question from settings' root servers (or its priming server).
TTraceResult RunTrace(const TTraceSettings& settings, const TTraceQuestion& question);

}  // namespace quenvar
