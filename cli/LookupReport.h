#pragma once
// What one lookup found, kept for what comes after it: the comparison of
// several servers' answers, and the statistics of repeated lookups.

#include "AnswerComparison.h"
#include "IdQuenvar.h"

namespace quenvar::cli {

using TLookupReport = TAnswerSummary;

// The report of a resolver that received a reply (Results and Header as
// collected, for an error status too). Records compare as sets: owner names
// in lower case, as DNS compares them, and without their TTLs, which count
// down differently in each cache.
TLookupReport ReportOf(const TIdQuenvar& resolver, long long queryTimeMs);

}  // namespace quenvar::cli
