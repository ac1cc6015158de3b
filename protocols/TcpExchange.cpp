// DNS over TCP alone: length-framed messages (RFC 1035, 4.2.2) on a
// connection that stays open in the run's pool for the next lookup.

#include "FramedConnection.h"
#include "MessageExchange.h"
#include "PooledConnection.h"

namespace quenvar {

namespace {

class TTcpExchange : public TMessageExchange {
public:
    explicit TTcpExchange(const TExchangeSettings& settings) : settings_(settings) {}

    void Exchange(const TBytes& query, const Deadline& deadline, TExchangeReply& reply) override {
        reply.CarriedBy = TTransport::TCP;
        if (settings_.IOHandler) {
            // A handler of the caller's (a test's recorder) serves this exchange alone.
            const auto connection = MakeTcpConnection(settings_);
            reply.Message = connection->Exchange(query, deadline);
            connection->Close();
            return;
        }
        const auto connection = LeaseFramedConnection(settings_, TTransport::TCP);
        reply.Message = connection->Exchange(query, deadline);
    }

private:
    TExchangeSettings settings_;
};

}  // namespace

std::unique_ptr<TFramedConnection> MakeTcpConnection(const TExchangeSettings& settings) {
    TStreamServer server{settings.Host, settings.Port, settings.IPVersion};
    if (settings.IOHandler) return std::make_unique<TFramedConnection>(*settings.IOHandler, server, "TCP");
    return std::make_unique<TFramedConnection>(std::make_unique<TIdIOHandler>(), server, "TCP");
}

std::unique_ptr<TMessageExchange> MakeTcpExchange(const TExchangeSettings& settings) {
    return std::make_unique<TTcpExchange>(settings);
}

}  // namespace quenvar
