// The result collection and the reading of one resource record.

#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

TResultRecord& TQueryResult::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return *records_[static_cast<std::size_t>(index)];
}

TResultRecord& TQueryResult::ParseRecord(const TBytes& reply, std::int32_t& position) {
    // Wire layout behind the owner name: TYPE(2) CLASS(2) TTL(4) RDLENGTH(2) RDATA.
    std::int32_t at = position;
    std::string owner = ReadDomainName(reply, at);
    const TWireReader wire(reply);
    const std::uint16_t type = wire.Word(at);
    const std::uint16_t recordClass = wire.Word(at + 2);
    const std::uint32_t ttl = wire.DWord(at + 4);
    const std::uint16_t dataLength = wire.Word(at + 8);
    const std::int32_t dataAt = at + 10;

    records_.push_back(CreateRecordForType(type));
    TResultRecord& record = *records_.back();
    record.RecordClass = recordClass;
    record.Name = std::move(owner);
    record.TTL = ttl;
    record.RData = wire.Bytes(dataAt, dataLength);
    record.RDataLength = dataLength;
    record.ParseRData(reply, dataAt);

    // Data cut short by the end of the reply still move the position by RDLENGTH.
    position = dataAt + dataLength;
    return record;
}

}  // namespace quenvar
