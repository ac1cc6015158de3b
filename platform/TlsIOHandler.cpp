#include "TlsIOHandler.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "CryptoModule.h"
#include "Exceptions.h"

namespace quenvar {

// The waiting that the module's session asks for is done here, with the
// socket layer's own wait, so that time limits and Ctrl-C act as on TCP.
struct TIdTLSIOHandler::TSession final : crypto::ITlsSocket {
    const SocketHandle* Socket = nullptr;
    crypto::TTlsPeer Peer;
    std::unique_ptr<crypto::ITlsSession> Tls;  // made on the first Open

    int Descriptor() const override { return Socket->Get(); }

    void Wait(bool forWrite, bool handshaking, const Deadline& deadline) override {
        // GnuTLS reads the socket itself, so the prompt ACK that the TCP
        // reader asks for after each read is asked for here, before a wait.
        if (!forWrite) AckPromptly(Socket->Get());
        if (WaitReady(Socket->Get(), forWrite ? POLLOUT : POLLIN, deadline)) return;
        if (handshaking) throw EIdConnectTimeout("TLS handshake with " + Peer.Text + " not complete in time");
        if (forWrite) RaiseSocketError(ETIMEDOUT);
        throw EIdReadTimeout();
    }

    crypto::ITlsSession& Session(const std::vector<std::string>& protocols) {
        if (Tls == nullptr) {
            const bool https = std::find(protocols.begin(), protocols.end(), "h2") != protocols.end();
            Tls = crypto::Module(https ? "DNS over HTTPS" : "DNS over TLS").CreateTlsSession();
        }
        return *Tls;
    }

    bool Active() const { return Tls != nullptr && Tls->Active(); }
};

TIdTLSIOHandler::TIdTLSIOHandler() : session_(std::make_unique<TSession>()) { session_->Socket = &socket_; }

TIdTLSIOHandler::~TIdTLSIOHandler() { Close(); }

void TIdTLSIOHandler::Open(const TSocketAddress& address) {
    Close();
    TSession& s = *session_;
    // Loaded before connecting: without the module there is nothing to connect for.
    crypto::ITlsSession& tls = s.Session(Protocols);
    // The connect and the handshake share the connect time.
    const Deadline deadline = StepDeadline(ConnectTimeout);
    TIdIOHandler::Open(address);
    // Every message goes out as one record: holding a small segment back
    // until the last one is acknowledged (Nagle) only waits for the peer's
    // delayed acknowledgement, as the first query after the handshake would.
    const int noDelay = 1;
    ::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    s.Peer = crypto::PeerOf(address);
    try {
        tls.Open(s, Settings, Protocols, s.Peer, deadline);
    } catch (...) {
        Close();
        throw;
    }
}

void TIdTLSIOHandler::Close() {
    if (session_->Tls != nullptr) session_->Tls->Close(socket_.IsOpen());
    TIdIOHandler::Close();
}

void TIdTLSIOHandler::Write(const TBytes& bytes) {
    if (!session_->Active()) throw EIdTLSError("TLS: not connected");
    session_->Tls->Write(*session_, bytes, StepDeadline(ReadTimeout));
}

void TIdTLSIOHandler::WriteEach(const std::vector<TBytes>& messages) {
    if (!session_->Active()) throw EIdTLSError("TLS: not connected");
    session_->Tls->WriteEach(*session_, messages, StepDeadline(ReadTimeout));
}

std::size_t TIdTLSIOHandler::ReadInto(std::uint8_t* buffer, std::size_t size, const Deadline& deadline) {
    if (!session_->Active()) throw EIdTLSError("TLS: not connected");
    // Looked at for every record, not only when a read waits: GnuTLS may
    // hold records already received, and a server that sends without pause
    // never lets a read wait at all.
    if (deadline.RemainingMs() == 0) throw EIdReadTimeout();
    return session_->Tls->Read(*session_, buffer, size, deadline);
}

TBytes TIdTLSIOHandler::ReadBytes(std::size_t count) {
    const Deadline deadline = StepDeadline(ReadTimeout);
    TBytes bytes(count);
    // A read can end early at a record's boundary: for a count of 100, a first return of 60 leaves
    // 40 for the next call.
    std::size_t done = 0;
    while (done < count) done += ReadInto(bytes.data() + done, count - done, deadline);
    return bytes;
}

TBytes TIdTLSIOHandler::ReadSome(std::size_t maxBytes) {
    TBytes bytes(maxBytes);
    bytes.resize(ReadInto(bytes.data(), maxBytes, StepDeadline(ReadTimeout)));
    return bytes;
}

std::string TIdTLSIOHandler::NegotiatedProtocol() const {
    return session_->Active() ? session_->Tls->NegotiatedProtocol() : std::string();
}

bool TIdTLSIOHandler::SessionResumed() const { return session_->Active() && session_->Tls->Resumed(); }

}  // namespace quenvar
