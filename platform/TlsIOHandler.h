#pragma once
// TLS over the TCP client's socket: the I/O handler of DNS over TLS and the
// connection under DNS over HTTPS. Open connects, shakes hands and checks the
// server as the settings say, all within the connect time; the reads and
// writes keep the TCP handler's time limits. The TLS itself is the crypto
// module's (CryptoModule.h), loaded by the first Open.

#include <memory>
#include <string>
#include <vector>

#include "TcpClient.h"
#include "TlsSettings.h"

namespace quenvar {

class TIdTLSIOHandler : public TIdIOHandler {
public:
    TTlsSettings Settings;
    // The application protocols offered in the handshake (ALPN): "dot", "h2".
    std::vector<std::string> Protocols;

    TIdTLSIOHandler();
    ~TIdTLSIOHandler() override;

    // Raises EIdConnectTimeout when the connect or the handshake does not end
    // in time, EIdCertificateError for a server that fails the checks, and
    // EIdTLSError for any other failed handshake.
    void Open(const TSocketAddress& address) override;
    // Says goodbye (close_notify) when it can do so at once, and closes.
    void Close() override;

    void Write(const TBytes& bytes) override;
    // A record for each message, never one record holding several.
    void WriteEach(const std::vector<TBytes>& messages) override;
    // A server that ends the connection before count bytes came raises
    // EIdConnClosedGracefully, whether it said goodbye or not.
    TBytes ReadBytes(std::size_t count) override;
    // What has come, one byte at least and at most maxBytes: for protocols
    // that take bytes as they arrive (HTTP/2).
    TBytes ReadSome(std::size_t maxBytes);

    // The application protocol that the server chose; empty when none.
    std::string NegotiatedProtocol() const;
    // Whether the last handshake resumed a session from an earlier connection
    // to the same server under the same settings (a session ticket), which
    // saves the certificate exchange and a round trip.
    bool SessionResumed() const;

private:
    // The socket for the crypto module's TLS session, and that session.
    struct TSession;

    // Reads into buffer at most size bytes: how many came (0 never). A
    // deadline that has passed raises EIdReadTimeout even when bytes wait.
    std::size_t ReadInto(std::uint8_t* buffer, std::size_t size, const Deadline& deadline);

    std::unique_ptr<TSession> session_;
};

}  // namespace quenvar
