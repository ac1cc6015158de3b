#pragma once
// One step of a walk from the root, pure: the replies of a zone's servers to
// one question in, what they say out. Each reply is read on its own (a
// referral to a zone below, an answer, an alias, a name that does not exist,
// or a server that is lame for the zone), the same replies are grouped, and
// the step follows the largest group of usable replies.

#include <optional>
#include <string>
#include <vector>

#include "Trace.h"
#include "TraceMessage.h"

namespace quenvar {

// What one server's reply to a step's question says.
struct TTraceReading {
    // Why the server is lame for the zone it was asked as a server of; none
    // when its reply is usable.
    std::optional<TTraceProblemKind> Lame;
    std::string LameWords;                      // "answered REFUSED", "gave no reply", ...
    TTraceConclusion Conclusion = TTraceConclusion::Failure;
    std::optional<TTraceDelegation> Referral;   // Referral: the zone, its NS and the trusted glue
    std::string AliasTarget;                    // Alias: the name to follow
    std::vector<TTraceRecord> Answer;           // the answer section
    std::optional<TTraceRecord> Soa;            // NxDomain, NoData: the authority's SOA
    std::string Key;                            // equal for replies that say the same; empty: no reply
};

// The reply of exchange, asked as a server of zone, read for question. With
// judge clear (a priming server, which may be a resolver) a reply without AA
// is taken as it is. A referral must be to a zone below zone and at or above
// the name asked, judged or not; an exchange with an unreachable address
// reads as neither lame nor usable (its words in LameWords); glue is taken only for the names of its NS records and
// only where zone is authoritative for them (at or below zone).
TTraceReading ReadServerReply(const std::string& zone, const TTraceQuestion& question,
                              const TTraceExchange& exchange, bool judge = true);

// Groups step.Asked by equal replies, largest group first, sets each
// exchange's Group, and takes the conclusion (and ChosenReply) from the
// largest group of usable replies, the first asked of equal sizes;
// Failure when no reply is usable.
void ConcludeStep(TTraceStep& step, bool judge = true);

// The records of an answer section from a server of zone that answer
// question: those of its type at the question's name, or at the end of its
// CNAME and DNAME chain inside the zone; none when the answer does not
// answer it there.
std::vector<TTraceRecord> AnsweringRecords(const std::string& zone, const TTraceQuestion& question,
                                           const std::vector<TTraceRecord>& answer);

// What makes two replies the same: the RCODE, AA and every record but OPT and
// TSIG, without their TTLs and in an order of their own.
std::string ReplyKey(const TTraceMessage& message);

}  // namespace quenvar
