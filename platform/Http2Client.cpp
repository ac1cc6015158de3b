/*
 * Sends HTTP requests in rounds over one TLS connection that is kept between calls. RequestEach
 * does the work for both public request methods: each round takes a connection from Reuse, has the
 * module's session exchange the whole batch, and sorts the outcomes into responses, errors and
 * requests for the next round. TSession joins the two layers, since the HTTP/2 session reads and
 * writes through it. Faults of connecting or exchanging are stored as results; Request alone
 * throws its one error again.
 */
#include "Http2Client.h"

#include "CryptoModule.h"
#include "TlsIOHandler.h"

namespace quenvar {

// The connection, and the module's HTTP/2 session over it.
struct TIdHTTP2Client::TSession final : crypto::IByteStream {
    TIdTLSIOHandler Io;
    std::unique_ptr<crypto::IHttp2Session> Http;  // made on the first Connect
    std::string Peer;                             // "host port N", for messages

    void Write(const TBytes& bytes) override { Io.Write(bytes); }
    TBytes ReadSome(std::size_t maxBytes) override { return Io.ReadSome(maxBytes); }

    bool Started() const { return Http != nullptr && Http->Started(); }
    void EndHttp() {
        if (Http != nullptr) Http->End();
    }
};

TIdHTTP2Client::TIdHTTP2Client() : session_(std::make_unique<TSession>()) {}

TIdHTTP2Client::~TIdHTTP2Client() { Close(); }

bool TIdHTTP2Client::Connected() const { return session_->Started() && session_->Io.Connected(); }

void TIdHTTP2Client::Close() {
    session_->EndHttp();
    session_->Io.Close();
}

void TIdHTTP2Client::Connect() {
    TSession& s = *session_;
    // The session object outlasts a connection: Close ends it, and the next Connect starts the
    // same one again.
    if (s.Http == nullptr) s.Http = crypto::Module("DNS over HTTPS").CreateHttp2Session();
    s.Peer = Host + " port " + std::to_string(Port);
    s.Io.Settings = Tls;
    s.Io.Protocols = {"h2"};
    s.Io.Open(LookupHost(Host, Port, IPVersion, SOCK_STREAM));
    // Tested before Start, so that no HTTP/2 is spoken to a server that did not agree to it in the
    // TLS handshake.
    if (s.Io.NegotiatedProtocol() != "h2") {
        Close();
        throw EIdHTTPError("HTTPS: " + s.Peer + " does not offer HTTP/2 (ALPN h2)");
    }
    try {
        s.Http->Start();
    } catch (...) {
        Close();
        throw;
    }
}

THttpResponse TIdHTTP2Client::Request(const THttpRequest& request, const Deadline& deadline) {
    // RequestEach returns one result per request, so front() exists here.
    THttpResult result = std::move(RequestEach({&request}, deadline).front());
    if (result.Error) std::rethrow_exception(result.Error);
    return std::move(result.Response);
}

std::vector<THttpResult> TIdHTTP2Client::RequestAll(const std::vector<THttpRequest>& requests,
                                                    const Deadline& deadline) {
    std::vector<const THttpRequest*> each;
    each.reserve(requests.size());
    for (const THttpRequest& request : requests) each.push_back(&request);
    return RequestEach(each, deadline);
}

bool TIdHTTP2Client::Reuse() {
    if (Connected() && !session_->Http->GoneAway()) return true;
    Close();
    // If this throws, reused stays false in RequestEach, and the failed connect is not mistaken
    // for a stale connection worth another try.
    Connect();
    return false;
}

std::vector<THttpResult> TIdHTTP2Client::RequestEach(const std::vector<const THttpRequest*>& requests,
                                                     const Deadline& deadline) {
    using TState = crypto::THttp2Outcome::TState;
    TSession& s = *session_;
    s.Io.ConnectTimeout = -1;
    s.Io.ReadTimeout = -1;
    s.Io.SetDeadline(deadline);
    std::vector<THttpResult> results(requests.size());
    // Maps a place in the current batch to the caller's index. If only request 1 of three is
    // refused, pending becomes {1}, and outcome 0 of the next round belongs to results[1].
    std::vector<std::size_t> pending(requests.size());
    for (std::size_t i = 0; i < pending.size(); ++i) pending[i] = i;
    std::vector<bool> refusedOnce(requests.size(), false);
    const auto failPending = [&](std::exception_ptr error) {
        for (const std::size_t index : pending) results[index].Error = error;
        pending.clear();
    };
    bool staleRetried = false;
    while (!pending.empty()) {
        // Filled by reference, so that outcomes settled before the exchange throws can still be
        // sorted below.
        std::vector<crypto::THttp2Outcome> outcomes;
        std::exception_ptr broke;  // the fault of the connection, after what it settled
        bool retryStale = false;
        bool reused = false;
        try {
            reused = Reuse();
            std::vector<const THttpRequest*> batch;
            for (const std::size_t index : pending) batch.push_back(requests[index]);
            s.Http->ExchangeAll(s, batch, MaxBodySize, MaxInFlight, s.Peer, outcomes);
            if (s.Http->GoneAway()) Close();
        } catch (const EIdConnClosedGracefully&) {
            Close();
            // A server may close a connection it finds idle: one that was
            // kept open gets the requests once more on a new one.
            retryStale = reused && !staleRetried;
            staleRetried = staleRetried || retryStale;
            broke = std::make_exception_ptr(
                EIdHTTPError("HTTPS: " + s.Peer + " closed the connection before the response was complete"));
        } catch (...) {
            Close();
            broke = std::current_exception();
        }
        // A throw can leave fewer outcomes than requests, even none when connecting failed; the
        // loop below needs one for each pending entry.
        outcomes.resize(pending.size());

        // A round that ends no request and refuses none for the first time
        // would come round again alike: what is left then fails.
        bool progress = false;
        std::vector<std::size_t> again;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            const std::size_t index = pending[k];
            crypto::THttp2Outcome& outcome = outcomes[k];
            switch (outcome.State) {
            case TState::Answered:
                results[index].Response = std::move(outcome.Response);
                progress = true;
                break;
            case TState::Failed:
                results[index].Error = std::make_exception_ptr(EIdHTTPError(outcome.Error));
                progress = true;
                break;
            case TState::Refused:
                // A first refusal counts as progress because it can happen only once per request,
                // which keeps the number of such rounds finite.
                if (refusedOnce[index]) {
                    results[index].Error = std::make_exception_ptr(EIdHTTPError(
                        "HTTPS: " + s.Peer + " refused the request twice (HTTP/2 REFUSED_STREAM)"));
                } else {
                    refusedOnce[index] = true;
                    again.push_back(index);
                }
                progress = true;
                break;
            case TState::Unprocessed:
            case TState::Unsent:
                again.push_back(index);
                break;
            }
        }
        pending = std::move(again);
        // Requests settled in this round have already left pending, so a fault reaches only those
        // carried over, including any refused for the first time. With retryStale set neither
        // branch runs, and the loop sends the carried ones on a new connection.
        if (broke && !retryStale) {
            // What the connection left unsettled may have been worked on: it
            // is not sent again, so that nothing is answered twice.
            failPending(broke);
        } else if (!broke && !progress) {
            failPending(std::make_exception_ptr(
                EIdHTTPError("HTTPS: " + s.Peer + " ended the connection (GOAWAY) without working on the request")));
        }
    }
    return results;
}

}  // namespace quenvar
