#pragma once
// Whether a reply answers the query that was sent, for the resolver's exchange.

#include <optional>
#include <string>

#include "Bytes.h"

namespace quenvar {

// Why reply is not the answer to query: the text of the EIdForeignReply it
// stands for when it carries another message identifier ("Invalid Header Id
// N", N the query's), is not a response (QR bit 0), or carries a question that
// differs from query's first one in name (ASCII letter case ignored), type or
// class; nothing when it answers. A reply that passes the identifier and QR
// checks is the answer as far as this goes, so a question name in it that
// cannot be read raises "Invalid Packet Size 3" (EIdMalformedReply) instead,
// with the fault in parentheses as the reading of the reply gives it
// (WireFault.h).
// Replies shorter than a header, or without a question (QDCOUNT 0, or
// nothing behind the header), are left to ProcessReply's own checks.
std::optional<std::string> WhyNotTheAnswer(const TBytes& query, const TBytes& reply);

// Raises EIdForeignReply with WhyNotTheAnswer's text when there is one.
void CheckReplyAnswersQuery(const TBytes& query, const TBytes& reply);

// The same checks whatever the reply's identifier: for the messages of a zone
// transfer, which arrive on the connection that carried the query.
void CheckResponseToQuestion(const TBytes& query, const TBytes& reply);

}  // namespace quenvar
