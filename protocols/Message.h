#pragma once
// A DNS message read whole, a reply or a query: its header, its question
// entries, the records of its three sections and its OPT record, beside the
// bytes they were read from. Reading one asks for no resolver and does no
// I/O, so that any message can be looked at, one that answered another
// resolver's query as well as one about to be sent.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Bytes.h"
#include "Edns.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "MessageQuestion.h"
#include "Records.h"

namespace quenvar {

// A message read whole, where its parts are kept: in a TMessage, or in the
// resolver that took it as its reply. What shows a message takes this, so
// that a reply, a query and a message read by ParseMessage are shown alike.
struct TMessageView {
    const TBytes& Bytes;
    const TDNSHeader& Header;
    const TQueryResult& Records;  // every record in the order of the message
    const std::optional<TEdnsData>& Edns;
};

// The reply that resolver took last: RawReply, Header, Results and
// ReplyEdns, as ProcessReply filled them.
inline TMessageView ReplyOf(const TIdQuenvar& resolver) {
    return {resolver.RawReply, resolver.Header, resolver.Results, resolver.ReplyEdns};
}

class TMessage {
public:
    explicit TMessage(const TDNSHeader& header) : Header(header) {}

    using TRecords = std::span<const std::unique_ptr<TResultRecord>>;

    // The records of each section, in the order of the message.
    TRecords Answers() const { return Section(0, Header.ANCount); }
    TRecords Authority() const { return Section(Header.ANCount, Header.NSCount); }
    TRecords Additional() const { return Section(Header.ANCount + Header.NSCount, Header.ARCount); }

    TBytes Bytes;
    TDNSHeader Header;
    std::vector<TMessageQuestion> Questions;
    // Every record in the order of the message, the OPT record among the
    // additional ones.
    TQueryResult Records;
    // The OPT record, decoded; none when the message holds none.
    std::optional<TEdnsData> Edns;

    TMessageView View() const { return {Bytes, Header, Records, Edns}; }

private:
    TRecords Section(int first, int count) const;
};

// Reads every entry of message into a TMessage. A message shorter than its
// header raises EIdMalformedReply "Invalid Packet Size 29"; an entry that
// cannot be read raises as ProcessReply does, its text naming the entry and
// the fault (WireFault.h), and so do the rules of the OPT record
// (ReadOptRecord). A message of its header alone is taken without entries,
// whatever it counts, as a truncated reply may come. Its RCODE, QR bit and
// identifier are only read: judging them is the caller's part.
TMessage ParseMessage(const TBytes& message);

// Notes the record just read (the index-th, counted from the first answer
// on, with position behind it) in opts when it is an OPT record.
void NoteOptRecord(TOptPlaces& opts, int index, const TResultRecord& record, std::int32_t position);

}  // namespace quenvar
