// libFuzzer target: TIdQuenvar::ProcessReply on arbitrary bytes.
//
// Each input runs twice: once with the resolver's Header.ID set to the
// input's first two bytes, so the identifier check passes and the whole
// reply is read, and once unchecked on top of the previous results. The only
// exceptions a bad reply may raise are the resolver's (EIdException and its
// kin), EAssertionFailed for a name outside the reply, and EListError; any
// other exception escapes and is reported as a finding.

#include <cstddef>
#include <cstdint>

#include "IdQuenvar.h"

namespace {

using namespace quenvar;

// Reads every field of every collected record so the sanitizers see them.
std::size_t TouchResults(const TQueryResult& results) {
    std::size_t total = results.QuestionName.size();
    for (const auto& record : results) {
        total += record->Name.size() + record->RData.size() + record->TypeCode;
        if (const auto* address = dynamic_cast<const TRDATARecord*>(record.get())) total += address->IPAddress.size();
    }
    return total;
}

template <typename Step>
void ExpectingOnlyReplyErrors(Step step) {
    try {
        step();
    } catch (const EIdException&) {
    } catch (const EAssertionFailed&) {
    } catch (const EListError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TBytes reply(data, data + size);
    TIdQuenvar resolver;
    if (size >= 2) resolver.Header.ID = static_cast<std::uint16_t>(data[0] << 8 | data[1]);

    ExpectingOnlyReplyErrors([&] { resolver.ProcessReply(reply, true, true); });
    ExpectingOnlyReplyErrors([&] { resolver.ProcessReply(reply, false, false); });

    volatile std::size_t sink = TouchResults(resolver.Results);
    (void)sink;
    return 0;
}
