#pragma once
// The records of a reply whose status is an error. The resolver raises for
// such a reply before it reads any record, yet a NXDOMAIN answer's authority
// section (the zone's SOA) is worth showing: it says who answered and how long
// the name's absence may be cached.

#include <string>

#include "IdQuenvar.h"

namespace quenvar {

// Reads the records of resolver.RawReply into resolver.Results, for display
// only, after Resolve raised EIdServerError for it: Header already holds the
// reply's header. Records that cannot be read are left out with all after
// them. Returns whether every record counted in the header was read; when
// not, failure (if given) receives the text of what stopped the reading.
bool CollectErrorReplyRecords(TIdQuenvar& resolver, std::string* failure = nullptr);

}  // namespace quenvar
