// The resolver's side of an exchange: the query handed to the exchange of its
// transport (the table of transports, TransportTable.cpp, picks it), and the
// reply kept once it is known to answer the query. Every exchange, retries
// over TCP included, ends by one deadline that starts with the lookup.

#include "AnswerCheck.h"
#include "DohMessage.h"
#include "IdQuenvar.h"
#include "MessageExchange.h"
#include "WireWriter.h"

namespace quenvar {

void TIdQuenvar::AcceptReply(const TBytes& reply) {
    StoreRawReply(reply);
    if (reply.size() > 4) CheckReplyAnswersQuery(PendingQuery, reply);
}

TConnectionPool& TIdQuenvar::OpenConnections() {
    if (!Connections) Connections = std::make_shared<TConnectionPool>();
    return *Connections;
}

TExchangeSettings TIdQuenvar::ExchangeSettings() {
    TExchangeSettings settings;
    settings.Host = Host;
    settings.Port = Port;
    settings.IPVersion = IPVersion;
    settings.Tls = Tls;
    settings.HttpsUrl = HttpsUrl.empty() ? DefaultDohUrl(Host, Port) : HttpsUrl;
    settings.HttpsGet = HttpsGet;
    settings.UdpTries = UdpTries;
    settings.UdpReplyLimit = UdpReplyLimit();
    settings.IOHandler = IOHandler;
    settings.Pool = &OpenConnections();
    return settings;
}

void TIdQuenvar::SetPendingId(std::uint16_t id) {
    Header.ID = id;
    if (PendingQuery.size() >= 2) PutWord(PendingQuery, 0, id);
    SignPendingQueryAgain();
}

void TIdQuenvar::ExchangeQuery(const Deadline& deadline) {
    const TTransportRow& row = TransportRow(Transport);
    // The reply must then carry the same ID.
    if (row.ZeroId) SetPendingId(0);
    TExchangeReply reply{{}, Transport};
    try {
        row.MakeExchange(ExchangeSettings())->Exchange(PendingQuery, deadline, reply);
    } catch (...) {
        // What did arrive stays to be shown (a UDP answer whose TCP retry
        // failed); without it, RawReply keeps the last lookup's reply.
        ReplyTransport = reply.CarriedBy;
        if (!reply.Message.empty()) StoreRawReply(reply.Message);
        throw;
    }
    ReplyTransport = reply.CarriedBy;
    AcceptReply(reply.Message);
}

}  // namespace quenvar
