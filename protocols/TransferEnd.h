#pragma once
// When a zone transfer is complete. A full transfer (AXFR) is the zone's SOA,
// every other record, and the same SOA again (RFC 5936); an incremental one
// (IXFR, RFC 1995) is the new SOA and then either the same as a full one, or
// differences (old SOA, deleted records, new SOA, added records, ...) closed
// by the new SOA, or the new SOA alone when the client's copy is current.
// Pure: it is fed the records of each message as they were collected.

#include <cstdint>
#include <string>

#include "IdQuenvar.h"

namespace quenvar {

class TTransferEnd {
public:
    enum class TKind { Full, Incremental };

    explicit TTransferEnd(TKind kind) : kind_(kind) {}

    // Takes the records of the next message: those of results from firstIndex on.
    void AddMessage(const TQueryResult& results, int firstIndex);

    // Whether the records so far make the whole transfer.
    bool Complete() const { return state_ == TState::Complete; }

    // Whether the first message began with an SOA; a transfer that did not is
    // one message long (it is no transfer stream that could be followed).
    bool OpenedBySOA() const { return openedBySOA_; }

    int Messages() const { return messages_; }

private:
    enum class TState {
        Start,          // nothing read yet
        AfterFirstSOA,  // the opening SOA read; the next record tells the form
        Full,           // every record of the zone, until the SOA again
        Deleting,       // an incremental difference: records removed
        Adding,         // an incremental difference: records added
        Complete,
    };

    void AddRecord(const TResultRecord& record);
    bool IsZoneSOA(const TResultRecord& record) const;

    TKind kind_;
    TState state_ = TState::Start;
    bool openedBySOA_ = false;
    int messages_ = 0;
    int recordsInFirstMessage_ = 0;
    std::string zone_;               // the owner of the opening SOA
    std::uint32_t serial_ = 0;       // its serial: the serial the transfer leads to
    std::uint32_t addingSerial_ = 0; // the serial of the difference being added
};

}  // namespace quenvar
