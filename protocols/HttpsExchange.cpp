// DNS over HTTPS (RFC 8484): one HTTP/2 request per query, on a connection
// that stays open in the run's pool for the next lookup; queries sent
// together go at once, each on a stream of its own. The HTTP/2 client
// opens a new connection itself when the server closed or left the kept one.

#include "DohMessage.h"
#include "Http2Client.h"
#include "MessageExchange.h"
#include "PooledConnection.h"

namespace quenvar {

namespace {

// The run's HTTPS client for the settings, leased from its pool (a new one
// when the pool has none); the checks of the URL's host when none is named.
TLeased<TIdHTTP2Client> LeaseHttps(const TExchangeSettings& settings, const THttpsUrl& url) {
    TExchangeSettings named = settings;
    named.Tls = TlsChecking(settings.Tls, url.Host);
    TConnectionPool::TKey key = PoolKey(named, TTransport::HTTPS);
    key.Tls = named.Tls;
    std::unique_ptr<TIdHTTP2Client> client = settings.Pool->TakeHttps(key);
    if (!client) {
        client = std::make_unique<TIdHTTP2Client>();
        client->Host = settings.Host;
        client->Port = settings.Port;
        client->IPVersion = settings.IPVersion;
        client->Tls = named.Tls;
    }
    return TLeased<TIdHTTP2Client>(*settings.Pool, std::move(key), std::move(client));
}

class THttpsExchange : public TMessageExchange {
public:
    explicit THttpsExchange(const TExchangeSettings& settings) : settings_(settings) {}

    void Exchange(const TBytes& query, const Deadline& deadline, TExchangeReply& reply) override {
        reply.CarriedBy = TTransport::HTTPS;
        const THttpsUrl url = ParseHttpsUrl(settings_.HttpsUrl);
        const TLeased<TIdHTTP2Client> https = LeaseHttps(settings_, url);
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

std::vector<THttpsReply> ExchangeHttpsTogether(const TExchangeSettings& settings,
                                               const std::vector<const TBytes*>& queries, const Deadline& deadline) {
    const THttpsUrl url = ParseHttpsUrl(settings.HttpsUrl);
    std::vector<THttpRequest> requests;
    requests.reserve(queries.size());
    for (const TBytes* query : queries) requests.push_back(DohRequest(*query, url, settings.HttpsGet));
    const TLeased<TIdHTTP2Client> https = LeaseHttps(settings, url);
    std::vector<THttpResult> results = https->RequestAll(requests, deadline);
    std::vector<THttpsReply> replies(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        try {
            if (results[i].Error) std::rethrow_exception(results[i].Error);
            CheckDohResponse(results[i].Response, settings.HttpsUrl);
            replies[i].Message = std::move(results[i].Response.Body);
        } catch (...) {
            replies[i].Error = std::current_exception();
        }
    }
    return replies;
}

}  // namespace quenvar
