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
    if (s.Http == nullptr) s.Http = crypto::Module("DNS over HTTPS").CreateHttp2Session();
    s.Peer = Host + " port " + std::to_string(Port);
    s.Io.Settings = Tls;
    s.Io.Protocols = {"h2"};
    s.Io.Open(LookupHost(Host, Port, IPVersion, SOCK_STREAM));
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
    TSession& s = *session_;
    s.Io.ConnectTimeout = -1;
    s.Io.ReadTimeout = -1;
    s.Io.SetDeadline(deadline);
    const bool reused = Connected() && !s.Http->GoneAway();
    try {
        if (!reused) {
            Close();
            Connect();
        }
        try {
            return Exchange(request);
        } catch (const EIdConnClosedGracefully&) {
            // A server may close a connection it finds idle: one that was
            // kept open gets the request once more on a new one.
            if (!reused) throw;
        }
        Close();
        Connect();
        return Exchange(request);
    } catch (const EIdConnClosedGracefully&) {
        Close();
        throw EIdHTTPError("HTTPS: " + s.Peer + " closed the connection before the response was complete");
    } catch (...) {
        Close();
        throw;
    }
}

THttpResponse TIdHTTP2Client::Exchange(const THttpRequest& request) {
    TSession& s = *session_;
    THttpResponse response = s.Http->Exchange(s, request, MaxBodySize, s.Peer);
    if (s.Http->GoneAway()) Close();
    return response;
}

}  // namespace quenvar
