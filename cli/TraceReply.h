#pragma once
// A reply that a trace received, read again by the resolver's own code so that
// its records are shown as every other lookup shows them.

#include <memory>
#include <string>
#include <vector>

#include "IdQuenvar.h"
#include "Sections.h"

namespace quenvar::cli {

struct TShownReply {
    // Header, Results and ReplyEdns as a lookup that received these bytes has them.
    std::unique_ptr<TIdQuenvar> Resolver;
    int RCode = 0;        // the RCODE of 12 bits, the OPT record's upper bits joined
    // Why the records are not shown whole (a reply that breaks its counts or
    // a record's data); empty when every record was read whole.
    std::string Unreadable;
};

// Reads reply: a sound message of at least a header. An error status is no
// error here: its records (a NXDOMAIN's SOA) are read all the same.
TShownReply ReadShownReply(const TBytes& reply);

// The records of the reply's section, the OPT record left out.
std::vector<const TResultRecord*> SectionRecords(const TShownReply& reply, TSection section);

}  // namespace quenvar::cli
