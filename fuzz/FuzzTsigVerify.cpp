// libFuzzer target: TSIG checks fed any bytes as a reply, and the same bytes
// as the second message of a zone transfer.
//
// The key and the query's MAC are those of knotd's hmac-sha256 reply in the
// seed corpus (a reply that verifies), so that mutations reach the MAC and
// the time checks and not only the search for the TSIG record.
//
// What must hold: only EIdTsigError is raised; nothing is read past the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Exceptions.h"
#include "Tsig.h"

namespace {

using namespace quenvar;

const TTsigKey& Key() {
    static const TTsigKey key = TsigKeyFromText("hmac-sha256:sha256.key:nZ6foKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7w=");
    return key;
}

const TBytes& QueryMac() {
    static const TBytes mac = FromHex("95ac11f978dbf5a5cfd46f7dfa4e92dbd607f38ff20e53444cd2566becc55f24");
    return mac;
}

constexpr std::uint64_t SignedAt = 0x6B388B19;

template <typename Check>
void OnlyTsigErrors(Check check) {
    try {
        check();
    } catch (const EIdTsigError&) {
    } catch (const std::exception& other) {
        std::fprintf(stderr, "TSIG check raised another error: %s\n", other.what());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TBytes message(data, data + size);
    OnlyTsigErrors([&] { TsigVerifyReply(message, Key(), QueryMac(), SignedAt); });
    OnlyTsigErrors([&] {
        TTsigVerifier stream(Key(), QueryMac());
        try {
            stream.Add(message, SignedAt);
        } catch (const EIdTsigError&) {
        }
        stream.Add(message, SignedAt);
        stream.Finish();
    });
    return 0;
}
