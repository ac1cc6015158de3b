/*
 * Names the transports, gives their usual ports, and holds at most one TLS handler and one HTTP/2
 * client for lookups to share. Tls and Https work alike: each closes the held connection when
 * server or settings differ, creates the object on first use, then writes the wanted settings into
 * it. Neither connects by itself.
 */
#include "Transport.h"

#include "Http2Client.h"
#include "TlsIOHandler.h"

namespace quenvar {

std::string TransportName(TTransport transport) {
    switch (transport) {
        case TTransport::UDP: return "UDP";
        case TTransport::TCP: return "TCP";
        case TTransport::TLS: return "TLS";
        case TTransport::HTTPS: return "HTTPS";
    }
    return "UDP";
}

int DefaultPort(TTransport transport) {
    switch (transport) {
        case TTransport::TLS: return 853;
        case TTransport::HTTPS: return 443;
        case TTransport::UDP:
        case TTransport::TCP: break;
    }
    return 53;
}

// Defined here because destroying the unique_ptr members needs the complete classes, which the
// header only declares.
TEncryptedConnections::TEncryptedConnections() = default;
TEncryptedConnections::~TEncryptedConnections() = default;

TIdTLSIOHandler& TEncryptedConnections::Tls(const std::string& host, int port, TIdIPVersion ipVersion,
                                            const TTlsSettings& settings) {
    const std::string server = host + "#" + std::to_string(port) + "#" + std::to_string(ipVersion);
    // Close keeps the object, so a reference handed out earlier stays valid but now belongs to the
    // new server.
    if (tls_ && (tlsServer_ != server || tls_->Settings != settings)) tls_->Close();
    if (!tls_) tls_ = std::make_unique<TIdTLSIOHandler>();
    tlsServer_ = server;
    tls_->Settings = settings;
    // The application protocol of DNS over TLS; RFC 9103 asks for it before a zone transfer.
    tls_->Protocols = {"dot"};
    return *tls_;
}

TIdHTTP2Client& TEncryptedConnections::Https(const std::string& host, int port, TIdIPVersion ipVersion,
                                             const TTlsSettings& settings) {
    if (https_ && (https_->Host != host || https_->Port != port || https_->IPVersion != ipVersion ||
                   https_->Tls != settings))
        https_->Close();
    if (!https_) https_ = std::make_unique<TIdHTTP2Client>();
    https_->Host = host;
    https_->Port = port;
    https_->IPVersion = ipVersion;
    https_->Tls = settings;
    return *https_;
}

}  // namespace quenvar
