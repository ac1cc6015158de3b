// DNS over QUIC (RFC 9250): each query on a bidirectional stream of its own,
// behind its two-byte length and with ID 0, on a connection that stays open
// in the run's pool for the next lookup; queries sent together go at once,
// each on its stream. A lookup's stream carries one reply and ends.

#include <algorithm>

#include "FramedConnection.h"
#include "MessageExchange.h"
#include "PooledConnection.h"
#include "QuicClient.h"
#include "WireReader.h"

namespace quenvar {

namespace {

// A stream longer than two largest messages is no lookup's reply; reading
// stops there rather than taking in whatever a server sends.
constexpr std::size_t MaxReplyStream = 2 * (2 + MaxFramedMessage);

TBytes ReadReply(TIdQuicClient& quic, std::int64_t stream, const Deadline& deadline) {
    TBytes whole;
    try {
        whole = quic.ReadToEnd(stream, MaxReplyStream, deadline);
    } catch (const EIdReadTimeout&) {
        // Whatever the server still sends for it is not wanted (RFC 9250, 4.3.1).
        quic.Cancel(stream);
        throw;
    } catch (const EIdMalformedReply&) {
        quic.Cancel(stream);
        throw;
    }
    TBytes reply = UnframeQuicReply(whole, quic.ServerText());
    CheckQuicReplyId(reply, quic.ServerText());
    return reply;
}

class TQuicExchange : public TMessageExchange {
public:
    explicit TQuicExchange(const TExchangeSettings& settings) : settings_(settings) {}

    void Exchange(const TBytes& query, const Deadline& deadline, TExchangeReply& reply) override {
        reply.CarriedBy = TTransport::QUIC;
        CheckFramedSize(query, "QUIC");
        const TLeased<TIdQuicClient> quic = LeaseQuicConnection(settings_, deadline);
        const std::int64_t stream = quic->Send(FramedMessage(query), deadline);
        reply.Message = ReadReply(*quic, stream, deadline);
    }

private:
    TExchangeSettings settings_;
};

}  // namespace

TLeased<TIdQuicClient> LeaseQuicConnection(const TExchangeSettings& settings, const Deadline& deadline) {
    TConnectionPool::TKey key = PoolKey(settings, TTransport::QUIC);
    std::unique_ptr<TIdQuicClient> client = settings.Pool->TakeQuic(key);
    if (!client) {
        client = std::make_unique<TIdQuicClient>();
        client->Host = settings.Host;
        client->Port = settings.Port;
        client->IPVersion = settings.IPVersion;
        client->Tls = key.Tls;
    }
    // A client that cannot connect is dropped, not kept in the pool.
    client->Connect(deadline);
    return TLeased<TIdQuicClient>(*settings.Pool, std::move(key), std::move(client));
}

TBytes UnframeQuicReply(const TBytes& stream, const std::string& serverText) {
    const std::string from = "QUIC: " + serverText;
    if (stream.empty()) throw EIdMalformedReply(from + " ended the query's stream without a reply");
    if (stream.size() < 2) throw EIdReplyCutShort(from + " ended the query's stream inside the reply's length");
    const std::size_t length = TWireReader(stream).Word(0);
    if (length == 0) throw EIdMalformedReply("Empty reply: the server sent a message of length 0 over QUIC");
    if (stream.size() - 2 < length)
        throw EIdReplyCutShort(from + " ended the query's stream after " + std::to_string(stream.size() - 2) +
                               " bytes of a reply of " + std::to_string(length));
    if (stream.size() - 2 > length)
        throw EIdMalformedReply(from + " sent " + std::to_string(stream.size() - 2 - length) +
                                " bytes after the reply on the query's stream, where one message belongs");
    return TBytes(stream.begin() + 2, stream.end());
}

void CheckQuicReplyId(const TBytes& message, const std::string& serverText) {
    if (message.size() < 2) return;
    const std::uint16_t id = TWireReader(message).Word(0);
    if (id != 0)
        throw EIdForeignReply("QUIC: " + serverText + " answered with the message ID " + std::to_string(id) +
                              ", where DNS over QUIC has 0 (RFC 9250, 4.2.1)");
}

std::unique_ptr<TMessageExchange> MakeQuicExchange(const TExchangeSettings& settings) {
    return std::make_unique<TQuicExchange>(settings);
}

std::vector<TQuicReply> ExchangeQuicTogether(const TExchangeSettings& settings,
                                             const std::vector<const TBytes*>& queries, const Deadline& deadline) {
    std::vector<TQuicReply> replies(queries.size());
    std::size_t next = 0;  // the first query not yet sent
    std::size_t read = 0;  // the first query whose reply is not yet read
    std::vector<std::int64_t> streams(queries.size(), -1);
    try {
        const TLeased<TIdQuicClient> quic = LeaseQuicConnection(settings, deadline);
        try {
            for (; read < queries.size(); ++read) {
                // A window of streams under way, refilled as replies are read.
                for (; next < queries.size() && next - read < MaxQueriesInFlight; ++next)
                    streams[next] = quic->Send(FramedMessage(*queries[next]), deadline);
                try {
                    replies[read].Message = ReadReply(*quic, streams[read], deadline);
                } catch (const EIdQuicStreamReset&) {
                    replies[read].Error = std::current_exception();
                } catch (const EIdMalformedReply&) {
                    replies[read].Error = std::current_exception();
                } catch (const EIdReplyCutShort&) {
                    replies[read].Error = std::current_exception();
                }
            }
        } catch (...) {
            // The streams still under way are given up.
            for (std::size_t i = read; i < next; ++i) quic->Cancel(streams[i]);
            throw;
        }
    } catch (...) {
        // What ends the connection or the wait fails every query still waiting.
        for (std::size_t i = read; i < queries.size(); ++i) replies[i].Error = std::current_exception();
    }
    return replies;
}

}  // namespace quenvar
