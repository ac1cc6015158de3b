#pragma once
// A DNS-over-QUIC server for tests (RFC 9250), on 127.0.0.1 and a port that
// the kernel picks, in front of an upstream DNS server on 127.0.0.1 (the
// knotd fixture): each query that a client sends on a stream of its own goes
// upstream at once, over UDP beside every other query in flight (DoqUpstream.h),
// and every message that comes back goes to the client on the same stream,
// length-prefixed and with the message ID 0, before the stream's FIN, as soon
// as it comes. A zone transfer, and a query whose UDP answer came truncated,
// go upstream over TCP, and a transfer's messages all go on the query's
// stream. No answer from upstream within the query's time limit resets the
// stream with DOQ_INTERNAL_ERROR.
//
//   KnotServer knot(zone);
//   TestCertificates certificates;
//   DoqServer doq(certificates.Server(), certificates.ServerKey(), knot.Port());
//   // kdig +quic @127.0.0.1 -p doq.Port() +tls-ca=certificates.CA()
//   //      +tls-hostname=dns.quenvar.test ...
//   DoqServer resets(certificates.Server(), certificates.ServerKey(), knot.Port(),
//                    {DoqMisbehaviour::ResetStream, DoqError::RequestCancelled});
//   DoqServer noAlpn(certificates.Server(), certificates.ServerKey(), knot.Port(), {.Alpn = ""});
//
// On demand it misbehaves (DoqHabits): it resets each query's stream, closes
// the connection with an error code, negotiates no application protocol or
// insists on another, never answers, or answers with an ID other than 0. A
// query whose ID is not 0, or a stream that holds anything but one whole
// message, closes the connection with DOQ_PROTOCOL_ERROR, as the RFC asks of
// a server. DoqProbe.h is a bare client that shows all of it on the wire.
//
// One thread serves every connection, waiting on the clients' UDP socket and
// the upstream's sockets at once; at most MaxConnections stay open (the
// longest idle goes first), each with at most MaxStreams streams and so as
// many queries upstream at once, and a connection idle for IdleTimeoutMs ends.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Socket.h"

namespace quenvar::testing {

// The application error codes of DNS over QUIC (RFC 9250 section 4.3).
namespace DoqError {
constexpr std::uint64_t NoError = 0x0;
constexpr std::uint64_t InternalError = 0x1;
constexpr std::uint64_t ProtocolError = 0x2;
constexpr std::uint64_t RequestCancelled = 0x3;
constexpr std::uint64_t ExcessiveLoad = 0x4;
constexpr std::uint64_t UnspecifiedError = 0x5;
constexpr std::uint64_t Reserved = 0xd098ea5e;
}  // namespace DoqError

enum class DoqMisbehaviour {
    None,             // every query answered
    ResetStream,      // the query's stream reset (RESET_STREAM) with ErrorCode
    CloseConnection,  // the connection closed (CONNECTION_CLOSE) with the application error ErrorCode
    Stall,            // the query taken and acknowledged, never answered
    NonZeroId,        // the answer sent with a message ID other than 0
};

struct DoqHabits {
    DoqMisbehaviour Misbehaviour = DoqMisbehaviour::None;
    std::uint64_t ErrorCode = DoqError::InternalError;
    // The queries, counted from 1 over the server's life, from which on it
    // misbehaves; those before are answered.
    std::size_t FromQuery = 1;
    // The application protocol the server insists on: a client that does
    // not offer it fails the handshake. Empty: the server negotiates none, and
    // the handshake goes on without one (a DoQ client must then give up).
    std::string Alpn = "doq";
};

class DoqServer {
public:
    static constexpr std::size_t MaxConnections = 64;
    static constexpr std::size_t MaxStreams = 128;
    static constexpr int IdleTimeoutMs = 10000;

    // Throws std::runtime_error when the certificate cannot be loaded or the
    // socket cannot be bound.
    DoqServer(const std::string& certificate, const std::string& key, int upstreamPort, DoqHabits habits = {});
    ~DoqServer();
    DoqServer(const DoqServer&) = delete;
    DoqServer& operator=(const DoqServer&) = delete;

    int Port() const { return port_; }
    // Handshakes completed so far: the connections that clients opened.
    int Handshakes() const { return handshakes_; }
    // Queries received so far, whole (FIN seen), over every connection.
    int Queries() const { return queries_; }
    // Connections open now, the closing ones among them.
    int OpenConnections() const { return open_; }
    // The application protocol of the last handshake completed; empty for none.
    std::string LastAlpn() const;

private:
    struct TState;
    class TConnection;

    void Run();

    std::unique_ptr<TState> state_;
    SocketHandle wakeRead_;
    SocketHandle wakeWrite_;
    int port_ = 0;
    std::atomic<int> handshakes_{0};
    std::atomic<int> queries_{0};
    std::atomic<int> open_{0};
    mutable std::mutex mutex_;
    std::string lastAlpn_;
    std::thread thread_;
};

}  // namespace quenvar::testing
