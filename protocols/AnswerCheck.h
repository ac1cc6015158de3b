#pragma once
// Whether a reply answers the query that was sent, for the resolver's exchange.

#include "Bytes.h"

namespace quenvar {

// Raises EIdQuenvarError when reply is not a response (QR bit 0), or when it
// carries a question that differs from query's first one in name (ASCII letter
// case ignored), type or class. A question name that cannot be read raises
// "Invalid Packet Size 3", with the fault in parentheses as the reading of the
// reply gives it (WireFault.h). Replies shorter than a header, with another message
// identifier, or without a question (QDCOUNT 0, or nothing behind the header)
// are left to ProcessReply's own checks.
void CheckReplyAnswersQuery(const TBytes& query, const TBytes& reply);

// The same checks whatever the reply's identifier: for the messages of a zone
// transfer, which arrive on the connection that carried the query.
void CheckResponseToQuestion(const TBytes& query, const TBytes& reply);

}  // namespace quenvar
