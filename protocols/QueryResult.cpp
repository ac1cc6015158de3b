// The result collection and the reading of one resource record.

#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

TResultRecord& TQueryResult::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return *records_[static_cast<std::size_t>(index)];
}

namespace {

// Records are kept up to this many, and only those whose data take this
// little room (their decoded members take about as much): enough for the
// records of an ordinary reply, little memory held after a large one.
constexpr std::size_t MostKeptRecords = 4096;
constexpr std::size_t LargestKeptData = 512;

// The stock's list for a TYPE code: its registry row, or the last list for
// every code without a row (their records are all plain ones).
std::size_t StockSlot(std::uint16_t typeCode) {
    const TRecordType* type = FindRecordType(typeCode);
    return type != nullptr ? static_cast<std::size_t>(type - RecordTypes().data()) : RecordTypes().size();
}

}  // namespace

std::unique_ptr<TResultRecord> TQueryResult::TRecordStock::Take(std::uint16_t typeCode) {
    const std::size_t slot = StockSlot(typeCode);
    if (slot >= BySlot.size() || BySlot[slot].empty()) return CreateRecordForType(typeCode);
    std::unique_ptr<TResultRecord> record = std::move(BySlot[slot].back());
    BySlot[slot].pop_back();
    --Count;
    // A row's records are of its one code; the plain ones take theirs.
    if (record->TypeCode != typeCode) {
        record->TypeCode = typeCode;
        record->RecordType = RecordTypeFromCode(typeCode).value_or(qtA);
    }
    return record;
}

void TQueryResult::TRecordStock::Keep(std::unique_ptr<TResultRecord>& record) {
    if (Count >= MostKeptRecords || record->RData.capacity() > LargestKeptData) return;
    if (BySlot.empty()) BySlot.resize(RecordTypes().size() + 1);
    BySlot[StockSlot(record->TypeCode)].push_back(std::move(record));
    ++Count;
}

void TQueryResult::Clear() { DropFrom(0); }

void TQueryResult::DropFrom(std::size_t first) {
    for (std::size_t i = first; i < records_.size(); ++i) stock_.Keep(records_[i]);
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(first), records_.end());
}

void TQueryResult::DropBefore(std::size_t first) {
    for (std::size_t i = 0; i < first; ++i) stock_.Keep(records_[i]);
    records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(first));
}

const std::string* TQueryResult::TNameCache::Find(std::int64_t target) const {
    for (std::size_t i = 0; i < Used; ++i)
        if (Names[i].first == target) return &Names[i].second;
    return nullptr;
}

void TQueryResult::TNameCache::Add(std::int64_t target, const std::string& name) {
    if (Used == Names.size()) return;
    Names[Used].first = target;
    Names[Used].second.assign(name);
    ++Used;
}

TResultRecord& TQueryResult::ParseRecord(const TBytes& reply, std::int32_t& position) {
    // Wire layout behind the owner name: TYPE(2) CLASS(2) TTL(4) RDLENGTH(2) RDATA.
    const TWireReader wire(reply);
    std::int32_t at = position;
    // An owner that is one pointer back to a name read before (the question's,
    // most often) is that name's text.
    const bool lonePointer = names_.Reply == &reply && wire.Has(at, 2) && wire.Byte(at) >= 0xC0;
    const std::int64_t target = lonePointer ? (wire.Byte(at) & 0x3F) << 8 | wire.Byte(at + 1) : -1;
    if (const std::string* known = lonePointer && target < at ? names_.Find(target) : nullptr) {
        nameBuffer_.assign(*known);
        at += 2;
    } else {
        ReadDomainName(reply, at, static_cast<std::int64_t>(reply.size()), nameBuffer_);
        if (lonePointer) names_.Add(target, nameBuffer_);
    }
    const std::uint16_t type = wire.Word(at);
    const std::uint16_t recordClass = wire.Word(at + 2);
    const std::uint32_t ttl = wire.DWord(at + 4);
    const std::uint16_t dataLength = wire.Word(at + 8);
    const std::int32_t dataAt = at + 10;

    records_.push_back(stock_.Take(type));
    TResultRecord& record = *records_.back();
    record.RecordClass = recordClass;
    // The record takes the name read; its old name's buffer reads the next one.
    record.Name.swap(nameBuffer_);
    record.TTL = ttl;
    wire.AssignBytes(record.RData, dataAt, dataLength);
    record.RDataLength = dataLength;
    record.ParseRData(reply, dataAt);

    // Data cut short by the end of the reply still move the position by RDLENGTH.
    position = dataAt + dataLength;
    return record;
}

}  // namespace quenvar
