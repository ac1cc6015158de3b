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

}  // namespace

void TTransferEnd::AddMessage(const TQueryResult& results, int firstIndex) {
    ++messages_;
    for (int i = std::max(firstIndex, 0); i < results.Count() && !Complete(); ++i) AddRecord(results.Items(i));
    if (messages_ == 1) {
        recordsInFirstMessage_ = results.Count() - firstIndex;
        // Without an opening SOA the reply is taken as it is: one message.
        if (!openedBySOA_) state_ = TState::Complete;
        // An incremental reply of the new SOA alone: the client's copy is current.
        if (kind_ == TKind::Incremental && state_ == TState::AfterFirstSOA && recordsInFirstMessage_ == 1)
            state_ = TState::Complete;
    }
}

bool TTransferEnd::IsZoneSOA(const TResultRecord& record) const {
    return AsSOA(record) != nullptr && SameName(record.Name, zone_);
}

void TTransferEnd::AddRecord(const TResultRecord& record) {
    const TSOARecord* soa = IsZoneSOA(record) ? AsSOA(record) : nullptr;
    switch (state_) {
        case TState::Start:
            if (const TSOARecord* opening = AsSOA(record)) {
                openedBySOA_ = true;
                zone_ = opening->Name;
                serial_ = opening->Serial;
                state_ = TState::AfterFirstSOA;
            } else {
                state_ = TState::Full;  // completed at the end of this message
            }
            return;
        case TState::AfterFirstSOA:
            if (soa == nullptr) {
                state_ = TState::Full;
            } else if (kind_ == TKind::Incremental && soa->Serial != serial_) {
                state_ = TState::Deleting;  // the old SOA of the first difference
            } else {
                state_ = TState::Complete;  // a zone of its SOA alone
            }
            return;
        case TState::Full:
            if (soa != nullptr && openedBySOA_) state_ = TState::Complete;
            return;
        case TState::Deleting:
            if (soa != nullptr) {
                addingSerial_ = soa->Serial;
                state_ = TState::Adding;
            }
            return;
        case TState::Adding:
            if (soa == nullptr) return;
            // The new SOA closes the last difference; any other SOA opens the next.
            state_ = addingSerial_ == serial_ && soa->Serial == serial_ ? TState::Complete : TState::Deleting;
            return;
        case TState::Complete:
            return;
    }
}

}  // namespace quenvar
