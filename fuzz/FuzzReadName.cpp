// libFuzzer target: ReadDomainName and ReadCharacterString at every position
// of arbitrary bytes. A read either fails with the resolver's exceptions
// (EIdException and its kin, EAssertionFailed) or moves the position
// forwards; a read that succeeds without moving would make a caller loop.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "IdQuenvar.h"

namespace {

using namespace quenvar;

template <typename Read>
void ReadAt(const TBytes& message, std::int32_t start, Read read) {
    std::int32_t position = start;
    try {
        const std::string text = read(message, position);
        if (position <= start) std::abort();
        volatile std::size_t sink = text.size();
        (void)sink;
    } catch (const EIdException&) {
    } catch (const EAssertionFailed&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TBytes message(data, data + size);
    for (std::int32_t start = 0; start < static_cast<std::int32_t>(size); ++start) {
        ReadAt(message, start, TQueryResult::ReadDomainName);
        ReadAt(message, start, TQueryResult::ReadCharacterString);
    }
    return 0;
}
