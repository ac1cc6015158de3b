#pragma once
// What a reader of a reply found wrong, beside the resolver's own text for it
// ("Invalid Packet Size 3"), which stays as it always was: callers match that
// text. The fault travels with the exception and gathers where it was found
// as it passes up (the field); the reading of the whole reply then adds the
// entry, its owner and type, and raises the same class again with one text
// that says it all:
//
//   Invalid Packet Size 3. (answer record 2, owner mx.example., type MX,
//   in field ExchangeServer: a compression pointer points forward)

#include <cstdint>
#include <string>

#include "Bytes.h"
#include "Exceptions.h"

namespace quenvar {

class TDNSHeader;

// The part of a raised read failure that says what was wrong and where.
class TWireFault {
public:
    explicit TWireFault(std::string fault) : fault_(std::move(fault)) {}

    const std::string& Fault() const { return fault_; }
    // Where it was found, the outermost place first; empty until a reader
    // above the failing one adds its place.
    const std::string& Place() const { return place_; }
    // Adds a place around those known: "in field OS", then "owner h.example., type HINFO".
    void Within(const std::string& place) { place_ = place_.empty() ? place : place + ", " + place_; }

private:
    std::string fault_;
    std::string place_;
};

// A field, label or pointer that the reply's bytes do not allow.
class EIdMalformedWire : public EIdMalformedReply, public TWireFault {
public:
    EIdMalformedWire(const std::string& message, std::string fault)
        : EIdMalformedReply(message), TWireFault(std::move(fault)) {}
};

// A name read at or past the end of the reply, which the resolver has always
// raised as a broken assumption (EAssertionFailed, its text naming the line).
class EIdNameOutsideReply : public EAssertionFailed, public TWireFault {
public:
    EIdNameOutsideReply(const std::string& message, std::string fault)
        : EAssertionFailed(message), TWireFault(std::move(fault)) {}
};

// The faults that the readers of names name.
namespace wire_faults {
inline constexpr const char* PointerCut = "a compression pointer is cut short";
inline constexpr const char* PointerPastReply = "a compression pointer points past the end of the reply";
inline constexpr const char* NameTooLong = "the name is longer than 255 bytes";
inline constexpr const char* NamePastReply = "the name runs past the end of the reply";
inline constexpr const char* NamePastData = "the name runs past the end of the data";
inline constexpr const char* LabelPastReply = "a label runs past the end of the reply";
inline constexpr const char* LabelPastData = "a label runs past the end of the data";
inline constexpr const char* PointerInPlainName = "a compression pointer in a name that is written out in full";
}  // namespace wire_faults

// Why a pointer at at whose target is not before lowestTarget (the last
// pointer's target, or the end of the reply before the first) is refused:
// it points forward, to itself, or back into the part already read.
std::string PointerFault(std::int64_t at, std::int64_t target);

// "the length byte 0x41 marks an extended or reserved label type, no label length"
std::string LabelTypeFault(std::uint8_t lengthByte);

// The text of a failure in one entry of a reply: the resolver's text as a
// user is shown it, then the place and the fault in parentheses.
std::string MalformedEntryText(const std::string& message, const std::string& place, const std::string& fault);

// A name of a reply as the texts of faults write it: dotted with its final
// dot, every byte that is not printable ASCII as \DDD.
std::string FaultName(const std::string& dotted);

// Called while a failure of reading reply's entries is being handled, failedAt
// the position it left: the start of the entry that failed, or a point
// inside it. Raises the failure again as the same class, its text naming the
// entry and the fault. Which entry it was, and which part of it (its name,
// its fixed fields, a record's data), is found by walking the entries again,
// so that the reading of whole replies pays nothing for it. An entry that
// would begin at or past the end of the reply is missing: the reply ends
// before the header's counts are met. Failures of other classes pass on
// unchanged.
[[noreturn]] void RaiseInEntry(const TBytes& reply, const TDNSHeader& header, std::int64_t failedAt);

}  // namespace quenvar
