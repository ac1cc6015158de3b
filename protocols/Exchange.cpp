// The exchange of an ordinary lookup: the query goes out as one datagram, and
// again over TCP when the answer comes back truncated. Everything, the retry
// included, ends by one deadline that starts with the exchange. The framed
// TCP exchange here serves zone transfers (Transfer.cpp) as well.

#include "Exchange.h"

#include <algorithm>
#include <cstdint>

#include "AnswerCheck.h"
#include "IdQuenvar.h"
#include "UdpClient.h"

namespace quenvar {

namespace {

// The longest message that its two-byte length can announce.
constexpr std::size_t MaxFramedMessage = 0xFFFF;

}  // namespace

TBytes ExchangeDatagram(const std::string& host, int port, TIdIPVersion ipVersion, const TBytes& query,
                        const Deadline& deadline) {
    TIdUDPClient client;
    client.Host = host;
    client.Port = port;
    client.IPVersion = ipVersion;
    client.SendBuffer(query);
    return client.ReceiveBuffer(deadline.RemainingMs());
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
    framed[0] = static_cast<std::uint8_t>(query.size() >> 8);
    framed[1] = static_cast<std::uint8_t>(query.size() & 0xFF);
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

TBytes TIdQuenvar::ExchangeQuery() {
    switch (Transport) {
        case TTransport::TCP: return ExchangeOverTcp();
        case TTransport::TLS: return ExchangeOverTls();
        case TTransport::HTTPS: return ExchangeOverHttps();
        case TTransport::UDP: break;
    }
    ReplyTransport = TTransport::UDP;
    const Deadline deadline(WaitingTime);
    TBytes reply = ExchangeDatagram(Host, Port, IPVersion, PendingQuery, deadline);
    if (reply.empty()) RawReply.clear();
    else StoreRawReply(reply);
    if (reply.size() > 4) CheckReplyAnswersQuery(PendingQuery, reply);

    if (IsTruncatedAnswer(reply)) {
        // The rest of the answer only comes over TCP, within what is left of
        // the waiting time.
        ReplyTransport = TTransport::TCP;
        TIdTCPClient client(IOHandler);
        SetUpTcpClient(client);
        reply = ExchangeFramed(client, PendingQuery, TTcpTimeLimit::WholeExchange(deadline));
        client.Disconnect();
        StoreRawReply(reply);
        if (reply.size() > 4) CheckReplyAnswersQuery(PendingQuery, reply);
    }
    return reply;
}

bool TIdQuenvar::IsTruncatedAnswer(const TBytes& reply) const {
    TDNSHeader replyHeader;
    if (replyHeader.ParseHeader(reply) != 0) return false;
    return replyHeader.ID == Header.ID && replyHeader.Truncated();
}

}  // namespace quenvar
