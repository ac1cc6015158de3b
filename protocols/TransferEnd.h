#pragma once
// The rules of a zone transfer's record stream, and when it is complete.
//
// A full transfer (AXFR, RFC 5936) is the zone's SOA, every other record, and
// the same SOA again. An incremental one (IXFR, RFC 1995) opens with the
// zone's newest SOA and then holds either the same as a full transfer, or
// differences (old SOA, deleted records, new SOA, added records, ...) closed
// by the newest SOA again, or that SOA alone when the client's copy is
// current. Only the answer records of each message take part; however the
// server splits the stream into messages does not matter.
// Pure: it is fed the answer records of each message as they were collected.

#include <cstdint>
#include <optional>
#include <string>

#include "IdQuenvar.h"

namespace quenvar {

// Whether serial a is newer than serial b in sequence space arithmetic
// (RFC 1982): equal serials, and the undefined case of a distance of exactly
// 2^31, are not newer.
bool IsNewerSerial(std::uint32_t a, std::uint32_t b);

class TTransferEnd {
public:
    enum class TKind { Full, Incremental };

    // zone: the name that was asked (a trailing dot is ignored, letter case
    // too); heldSerial: for an incremental transfer, the serial of the copy
    // that the client holds, when it said so in its query.
    TTransferEnd(TKind kind, const std::string& zone, std::optional<std::uint32_t> heldSerial = std::nullopt);

    // Takes the answer records of the next message: answerCount records of
    // results from firstIndex on. Raises EIdMalformedReply when they break
    // the rules: a first message without records or not opened by the zone's
    // SOA, an SOA of the zone with a serial that cannot be there, or records
    // behind the closing SOA.
    void AddMessage(const TQueryResult& results, int firstIndex, int answerCount);

    // Whether the records so far make the whole transfer.
    bool Complete() const { return state_ == TState::Complete; }

    // Whether an incremental transfer found the client's copy current: the
    // opening SOA alone, with a serial not newer than the one held.
    bool Current() const { return current_; }

    int Messages() const { return messages_; }
    std::uint64_t Records() const { return records_; }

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
    void Open(const TResultRecord& record);
    bool IsZoneSOA(const TResultRecord& record) const;
    [[noreturn]] void Raise(const std::string& what) const;

    TKind kind_;
    std::string zone_;  // the zone asked, as its SOA's owner is written
    std::optional<std::uint32_t> heldSerial_;
    TState state_ = TState::Start;
    bool current_ = false;
    int messages_ = 0;
    std::uint64_t records_ = 0;
    std::uint32_t serial_ = 0;        // the opening SOA's: the serial the transfer leads to
    std::uint32_t addingSerial_ = 0;  // the serial of the difference being added
};

}  // namespace quenvar
