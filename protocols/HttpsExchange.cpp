// DNS over HTTPS (RFC 8484): one HTTP/2 request per query, on a connection
// that stays open in the run's pool for the next lookup. The HTTP/2 client
// opens a new connection itself when the server closed or left the kept one.

#include "DohMessage.h"
#include "Http2Client.h"
#include "MessageExchange.h"
#include "PooledConnection.h"

namespace quenvar {

namespace {

class THttpsExchange : public TMessageExchange {
public:
    explicit THttpsExchange(const TExchangeSettings& settings) : settings_(settings) {}

    void Exchange(const TBytes& query, const Deadline& deadline, TExchangeReply& reply) override {
        reply.CarriedBy = TTransport::HTTPS;
        const THttpsUrl url = ParseHttpsUrl(settings_.HttpsUrl);
        TExchangeSettings named = settings_;
        named.Tls = TlsChecking(settings_.Tls, url.Host);
        TConnectionPool::TKey key = PoolKey(named, TTransport::HTTPS);
        key.Tls = named.Tls;
        std::unique_ptr<TIdHTTP2Client> client = settings_.Pool->TakeHttps(key);
        if (!client) {
            client = std::make_unique<TIdHTTP2Client>();
            client->Host = settings_.Host;
            client->Port = settings_.Port;
            client->IPVersion = settings_.IPVersion;
            client->Tls = named.Tls;
        }
        const TLeased<TIdHTTP2Client> https(*settings_.Pool, std::move(key), std::move(client));
        const THttpResponse response = https->Request(DohRequest(query, url, settings_.HttpsGet), deadline);
        CheckDohResponse(response, settings_.HttpsUrl);
        reply.Message = response.Body;
    }

private:
    TExchangeSettings settings_;
};

}  // namespace

std::unique_ptr<TMessageExchange> MakeHttpsExchange(const TExchangeSettings& settings) {
    return std::make_unique<THttpsExchange>(settings);
}

}  // namespace quenvar
