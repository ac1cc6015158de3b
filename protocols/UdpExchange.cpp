// DNS over UDP: one datagram each way, sent again when UdpTries allows and no
// reply comes, and over TCP when the answer comes back truncated. Datagrams
// that do not answer the query are set aside while waiting goes on.
// Everything, the TCP retry included, ends by the one deadline of the exchange.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "AnswerCheck.h"
#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "MessageExchange.h"
#include "UdpClient.h"

namespace quenvar {

namespace {

// How long one of triesLeft sends waits for its reply: an even part of what
// is left of the deadline, rounded up so that no try waits 0 ms while time
// remains; the last try takes all of it, and so does a deadline without limit.
int ShareOfTimeLeftMs(const Deadline& deadline, int triesLeft) {
    const int left = deadline.RemainingMs();
    if (left <= 0 || triesLeft <= 1) return left;
    return (left + triesLeft - 1) / triesLeft;
}

// Takes the datagrams that come until tryEnd, and returns the first that
// answers query. Any other datagram on the connected socket is set aside
// (RFC 5452, 9.1): a blind spoofer's guess, a late reply to another query,
// or the query reflected back must not end the lookup while the answer may
// still come. Of those only the first one's fault is kept, in firstSetAside,
// never the datagrams, so that a flood costs time and no memory; a datagram
// shorter than a header says nothing and leaves no fault.
std::optional<TBytes> ReceiveAnswer(TIdUDPClient& client, const TBytes& query, const Deadline& tryEnd,
                                    std::optional<std::string>& firstSetAside) {
    while (std::optional<TBytes> datagram = client.ReceiveBuffer(tryEnd)) {
        if (datagram->size() >= static_cast<std::size_t>(TDNSHeader::Size)) {
            std::optional<std::string> why = WhyNotTheAnswer(query, *datagram);
            if (!why) return datagram;
            if (!firstSetAside) firstSetAside = std::move(why);
        }
        // Datagrams that keep coming never stretch the wait past its end.
        if (tryEnd.RemainingMs() == 0) break;
    }
    return std::nullopt;
}

}  // namespace

TBytes ExchangeDatagram(const std::string& host, int port, TIdIPVersion ipVersion, const TBytes& query,
                        const Deadline& deadline, std::size_t maxReply, int tries) {
    TIdUDPClient client;
    client.Host = host;
    client.Port = port;
    client.IPVersion = ipVersion;
    client.BufferSize = maxReply;
    std::optional<std::string> firstSetAside;
    std::optional<TBytes> reply;
    // A lost datagram, ours or the server's, costs one share of the waiting
    // time and not the whole lookup. The socket stays the same, so a late
    // reply to an earlier send is as good as one to the last.
    for (int triesLeft = std::max(tries, 1); !reply; --triesLeft) {
        client.SendBuffer(query);
        const Deadline tryEnd = Deadline::Sooner(Deadline(ShareOfTimeLeftMs(deadline, triesLeft)), deadline);
        reply = ReceiveAnswer(client, query, tryEnd, firstSetAside);
        // Without time left (or without a limit, where the wait above only
        // ends with an answer) another send could not be waited for.
        if (triesLeft == 1 || deadline.RemainingMs() <= 0) break;
    }
    if (!reply) {
        // What came instead of the answer is a better account of the wait
        // than silence.
        if (firstSetAside) throw EIdForeignReply(*firstSetAside);
        return {};
    }
    // The query said how much it can take: a server that sends more breaks
    // the exchange, and a cut reply must never pass for a whole one.
    if (client.DatagramSize() > reply->size())
        throw EIdMalformedReply("Reply of " + std::to_string(client.DatagramSize()) +
                                " bytes over UDP, larger than the " + std::to_string(maxReply) +
                                " bytes the query advertised");
    return std::move(*reply);
}

namespace {

// A truncated answer to this query: the rest of it only comes over TCP.
bool IsTruncatedAnswer(const TBytes& query, const TBytes& reply) {
    const auto queryHeader = TDNSHeader::FromMessage(query);
    const auto replyHeader = TDNSHeader::FromMessage(reply);
    return queryHeader && replyHeader && replyHeader->ID == queryHeader->ID && replyHeader->Truncated();
}

class TUdpExchange : public TMessageExchange {
public:
    explicit TUdpExchange(const TExchangeSettings& settings) : settings_(settings) {}

    void Exchange(const TBytes& query, const Deadline& deadline, TExchangeReply& reply) override {
        reply.CarriedBy = TTransport::UDP;
        reply.Message = ExchangeDatagram(settings_.Host, settings_.Port, settings_.IPVersion, query, deadline,
                                         settings_.UdpReplyLimit, settings_.UdpTries);
        // Asked again over TCP in what is left of the waiting time. Should
        // that fail, reply keeps the UDP answer.
        if (IsTruncatedAnswer(query, reply.Message)) MakeTcpExchange(settings_)->Exchange(query, deadline, reply);
    }

private:
    TExchangeSettings settings_;
};

}  // namespace

std::unique_ptr<TMessageExchange> MakeUdpExchange(const TExchangeSettings& settings) {
    return std::make_unique<TUdpExchange>(settings);
}

}  // namespace quenvar
