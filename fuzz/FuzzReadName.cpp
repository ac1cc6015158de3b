// libFuzzer target: one ReadDomainName or ReadCharacterString per input.
//
// Input layout: byte 0 picks the reader (low bit clear: domain name, set:
// character-string), bytes 1 and 2 the start position (big-endian, taken
// modulo the message size), and the rest is the message. One read per input
// keeps the fuzzer fast: reading at every position of the input made most
// reads raise, and each raise is costly under the sanitizers.
//
// A read either fails with the resolver's exceptions (EIdException, which
// EAssertionFailed and EIdMalformedReply derive from) or moves the position
// forwards; a read that succeeds without moving would make a caller loop.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "IdQuenvar.h"

namespace {

using namespace quenvar;

constexpr std::size_t ChoiceBytes = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size <= ChoiceBytes) return 0;
    const bool characterString = (data[0] & 1) != 0;
    const TBytes message(data + ChoiceBytes, data + size);
    const auto start = static_cast<std::int32_t>((data[1] << 8 | data[2]) % message.size());

    std::int32_t position = start;
    try {
        const std::string text = characterString ? TQueryResult::ReadCharacterString(message, position)
                                                 : TQueryResult::ReadDomainName(message, position);
        if (position <= start) {
            std::fprintf(stderr, "%s read at %d succeeded without moving (position %d)\n",
                         characterString ? "character-string" : "domain name", start, position);
            std::abort();
        }
        volatile std::size_t sink = text.size();
        (void)sink;
    } catch (const EIdException&) {
        // EAssertionFailed (a read outside the message) is one of them too.
    }
    return 0;
}
