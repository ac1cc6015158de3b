/*
 * Carries messages over QUIC streams: a non-blocking UDP socket moves the datagrams, and the
 * crypto module's session runs the protocol, calling back into the socket object to send, receive
 * and wait. Connect has to succeed first; Send then gives the stream ID that the reads and Cancel
 * take. Bytes read past what a caller asked for are held per stream until its next read, and
 * closing drops them.
 */
#include "QuicClient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

#include "CryptoModule.h"
#include "Exceptions.h"
#include "Socket.h"

namespace quenvar {

// The socket under the module's session, and that session.
struct TIdQuicClient::TConnection final : crypto::IQuicSocket {
    SocketHandle Socket;
    crypto::TTlsPeer Peer;
    std::unique_ptr<crypto::IQuicSession> Session;  // made on the first Connect

    int Descriptor() const override { return Socket.Get(); }

    void Send(const std::uint8_t* datagram, std::size_t size) override {
        for (;;) {
            if (::send(Socket.Get(), datagram, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
            if (errno == EINTR) continue;
            // A full socket buffer loses the datagram as the network might.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return;
            RaiseSocketError(errno);
        }
    }

    // An empty result means that no datagram is waiting, which keeps that case apart from a
    // datagram of zero bytes, returned as 0.
    std::optional<std::size_t> Receive(std::uint8_t* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::recv(Socket.Get(), buffer, size, MSG_DONTWAIT);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
            // Port unreachable and the like, which the kernel reports on a
            // connected socket: nothing listens there.
            RaiseSocketError(errno);
        }
    }

    // The time limit is fixed once, on entry, so a wait resumed after a signal does not start
    // over. Ctrl-C raises EInterrupted from here.
    bool WaitReadable(int timeoutMs) override { return WaitReady(Socket.Get(), POLLIN, Deadline(timeoutMs)); }

    // The session is made once and kept across Close, so that a reconnect uses the same one and
    // its handshake count can still be asked for.
    crypto::IQuicSession& TheSession() {
        if (Session == nullptr) Session = crypto::Module("DNS over QUIC").CreateQuicSession();
        return *Session;
    }

    // Bytes read from a stream beyond what a caller asked for, kept for its next read.
    std::map<std::int64_t, TBytes> Ahead;
};

TIdQuicClient::TIdQuicClient() : connection_(std::make_unique<TConnection>()) {}

TIdQuicClient::~TIdQuicClient() { Close(); }

void TIdQuicClient::Connect(const Deadline& deadline) {
    TConnection& c = *connection_;
    // Loaded before anything is sent: without the module there is nothing to send.
    crypto::IQuicSession& session = c.TheSession();
    // An open socket is not enough: the session must also call the connection usable. Otherwise
    // Close clears the old state first, the kept bytes included, since stream IDs belong to one
    // connection.
    if (c.Socket.IsOpen() && session.Usable(c)) return;
    Close();
    const TSocketAddress address = LookupHost(Host, Port, IPVersion, SOCK_DGRAM);
    SocketHandle handle(::socket(address.Family(), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!handle.IsOpen()) RaiseSocketError(errno);
    // On a UDP socket this sends nothing. It fixes the peer, so that send needs no address and the
    // kernel passes on only that peer's datagrams.
    if (::connect(handle.Get(), address.Raw(), address.Length) != 0) RaiseSocketError(errno);
    // Socket and peer must be in place before Open, which does its sending and waiting through c.
    c.Socket = std::move(handle);
    c.Peer = crypto::PeerOf(address);
    try {
        session.Open(c, Tls, c.Peer, deadline);
    } catch (...) {
        // Leaves IsOpen() false after a failed handshake, so that Send and the reads refuse and
        // the next Connect starts afresh.
        c.Socket.Close();
        throw;
    }
}

void TIdQuicClient::Close() {
    TConnection& c = *connection_;
    // The session closes first, while there is still a socket to send through. A second Close
    // skips this step.
    if (c.Session != nullptr && c.Socket.IsOpen()) c.Session->Close(c);
    c.Socket.Close();
    c.Ahead.clear();
}

std::int64_t TIdQuicClient::Send(const TBytes& bytes, const Deadline& deadline) {
    TConnection& c = *connection_;
    if (c.Session == nullptr || !c.Socket.IsOpen()) throw EIdQuicError("QUIC: not connected");
    return c.Session->Send(c, bytes, deadline);
}

TBytes TIdQuicClient::ReadToEnd(std::int64_t stream, std::size_t maxBytes, const Deadline& deadline) {
    TConnection& c = *connection_;
    if (c.Session == nullptr || !c.Socket.IsOpen()) throw EIdQuicError("QUIC: not connected");
    // Starts with what ReadBytes left over on this stream. The lookup makes an empty entry where
    // there was none, and the erase removes it again.
    TBytes all = std::move(c.Ahead[stream]);
    c.Ahead.erase(stream);
    std::array<std::uint8_t, 16384> piece{};
    for (;;) {
        const std::size_t got = c.Session->Read(c, stream, piece.data(), piece.size(), deadline);
        if (got == 0) return all;
        // Checked before the piece is added: with maxBytes 1000 and 900 bytes held, a piece of 100
        // still passes and one of 101 raises.
        if (all.size() + got > maxBytes)
            throw EIdMalformedReply("QUIC: " + c.Peer.Text + " sent more than " + std::to_string(maxBytes) +
                                    " bytes on the stream of one query");
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

TBytes TIdQuicClient::ReadBytes(std::int64_t stream, std::size_t count, const Deadline& deadline) {
    TConnection& c = *connection_;
    if (c.Session == nullptr || !c.Socket.IsOpen()) throw EIdQuicError("QUIC: not connected");
    // A reference into the map, not a copy: bytes that came before a read raises stay kept for the
    // next call. When count is 2 and the first piece has 50 bytes, 2 are returned and 48 stay.
    TBytes& ahead = c.Ahead[stream];
    std::array<std::uint8_t, 16384> piece{};
    while (ahead.size() < count) {
        const std::size_t got = c.Session->Read(c, stream, piece.data(), piece.size(), deadline);
        if (got == 0) throw EIdConnClosedGracefully();
        ahead.insert(ahead.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
    TBytes bytes(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(count));
    ahead.erase(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void TIdQuicClient::Cancel(std::int64_t stream) noexcept {
    TConnection& c = *connection_;
    // Kept bytes are dropped even when the connection is already gone.
    c.Ahead.erase(stream);
    if (c.Session == nullptr || !c.Socket.IsOpen()) return;
    try {
        c.Session->Cancel(c, stream);
    } catch (const Exception&) {
        // Nothing more is awaited on the stream either way.
    }
}

int TIdQuicClient::ConnectionsOpened() const {
    return connection_->Session != nullptr ? connection_->Session->Handshakes() : 0;
}

std::string TIdQuicClient::ServerText() const { return Host + " port " + std::to_string(Port); }

}  // namespace quenvar
