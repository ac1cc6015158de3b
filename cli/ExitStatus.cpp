/*
 * Maps a failed lookup's exception, or a finished trace, to the process's exit status; the first
 * matching class decides, and an unrecognised one falls to ExitLookupFailed.
 */
#include "ExitStatus.h"

#include "Exceptions.h"
#include "Interrupt.h"
#include "Options.h"
#include "Trace.h"

namespace quenvar::cli {

int ExitStatusOf(const std::exception& error) {
    if (dynamic_cast<const EInterrupted*>(&error)) return ExitInterrupted;
    if (dynamic_cast<const EIdTimeout*>(&error)) return ExitNoReply;
    if (dynamic_cast<const EUsageError*>(&error) || dynamic_cast<const EIdInputRefused*>(&error)) return ExitBadUsage;
    return ExitLookupFailed;
}

int TraceExitStatus(const TTraceResult& trace) {
    // Tested before the status, so a trace that reached an answer still exits 4 when a problem was
    // flagged.
    if (!trace.Problems.empty()) return ExitServersDiffer;
    switch (trace.Status) {
        case TTraceStatus::Answer:
        case TTraceStatus::NoData: return ExitLookupRan;
        case TTraceStatus::NoReply: return ExitNoReply;
        case TTraceStatus::NxDomain:
        case TTraceStatus::Failed: break;
    }
    return ExitLookupFailed;
}

}  // namespace quenvar::cli
