// libFuzzer target: TIdQuenvar::ProcessReply on arbitrary bytes.
//
// Input layout: byte 0 picks the pass, and the rest is the reply. Low bit
// set: the identifier is checked, with the resolver expecting the reply's own
// identifier so that the check passes and the whole reply is read, and the
// results are cleared first. Low bit clear: unchecked, results not cleared
// first (the path that adds a reply's records to earlier ones).
//
// Every field of every collected record is then read; writing the records
// in the output forms is fuzz_present_reply's part, so that the decoders get
// as many inputs a second as they can.
//
// The only exceptions a bad reply may raise are the resolver's (EIdException
// and its kin), EAssertionFailed for a name outside the reply, and
// EListError; any other exception escapes and is reported as a finding.

#include <cstddef>
#include <cstdint>

#include "IdQuenvar.h"
#include "NoCoverage.h"
#include "SharedResolver.h"

namespace {

using namespace quenvar;
using fuzz::SharedResolver;

// Reads every byte of every decoded field, so that the sanitizers see what
// the decoders kept.
NO_COVERAGE_COUNTERS std::size_t TouchResults(const TQueryResult& results) {
    std::size_t total = results.QuestionName.size();
    for (const auto& record : results) {
        total += record->Name.size() + record->RData.size() + record->TypeCode;
        for (const TRecordField& field : record->Fields()) {
            for (const char c : field.Text) total += static_cast<unsigned char>(c);
            if (field.Texts != nullptr)
                for (const std::string& text : *field.Texts) total += text.size();
            for (const std::uint8_t byte : field.Bytes) total += byte;
            total += field.Number;
        }
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool checkId = (data[0] & 1) != 0;
    SharedResolver& shared = SharedResolver::Get();
    TIdQuenvar& resolver = shared.Resolver;
    shared.Process(data + 1, size - 1, checkId);

    volatile std::size_t sink = TouchResults(resolver.Results);
    (void)sink;
    shared.Reset();
    return 0;
}
