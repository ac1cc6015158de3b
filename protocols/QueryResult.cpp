// The result collection and the reading of one resource record.

#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

TResultRecord& TQueryResult::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return *records_[static_cast<std::size_t>(index)];
}

namespace {

// Spares are kept up to this many, and only buffers this small: enough for
// the records of an ordinary reply, little memory held after a large one.
constexpr std::size_t MostSpares = 4096;
constexpr std::size_t LargestSpare = 256;

template <typename Buffer>
void KeepSpare(std::vector<Buffer>& spares, Buffer& buffer) {
    if (spares.size() < MostSpares && buffer.capacity() > 0 && buffer.capacity() <= LargestSpare)
        spares.push_back(std::move(buffer));
}

template <typename Buffer>
Buffer TakeSpare(std::vector<Buffer>& spares) {
    if (spares.empty()) return Buffer();
    Buffer buffer = std::move(spares.back());
    spares.pop_back();
    return buffer;
}

}  // namespace

void TQueryResult::Clear() {
    for (const auto& record : records_) {
        // Short names live inside the string itself; only longer ones are worth keeping.
        if (record->Name.capacity() > std::string().capacity()) KeepSpare(spareNames_, record->Name);
        KeepSpare(spareData_, record->RData);
    }
    records_.clear();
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
    std::string owner = TakeSpare(spareNames_);
    // An owner that is one pointer back to a name read before (the question's,
    // most often) is that name's text.
    const bool lonePointer = names_.Reply == &reply && wire.Has(at, 2) && wire.Byte(at) >= 0xC0;
    const std::int64_t target = lonePointer ? (wire.Byte(at) & 0x3F) << 8 | wire.Byte(at + 1) : -1;
    if (const std::string* known = lonePointer && target < at ? names_.Find(target) : nullptr) {
        owner.assign(*known);
        at += 2;
    } else {
        try {
            ReadDomainName(reply, at, static_cast<std::int64_t>(reply.size()), owner);
        } catch (...) {
            KeepSpare(spareNames_, owner);
            throw;
        }
        if (lonePointer) names_.Add(target, owner);
    }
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
    record.RData = TakeSpare(spareData_);
    wire.AssignBytes(record.RData, dataAt, dataLength);
    record.RDataLength = dataLength;
    record.ParseRData(reply, dataAt);

    // Data cut short by the end of the reply still move the position by RDLENGTH.
    position = dataAt + dataLength;
    return record;
}

}  // namespace quenvar
