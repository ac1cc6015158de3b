/*
 * Finds a record's section from its index and the header's counts, and gives each section its
 * texts.
 */
#include "Sections.h"

namespace quenvar {

TSection SectionOf(int index, const TDNSHeader& header) {
    if (index < header.ANCount) return TSection::Answer;
    // With 2 answers and 1 authority record, index 2 is authority and 3 is additional.
    if (index < header.ANCount + header.NSCount) return TSection::Authority;
    return TSection::Additional;
}

const char* SectionName(TSection section) {
    switch (section) {
        case TSection::Answer: return "answer";
        case TSection::Authority: return "authority";
        // Leaves the switch for the final return, so that every path gives a text.
        case TSection::Additional: break;
    }
    return "additional";
}

const char* SectionComment(TSection section) {
    switch (section) {
        case TSection::Answer: return ";; ANSWER SECTION:";
        case TSection::Authority: return ";; AUTHORITY SECTION:";
        case TSection::Additional: break;
    }
    return ";; ADDITIONAL SECTION:";
}

}  // namespace quenvar
