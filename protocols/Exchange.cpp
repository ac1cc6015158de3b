// The exchange of an ordinary lookup: the query goes out as one datagram (sent
// again when UdpTries allows and no reply comes), and over TCP when the answer
// comes back truncated. Everything, the TCP retry included, ends by one
// deadline that starts with the exchange. The framed TCP exchange here serves
// zone transfers (Transfer.cpp) as well.

#include "Exchange.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "AnswerCheck.h"
#include "IdQuenvar.h"
#include "UdpClient.h"
#include "WireWriter.h"

namespace quenvar {

namespace {

// The longest message that its two-byte length can announce.
constexpr std::size_t MaxFramedMessage = 0xFFFF;

// How long one of triesLeft sends waits for its reply: an even part of what
// is left of the deadline, rounded up so that no try waits 0 ms while time
// remains; the last try takes all of it, and so does a deadline without limit.
int ShareOfTimeLeftMs(const Deadline& deadline, int triesLeft) {
    const int left = deadline.RemainingMs();
    if (left <= 0 || triesLeft <= 1) return left;
    return (left + triesLeft - 1) / triesLeft;
}

}  // namespace

TBytes ExchangeDatagram(const std::string& host, int port, TIdIPVersion ipVersion, const TBytes& query,
                        const Deadline& deadline, std::size_t maxReply, int tries) {
    TIdUDPClient client;
    client.Host = host;
    client.Port = port;
    client.IPVersion = ipVersion;
    client.BufferSize = maxReply;
    std::optional<TBytes> reply;
    // A lost datagram, ours or the server's, costs one share of the waiting
    // time and not the whole lookup. The socket stays the same, so a late
    // reply to an earlier send is as good as one to the last.
    for (int triesLeft = std::max(tries, 1); !reply; --triesLeft) {
        client.SendBuffer(query);
        reply = client.ReceiveBuffer(ShareOfTimeLeftMs(deadline, triesLeft));
        // Without time left (or without a limit, where the wait above only
        // ends with a datagram) another send could not be waited for.
        if (triesLeft == 1 || deadline.RemainingMs() <= 0) break;
    }
    if (!reply) return {};
    // The query said how much it can take: a server that sends more breaks
    // the exchange, and a cut reply must never pass for a whole one.
    if (client.DatagramSize() > reply->size())
        throw EIdMalformedReply("Reply of " + std::to_string(client.DatagramSize()) +
                                " bytes over UDP, larger than the " + std::to_string(maxReply) +
                                " bytes the query advertised");
    return std::move(*reply);
}

void SendFramed(TIdTCPClient& client, const TBytes& query, const TTcpTimeLimit& limit) {
    if (query.size() > MaxFramedMessage)
        throw EIdQuenvarError("Query too long for TCP: " + std::to_string(query.size()) + " bytes");
    TIdIOHandler& io = client.IOHandler();
    io.ConnectTimeout = limit.StepMs;
    io.ReadTimeout = limit.StepMs;
    io.SetDeadline(limit.Overall);
    client.Connect();
    WriteFramed(io, query);
}

void WriteFramed(TIdIOHandler& io, const TBytes& query) {
    if (query.size() > MaxFramedMessage)
        throw EIdQuenvarError("Query too long for TCP: " + std::to_string(query.size()) + " bytes");
    // Length and message in one write: a server may take a lone length prefix
    // as the whole of what the client has to say.
    TBytes framed(2 + query.size());
    PutWord(framed, 0, static_cast<std::uint16_t>(query.size()));
    std::copy(query.begin(), query.end(), framed.begin() + 2);
    io.Write(framed);
}

TBytes ExchangeFramed(TIdTCPClient& client, const TBytes& query, const TTcpTimeLimit& limit) {
    SendFramed(client, query, limit);
    return ReadFramedMessage(client.IOHandler());
}

TBytes ReadFramedBytes(TIdIOHandler& io) { return io.ReadBytes(io.ReadUInt16()); }

TBytes ReadFramedMessage(TIdIOHandler& io) {
    TBytes message = ReadFramedBytes(io);
    if (message.empty()) throw EIdMalformedReply("Empty reply: the server sent a message of length 0 over TCP");
    return message;
}

void TIdQuenvar::SetUpTcpClient(TIdTCPClient& client) const {
    client.Host = Host;
    client.Port = Port;
    client.IPVersion = IPVersion;
}

void TIdQuenvar::ExchangeQuery(const Deadline& deadline) {
    switch (Transport) {
        case TTransport::TCP: return ExchangeOverTcp(deadline);
        case TTransport::TLS: return ExchangeOverTls(deadline);
        case TTransport::HTTPS: return ExchangeOverHttps(deadline);
        case TTransport::UDP: break;
    }
    ReplyTransport = TTransport::UDP;
    RawReply = ExchangeDatagram(Host, Port, IPVersion, PendingQuery, deadline, UdpReplyLimit(), UdpTries);
    if (RawReply.size() > 4) CheckReplyAnswersQuery(PendingQuery, RawReply);

    if (IsTruncatedAnswer(RawReply)) {
        // The rest of the answer only comes over TCP, within what is left of
        // the waiting time. Should that fail, RawReply keeps the UDP reply.
        ReplyTransport = TTransport::TCP;
        TIdTCPClient client(IOHandler);
        SetUpTcpClient(client);
        RawReply = ExchangeFramed(client, PendingQuery, TTcpTimeLimit::WholeExchange(deadline));
        client.Disconnect();
        if (RawReply.size() > 4) CheckReplyAnswersQuery(PendingQuery, RawReply);
    }
}

bool TIdQuenvar::IsTruncatedAnswer(const TBytes& reply) const {
    const auto replyHeader = TDNSHeader::FromMessage(reply);
    return replyHeader && replyHeader->ID == Header.ID && replyHeader->Truncated();
}

}  // namespace quenvar
