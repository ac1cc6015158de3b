#pragma once
// The walk from the root servers down to a name: which zone's servers to ask
// next, with what, and where their replies lead (TraceStep.h), until an
// answer, a name that does not exist, or a bound. It sends nothing itself:
// every round of queries goes through the ask function given, so that the
// walk's logic runs the same over sockets (TraceEngine.h) and over replies a
// test scripts.
//
// What is asked, and why:
// - at every zone, each address of each of its name servers, the question
//   and, the first time the zone is asked, "ZONE NS" and "ZONE SOA", all in
//   one round (one waiting time): a serial that differs is flagged whether
//   the answers differ or not, and named as the cause of the answers and NS
//   sets that differ where it explains them. Each check is judged as a
//   comparison only: a server whose check gives no usable reply is left out
//   of it, its lameness judged on the question alone. The parent's NS set
//   and glue are compared with the child's own NS
//   answer and the addresses its additional section gives for the names
//   inside the zone; nothing more is asked for them.
// - name servers that a referral gives without glue and that lie outside the
//   delegated zone are looked up by the same walk (A and/or AAAA, by the
//   family asked), starting at the deepest zone whose servers are known;
//   those inside the delegated zone cannot be found without it and are a
//   fault (missing glue).
// - a CNAME or DNAME answer is followed to its target from the deepest zone
//   known, at most TraceMaxAliasSteps times, a name seen before being a loop.
// Only the root servers (or the priming server and its answer), the glue of
// the referrals and the answers of the name server lookups give addresses;
// a query to any other address is a fault of the walk and raises.

#include <functional>
#include <vector>

#include "Trace.h"

namespace quenvar {

// One query of a round.
struct TTraceQuery {
    TTraceServer Server;
    TTraceQuestion Question;
    bool RecursionDesired = false;  // set only for the priming query
};

// Sends every query of a round at once and returns one exchange for each,
// in their order, all within one waiting time. EInterrupted from it ends the
// walk at once (ErrorKind Interrupted).
using TTraceAsk = std::function<std::vector<TTraceExchange>(const std::vector<TTraceQuery>&)>;

// The walk for question (its name in any case, with or without the trailing
// dot), from settings' root servers, or the root servers that
// settings.PrimingServer gives for ". NS". Problems are found at the end
// (FindTraceProblems). A walk that cannot go on, or reaches a bound, ends
// with Status Failed (NoReply when the last zone's servers were all silent)
// and the reason in ErrorKind and Error. Raises, with nothing sent, for a name
// that no query can carry (CheckNameText) and a priming server that is no
// IPv4 or IPv6 address (EIdInputRefused): the walk never looks a name up.
TTraceResult WalkFromRoot(const TTraceSettings& settings, const TTraceQuestion& question, const TTraceAsk& ask);

}  // namespace quenvar
