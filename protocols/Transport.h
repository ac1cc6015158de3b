#pragma once
// The ways a query travels to the server, and the open connections of the
// encrypted ones, which several lookups may share.

#include <memory>
#include <string>

#include "HostLookup.h"
#include "TlsSettings.h"

namespace quenvar {

class TIdTLSIOHandler;
class TIdHTTP2Client;

enum class TTransport {
    UDP,    // one datagram each way; TCP again for a truncated answer
    TCP,    // length-framed messages (RFC 1035, 4.2.2)
    TLS,    // framed as over TCP, inside TLS (RFC 7858)
    HTTPS,  // HTTP/2 over TLS (RFC 8484)
};

// "UDP", "TCP", "TLS" or "HTTPS": the one name that every output form shows.
std::string TransportName(TTransport transport);

// 53 for UDP and TCP, 853 for TLS (RFC 7858, 3.1), 443 for HTTPS.
int DefaultPort(TTransport transport);

// The TLS and HTTP/2 connections that lookups leave open for the next lookup
// to the same server with the same checks. Asking for another server or
// other checks closes the one held and gives a new one, not yet connected.
class TEncryptedConnections {
public:
    TEncryptedConnections();
    ~TEncryptedConnections();
    TEncryptedConnections(const TEncryptedConnections&) = delete;
    TEncryptedConnections& operator=(const TEncryptedConnections&) = delete;

    TIdTLSIOHandler& Tls(const std::string& host, int port, TIdIPVersion ipVersion, const TTlsSettings& settings);
    TIdHTTP2Client& Https(const std::string& host, int port, TIdIPVersion ipVersion, const TTlsSettings& settings);

private:
    std::unique_ptr<TIdTLSIOHandler> tls_;
    std::string tlsServer_;  // what tls_ was opened for
    std::unique_ptr<TIdHTTP2Client> https_;
};

}  // namespace quenvar
