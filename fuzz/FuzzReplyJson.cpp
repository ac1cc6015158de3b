// libFuzzer target: the JSON of the records that TIdQuenvar::ProcessReply
// collects from arbitrary bytes, and of the whole lookup.
//
// Input layout: byte 0's low bit picks the pass as in fuzz_process_reply (set:
// the identifier checked against the reply's own, results cleared first;
// clear: unchecked). Bit 1 set: the whole lookup's document, for a reply of at
// most four records; clear, or a longer reply: each of the first four
// records' documents. The rest is the reply.
//
// The JSON library's code is large, and each run of the fuzzer walks the
// coverage of all of it: this target is apart from the text forms
// (fuzz_present_reply) so that those run as fast as they can.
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

// A record's document does not depend on the records before it.
constexpr int MostRecordsWritten = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool checkId = (data[0] & 1) != 0;
    const bool wholeLookup = (data[0] & 2) != 0;
    SharedResolver& shared = SharedResolver::Get();
    TIdQuenvar& resolver = shared.Resolver;
    shared.Process(TBytes(data + 1, data + size), checkId);

    std::size_t total = 0;
    if (wholeLookup && resolver.Results.Count() <= MostRecordsWritten) {
        total = LookupJsonText(resolver).size();
    } else {
        for (int index = 0; index < resolver.Results.Count() && index < MostRecordsWritten; ++index)
            total += RecordJsonText(resolver.Results.Items(index), TSection::Answer).size();
    }
    volatile std::size_t sink = total;
    (void)sink;
    shared.Reset();
    return 0;
}
