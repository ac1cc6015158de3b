#pragma once
// A DNSSEC verdict as text for people: a comment line per link of the chain,
// from the trust anchor down, and the verdict's own line.

#include <string>

#include "DnssecVerdict.h"

namespace quenvar {

// "trust anchor", "DS to DNSKEY", "RRSIG", "denial".
const char* LinkKindName(TDnssecLinkKind kind);

// "passed", "failed", "unsupported".
const char* LinkResultName(TDnssecLinkResult result);

// ";; VALIDATION: secure", ";; VALIDATION: bogus (REASON)", with its newline.
std::string VerdictLine(const TDnssecVerdict& verdict);

// ";; VALIDATION CHAIN:", then per link ";; ZONE<TAB>KIND<TAB>RESULT<TAB>TEXT",
// then the verdict's line.
std::string ValidationLines(const TDnssecVerdict& verdict);

}  // namespace quenvar
