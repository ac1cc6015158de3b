#pragma once
// The faults that a walk's steps show, found after the walk from what it
// collected, pure: lame servers, servers of one zone that disagree, a
// parent's NS set unlike the zone's own, missing or wrong glue, and name
// servers whose names do not resolve. Each fault is flagged once: the same
// kind for the same zone (and name server) is one problem, naming every
// server it concerns, however often the walk passed there.

#include <vector>

#include "Trace.h"

namespace quenvar {

std::vector<TTraceProblem> FindTraceProblems(const TTraceResult& result, TTraceFamily family);

}  // namespace quenvar
