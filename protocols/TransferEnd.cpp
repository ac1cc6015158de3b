#include "TransferEnd.h"

#include <algorithm>
#include <cctype>

namespace quenvar {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

const TSOARecord* AsSOA(const TResultRecord& record) {
    if (record.TypeCode != QueryTypeCode(qtSOA)) return nullptr;
    return dynamic_cast<const TSOARecord*>(&record);
}

// "example.test. A": enough to say which record broke the rules.
std::string Described(const TResultRecord& record) {
    return record.Name + ". " + TypeMnemonic(record.TypeCode);
}

// Record owners are written without the trailing dot; so is the zone.
std::string WithoutTrailingDot(const std::string& name) {
    if (!name.empty() && name.back() == '.') return name.substr(0, name.size() - 1);
    return name;
}

}  // namespace

bool IsNewerSerial(std::uint32_t a, std::uint32_t b) {
    constexpr std::uint32_t Half = 0x80000000u;
    return a != b && static_cast<std::uint32_t>(a - b) < Half;
}

TTransferEnd::TTransferEnd(TKind kind, const std::string& zone, std::optional<std::uint32_t> heldSerial)
    : kind_(kind), zone_(WithoutTrailingDot(zone)), heldSerial_(kind == TKind::Incremental ? heldSerial : std::nullopt) {}

void TTransferEnd::Raise(const std::string& what) const {
    throw EIdMalformedReply("Zone transfer of " + zone_ + ". is malformed: " + what);
}

void TTransferEnd::AddMessage(const TQueryResult& results, int firstIndex, int answerCount) {
    ++messages_;
    if (messages_ == 1 && answerCount <= 0) Raise("its first message holds no records, not even the zone's SOA");
    const int end = std::min(firstIndex + std::max(answerCount, 0), results.Count());
    for (int i = std::max(firstIndex, 0); i < end; ++i) {
        if (Complete())
            Raise("a record follows the closing SOA: " + Described(results.Items(i)));
        AddRecord(results.Items(i));
        ++records_;
    }
    if (messages_ > 1 || state_ != TState::AfterFirstSOA) return;
    // The first message held the opening SOA alone.
    if (kind_ == TKind::Full) return;  // the zone follows in the next messages
    // Without the client's serial, a lone SOA can only mean that its copy is
    // current. With it, only a serial that is not newer does; a newer one
    // opens a transfer that the next messages carry.
    if (!heldSerial_ || !IsNewerSerial(serial_, *heldSerial_)) {
        current_ = true;
        state_ = TState::Complete;
    }
}

bool TTransferEnd::IsZoneSOA(const TResultRecord& record) const {
    return AsSOA(record) != nullptr && SameName(record.Name, zone_);
}

void TTransferEnd::Open(const TResultRecord& record) {
    if (!IsZoneSOA(record))
        Raise("it must begin with the zone's SOA, and begins with " + Described(record));
    serial_ = AsSOA(record)->Serial;
    state_ = TState::AfterFirstSOA;
}

void TTransferEnd::AddRecord(const TResultRecord& record) {
    const TSOARecord* soa = IsZoneSOA(record) ? AsSOA(record) : nullptr;
    switch (state_) {
        case TState::Start:
            Open(record);
            return;
        case TState::AfterFirstSOA:
            if (soa == nullptr) {
                state_ = TState::Full;
            } else if (soa->Serial == serial_) {
                state_ = TState::Complete;  // a zone of its SOA alone
            } else if (kind_ == TKind::Incremental) {
                state_ = TState::Deleting;  // the old SOA of the first difference
            } else {
                Raise("a second SOA with serial " + std::to_string(soa->Serial) + " follows the opening one with " +
                      std::to_string(serial_));
            }
            return;
        case TState::Full:
            if (soa == nullptr) return;
            if (soa->Serial != serial_)
                Raise("it closes with serial " + std::to_string(soa->Serial) + " but opened with " +
                      std::to_string(serial_));
            state_ = TState::Complete;
            return;
        case TState::Deleting:
            if (soa != nullptr) {
                addingSerial_ = soa->Serial;
                state_ = TState::Adding;
            }
            return;
        case TState::Adding:
            if (soa == nullptr) return;
            // The newest SOA closes the last difference; any other SOA opens the next.
            state_ = addingSerial_ == serial_ && soa->Serial == serial_ ? TState::Complete : TState::Deleting;
            return;
        case TState::Complete:
            return;
    }
}

}  // namespace quenvar
