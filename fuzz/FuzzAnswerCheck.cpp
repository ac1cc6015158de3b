// libFuzzer target: WhyNotTheAnswer, the judgement that every datagram on a
// UDP lookup's socket goes through, a spoofer's included.
//
// Input layout: byte 0 is the query's length (taken modulo the rest's size
// plus one), then the query, then the reply. Both are arbitrary bytes, so the
// query may be as odd as the reply.
//
// The judgement either names a fault, finds the reply to be the answer, or
// raises EIdMalformedReply for a response with the query's ID whose question
// cannot be read; nothing else may escape. A reply of a whole header that it
// takes for the answer carries the query's ID and the QR bit, whatever else
// it holds: a stray let through would end the lookup with a foreign answer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "AnswerCheck.h"
#include "Exceptions.h"
#include "IdDNSCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvar;
    if (size == 0) return 0;
    const std::size_t queryLength = data[0] % size;
    const TBytes query(data + 1, data + 1 + queryLength);
    const TBytes reply(data + 1 + queryLength, data + size);
    try {
        if (WhyNotTheAnswer(query, reply)) return 0;
    } catch (const EIdMalformedReply&) {
        return 0;
    }
    const auto asked = TDNSHeader::FromMessage(query);
    const auto answered = TDNSHeader::FromMessage(reply);
    if (asked && answered && (answered->ID != asked->ID || !answered->HasFlag(TDNSHeader::FlagResponse))) {
        std::fprintf(stderr, "a reply with ID %u (QR %d) passed for the answer to ID %u\n", answered->ID,
                     answered->HasFlag(TDNSHeader::FlagResponse), asked->ID);
        std::abort();
    }
    return 0;
}
