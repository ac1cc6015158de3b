#pragma once
// A reply that a trace received, read by ParseMessage so that its records are
// shown through the same code as every other lookup's.

#include <memory>
#include <string>
#include <vector>

#include "Message.h"
#include "Sections.h"

namespace quenvar::cli {

struct TShownReply {
    // The header, the records and the OPT data as the reply holds them; no
    // records when they are not shown whole.
    std::unique_ptr<TMessage> Message;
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
