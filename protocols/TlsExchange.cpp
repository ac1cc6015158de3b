// DNS over TLS (RFC 7858): framed as over TCP, inside TLS, on a connection
// that stays open in the run's pool for the next lookup.

#include "FramedConnection.h"
#include "MessageExchange.h"
#include "PooledConnection.h"
#include "TlsIOHandler.h"

namespace quenvar {

namespace {

class TTlsExchange : public TMessageExchange {
public:
    explicit TTlsExchange(const TExchangeSettings& settings) : settings_(settings) {}

    void Exchange(const TBytes& query, const Deadline& deadline, TExchangeReply& reply) override {
        reply.CarriedBy = TTransport::TLS;
        const auto connection = LeaseFramedConnection(settings_, TTransport::TLS);
        reply.Message = connection->Exchange(query, deadline);
    }

private:
    TExchangeSettings settings_;
};

}  // namespace

std::unique_ptr<TFramedConnection> MakeTlsConnection(const TExchangeSettings& settings) {
    auto tls = std::make_unique<TIdTLSIOHandler>();
    tls->Settings = TlsChecking(settings.Tls, settings.Host);
    // The application protocol of DNS over TLS; RFC 9103 asks for it before a zone transfer.
    tls->Protocols = {"dot"};
    return std::make_unique<TFramedConnection>(std::move(tls), TStreamServer{settings.Host, settings.Port,
                                                                             settings.IPVersion},
                                               "TLS");
}

void RequireDotForTransfer(TFramedConnection& connection) {
    const auto* tls = dynamic_cast<const TIdTLSIOHandler*>(&connection.IO());
    const std::string chosen = tls != nullptr ? tls->NegotiatedProtocol() : std::string();
    if (chosen == "dot") return;
    const std::string negotiated = chosen.empty() ? "no ALPN" : "the ALPN \"" + chosen + "\", not";
    throw EIdTLSError("The server negotiated " + negotiated +
                      " \"dot\" (RFC 9103 requires it for a zone transfer over TLS)");
}

std::unique_ptr<TMessageExchange> MakeTlsExchange(const TExchangeSettings& settings) {
    return std::make_unique<TTlsExchange>(settings);
}

}  // namespace quenvar
