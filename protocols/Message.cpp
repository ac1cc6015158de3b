#include "Message.h"

#include <algorithm>

#include "Exceptions.h"
#include "WireFault.h"

namespace quenvar {

namespace {

// TYPE, CLASS, TTL and RDLENGTH, which stand before a record's data.
constexpr std::int32_t RecordFixedSize = 10;

}  // namespace

TMessage::TRecords TMessage::Section(int first, int count) const {
    // Only a message taken without its entries holds fewer records than it counts.
    const int held = Records.Count();
    const int from = std::min(first, held);
    const int to = std::min(first + count, held);
    return TRecords(Records.begin() + from, static_cast<std::size_t>(to - from));
}

void NoteOptRecord(TOptPlaces& opts, int index, const TResultRecord& record, std::int32_t position) {
    if (record.TypeCode == edns::OptType)
        opts.Add({index, record.Name.empty(), position - record.RDataLength - RecordFixedSize});
}

TMessage ParseMessage(const TBytes& bytes) {
    const std::optional<TDNSHeader> header = TDNSHeader::FromMessage(bytes);
    if (!header) throw EIdMalformedReply(ResolverErrorText(5, 29));
    TMessage message(*header);
    message.Bytes = bytes;
    if (bytes.size() == static_cast<std::size_t>(TDNSHeader::Size)) return message;

    const int records = header->ANCount + header->NSCount + header->ARCount;
    TOptPlaces opts;
    // A failure leaves position inside the entry that failed, which is all
    // its text needs.
    std::int32_t position = TDNSHeader::Size;
    try {
        message.Questions.resize(header->QDCount);
        for (TMessageQuestion& question : message.Questions) ReadMessageQuestion(bytes, position, question);
        for (int i = 0; i < records; ++i) {
            const TResultRecord& record = message.Records.ParseRecord(bytes, position);
            NoteOptRecord(opts, i, record, position);
        }
    } catch (const Exception&) {
        RaiseInEntry(bytes, *header, position);
    }
    message.Edns = ReadOptRecordAt(bytes, *header, opts);
    return message;
}

}  // namespace quenvar
