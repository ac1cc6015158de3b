#pragma once
// The parts of a reply that a walk from the root works with, taken from the
// message as ParseMessage reads it into records that own their values in the
// walk's form (Trace.h), section by section. Pure: bytes in.

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Trace.h"

namespace quenvar {

// TYPE codes the walk reads.
namespace tracetype {
inline constexpr std::uint16_t A = 1;
inline constexpr std::uint16_t NS = 2;
inline constexpr std::uint16_t CNAME = 5;
inline constexpr std::uint16_t SOA = 6;
inline constexpr std::uint16_t AAAA = 28;
inline constexpr std::uint16_t DNAME = 39;
inline constexpr std::uint16_t OPT = 41;
inline constexpr std::uint16_t TSIG = 250;
inline constexpr std::uint16_t ANY = 255;
}  // namespace tracetype

// RCODEs the walk tells apart.
namespace tracercode {
inline constexpr std::uint16_t NoError = 0;
inline constexpr std::uint16_t FormErr = 1;
inline constexpr std::uint16_t ServFail = 2;
inline constexpr std::uint16_t NxDomain = 3;
inline constexpr std::uint16_t NotImp = 4;
inline constexpr std::uint16_t Refused = 5;
inline constexpr std::uint16_t NotAuth = 9;
}  // namespace tracercode

struct TTraceMessage {
    std::uint16_t RCode = 0;      // with the OPT record's upper bits when there is one
    bool Authoritative = false;   // AA
    bool Truncated = false;       // TC
    std::vector<TTraceQuestion> Question;
    std::vector<TTraceRecord> Answer;
    std::vector<TTraceRecord> Authority;
    std::vector<TTraceRecord> Additional;  // without the OPT and TSIG records
};

class TMessage;

// The message in the walk's form. Raises EIdMalformedReply for one that holds
// fewer entries than its header counts (a header alone is read without them)
// and for a record of a type the walk reads (NS, CNAME, DNAME, SOA, A, AAAA)
// whose data do not hold what the type needs.
TTraceMessage TraceMessageOf(const TMessage& message);

// The reply read whole by ParseMessage, in the walk's form. Raises
// EIdMalformedReply as ParseMessage does and as TraceMessageOf does.
TTraceMessage ReadTraceMessage(const TBytes& reply);

// A name as the resolver reads it ("WWW.Clean.test", "" for the root) in the
// walk's form: lower case, fully qualified ("www.clean.test.", ".").
std::string TraceName(const std::string& dotted);

// The labels of a name in the walk's form, the top-level label last; none for ".".
std::vector<std::string> TraceLabels(const std::string& name);

// Whether name is zone or below it (both in the walk's form).
bool IsAtOrBelow(const std::string& name, const std::string& zone);

// The text of a TYPE code for messages: "A", "NS", ... or "TYPE65".
std::string TraceTypeText(std::uint16_t type);

}  // namespace quenvar
