#pragma once
// A DNS over QUIC connection to one server (RFC 9250): a UDP socket connected
// to it, and the crypto module's QUIC session over that socket (loaded by the
// first Connect). Each message goes on a stream of its own; many streams may
// be under way at once. The waiting is done here, so that Ctrl-C and the
// deadlines act as they do for UDP.

#include <cstdint>
#include <memory>
#include <string>

#include "Bytes.h"
#include "Deadline.h"
#include "HostLookup.h"
#include "QuicErrors.h"
#include "TlsSettings.h"

namespace quenvar {

class TIdQuicClient {
public:
    std::string Host;
    int Port = 853;
    TIdIPVersion IPVersion = Id_IPv4;
    // How the server is checked, as over TLS; the name to check is given.
    TTlsSettings Tls;

    TIdQuicClient();
    ~TIdQuicClient();
    TIdQuicClient(const TIdQuicClient&) = delete;
    TIdQuicClient& operator=(const TIdQuicClient&) = delete;

    // Keeps the connection that is open and usable, or opens a new one: the
    // handshake and the checks by the deadline (EIdConnectTimeout,
    // EIdCertificateError, EIdQuicError).
    void Connect(const Deadline& deadline);
    // Closes the connection with DOQ_NO_ERROR, when one is open.
    void Close();

    // A new stream carrying bytes (a message behind its two-byte length),
    // ended after them: the stream's ID. The bytes go out with the next read,
    // in the same packets as those of the streams sent before it.
    std::int64_t Send(const TBytes& bytes, const Deadline& deadline);
    // All that the server sends on the stream, up to its end (FIN), and at
    // most maxBytes: a server that sends more raises EIdMalformedReply.
    TBytes ReadToEnd(std::int64_t stream, std::size_t maxBytes, const Deadline& deadline);
    // The next count bytes of the stream; a stream that ends first raises
    // EIdConnClosedGracefully.
    TBytes ReadBytes(std::int64_t stream, std::size_t count, const Deadline& deadline);

    // Gives up on a stream whose reply is no longer awaited (DOQ_REQUEST_CANCELLED).
    void Cancel(std::int64_t stream) noexcept;

    // How many handshakes this client has made.
    int ConnectionsOpened() const;
    // "192.0.2.1 port 853".
    std::string ServerText() const;

private:
    struct TConnection;
    std::unique_ptr<TConnection> connection_;
};

}  // namespace quenvar
