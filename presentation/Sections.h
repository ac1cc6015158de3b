#pragma once
// The sections of a reply that the records of Results came from.

#include "IdDNSCommon.h"

namespace quenvar {

enum class TSection { Answer, Authority, Additional };

// Results keeps the records in message order, so the header's counts tell the
// sections apart: the first ANCOUNT records are answers, the next NSCOUNT
// authority, every later one additional.
TSection SectionOf(int index, const TDNSHeader& header);

// "answer", "authority", "additional".
const char* SectionName(TSection section);

// The comment line before a section's records: ";; ANSWER SECTION:".
const char* SectionComment(TSection section);

}  // namespace quenvar
