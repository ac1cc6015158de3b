// libFuzzer target: the JSON of the records that TIdQuenvar::ProcessReply
// collects from arbitrary bytes, and of the whole lookup.
//
// Input layout: byte 0's low bit picks the pass as in fuzz_process_reply (set:
// the identifier checked against the reply's own, results cleared first;
// clear: unchecked). Bit 1 set: the whole lookup's document, for a reply of at
// most four records; clear, or a longer reply: the document of one record,
// bits 2-7 (0 to 63) picking which, modulo the number of records collected.
// The rest is the reply.
//
// A record's document does not depend on the records before it, so one
// document an input keeps each run short, and any of a reply's first 64
// records can be the one written. The JSON library's code is large, and each
// run of the fuzzer walks the coverage of all of it: this target is apart from
// the text forms (fuzz_present_reply) so that those run as fast as they can.
//
// The only exceptions a bad reply may raise are those fuzz_process_reply
// allows; writing the documents must raise none at all.

#include <cstddef>
#include <cstdint>

#include "IdQuenvar.h"
#include "JsonOutput.h"
#include "SharedResolver.h"

namespace {

using namespace quenvar;
using fuzz::SharedResolver;

// The whole lookup's document holds every record; a longer reply gets one
// record's document instead, so that no run writes out many records.
constexpr int MostRecordsInLookup = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool checkId = (data[0] & 1) != 0;
    const bool wholeLookup = (data[0] & 2) != 0;
    const int recordChoice = data[0] >> 2;
    SharedResolver& shared = SharedResolver::Get();
    TIdQuenvar& resolver = shared.Resolver;
    shared.Process(data + 1, size - 1, checkId);

    const int count = resolver.Results.Count();
    std::size_t total = 0;
    if (wholeLookup && count <= MostRecordsInLookup) {
        total = LookupJsonText(resolver).size();
    } else if (count > 0) {
        total = RecordJsonText(resolver.Results.Items(recordChoice % count), TSection::Answer).size();
    }
    volatile std::size_t sink = total;
    (void)sink;
    shared.Reset();
    return 0;
}
