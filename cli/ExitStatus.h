#pragma once
// quenvar-cli's exit statuses, and the one mapping of an error to its status.

#include <exception>

namespace quenvar {
struct TTraceResult;
}

namespace quenvar::cli {

enum ExitStatus {
    ExitLookupRan = 0,     // with or without records
    ExitBadUsage = 1,      // also: no server given and none configured, input refused before anything was sent
    ExitLookupFailed = 2,  // the lookup raised, or the reply was no DNS message or malformed
    ExitNoReply = 3,       // no complete reply within the waiting time
    ExitServersDiffer = 4, // several servers asked: their answers (or SOA serials) differ
    ExitBogus = 5,         // --validate found the answer bogus
    ExitInterrupted = 130, // Ctrl-C: the shell's status for a program ended by SIGINT
};

// The exit status of a lookup that raised error, by the error's class:
// ExitInterrupted for Ctrl-C; ExitNoReply for every time-out (EIdTimeout: a
// silent connect or read, a transfer's limit, a socket's ETIMEDOUT);
// ExitBadUsage for a command line that cannot run and for input refused
// before anything was sent (EIdInputRefused: a name no query can carry, say);
// ExitLookupFailed for the rest. Every lookup of every kind of run takes its
// status from here, so that the same failure exits alike wherever it happens.
int ExitStatusOf(const std::exception& error);

// The exit status of a trace: that of a plain lookup of the last name at the
// last zone's servers (NXDOMAIN ExitLookupFailed, silence ExitNoReply, a walk
// that could not go on ExitLookupFailed), or ExitServersDiffer when any
// problem was flagged.
int TraceExitStatus(const TTraceResult& trace);

}  // namespace quenvar::cli
