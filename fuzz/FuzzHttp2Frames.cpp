// libFuzzer target: the HTTP/2 client session (platform/crypto/Http2Session.cpp,
// with nghttp2) reading what a server sends, as the server's side of a
// connection without a socket: the input is the server's bytes.
//
// Input layout: byte 0 picks the batch (bits 0-1: one to four requests, POST
// and GET in turn), how many go at once (bit 2: one, else all), the size of
// the pieces that the bytes arrive in (bits 3-4: 1, 7, 100 or 16384 bytes),
// and the longest body taken (bit 5: 64 bytes, else 65535). Every later byte
// is the server's, from its first frame on; where they end, the server closes
// the connection. What the client writes is not looked at.
//
// What must hold: only EIdException and its kin are raised; every request has
// its outcome; an answered one's body is no longer than allowed and its
// content type no longer than 256 characters; a failed one says why.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DohMessage.h"
#include "ModuleFactories.h"

namespace {

using namespace quenvar;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "HTTP/2 session: %s\n", what);
    std::abort();
}

// The server's side of the connection: the input in pieces, then its close.
class TScriptedPeer final : public crypto::IByteStream {
public:
    TScriptedPeer(const std::uint8_t* bytes, std::size_t size, std::size_t piece)
        : bytes_(bytes), size_(size), piece_(piece) {}

    void Write(const TBytes&) override {}

    TBytes ReadSome(std::size_t maxBytes) override {
        if (at_ == size_) throw EIdConnClosedGracefully();
        const std::size_t count = std::min({maxBytes, piece_, size_ - at_});
        TBytes piece(bytes_ + at_, bytes_ + at_ + count);
        at_ += count;
        return piece;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    const std::size_t requestCount = 1 + (choice & 3);
    const std::size_t inFlight = (choice & 4) != 0 ? 1 : requestCount;
    constexpr std::size_t Pieces[] = {1, 7, 100, 16384};
    const std::size_t piece = Pieces[(choice >> 3) & 3];
    const std::size_t maxBody = (choice & 0x20) != 0 ? 64 : 0xFFFF;

    const THttpsUrl url = ParseHttpsUrl("https://dns.quenvar.test/dns-query");
    const TBytes query = FromHex("0000 0100 0001 0000 0000 0000 03 777777 07 6578616D706C65 04 74657374 00 0001 0001");
    std::vector<THttpRequest> requests;
    std::vector<const THttpRequest*> batch;
    for (std::size_t i = 0; i < requestCount; ++i) requests.push_back(DohRequest(query, url, i % 2 == 1));
    for (const THttpRequest& request : requests) batch.push_back(&request);

    const std::unique_ptr<crypto::IHttp2Session> session = crypto::CreateHttp2Session();
    session->Start();
    TScriptedPeer peer(data + 1, size - 1, piece);
    std::vector<crypto::THttp2Outcome> outcomes;
    try {
        session->ExchangeAll(peer, batch, maxBody, inFlight, "dns.quenvar.test port 443", outcomes);
    } catch (const EIdException&) {
        // Every fault of the server ends here, with its words.
    }
    if (outcomes.size() != requests.size()) Fail("an outcome missing");
    for (const crypto::THttp2Outcome& outcome : outcomes) {
        using TState = crypto::THttp2Outcome::TState;
        if (outcome.State == TState::Answered) {
            if (outcome.Response.Body.size() > maxBody) Fail("a body longer than allowed");
            if (outcome.Response.ContentType.size() > 256) Fail("a content type longer than 256");
            try {
                CheckDohResponse(outcome.Response, "https://dns.quenvar.test/dns-query");
            } catch (const EIdException&) {
            }
        } else if (outcome.State == TState::Failed && outcome.Error.empty()) {
            Fail("a failed request without words");
        }
    }
    session->End();
    return 0;
}
