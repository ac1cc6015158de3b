/*
 * Parses a raw reply for display and picks out the records of one section. A reply that fails to
 * parse, or holds a malformed record, comes back with its header and a reason but without records,
 * so callers need no exception handling for it. Message is set on both paths, which SectionRecords
 * relies on.
 */
#include "TraceReply.h"

#include "Exceptions.h"
#include "MalformedData.h"
#include "OptPseudoSection.h"

namespace quenvar::cli {

namespace {

// The records of section within message.
TMessage::TRecords RecordsOf(const TMessage& message, TSection section) {
    switch (section) {
        case TSection::Answer: return message.Answers();
        case TSection::Authority: return message.Authority();
        case TSection::Additional: return message.Additional();
        default: return {};
    }
}

}  // namespace

TShownReply ReadShownReply(const TBytes& reply) {
    TShownReply shown;
    try {
        shown.Message = std::make_unique<TMessage>(ParseMessage(reply));
    } catch (const Exception& error) {
        // The header still says what the reply was; none of its records is shown.
        shown.Unreadable = error.what();
        // If even the header cannot be read, a default one stands in.
        shown.Message = std::make_unique<TMessage>(TDNSHeader::FromMessage(reply).value_or(TDNSHeader{}));
        shown.Message->Bytes = reply;
    }
    const TMessage& message = *shown.Message;
    shown.RCode = ReplyRCode(message.Header.RCode(), message.Edns);
    if (shown.Unreadable.empty()) {
        // The RCODE is worked out before this, so clearing the records does not touch it.
        if (const TResultRecord* malformed = FirstMalformedRecord(message.Records)) {
            shown.Unreadable = MalformedDataText(*malformed, "the reply");
            shown.Message->Records.Clear();
        }
    }
    return shown;
}

std::vector<const TResultRecord*> SectionRecords(const TShownReply& reply, TSection section) {
    // The pointers do not own their records; reply must outlive the returned list.
    std::vector<const TResultRecord*> records;
    const TMessage& message = *reply.Message;
    for (const auto& record : RecordsOf(message, section)) {
        if (IsShownAsPseudoSection(*record, message.Edns)) continue;
        records.push_back(record.get());
    }
    return records;
}

}  // namespace quenvar::cli
