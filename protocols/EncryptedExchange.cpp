// The exchange of a lookup over TCP alone, over TLS (RFC 7858) and over HTTPS
// (RFC 8484). The query and the checks of the reply are those of every other
// exchange; what differs is only how the bytes travel, which platform/ does.
// A TLS or HTTP/2 connection stays open for the next lookup.

#include <sys/socket.h>

#include "AnswerCheck.h"
#include "DohMessage.h"
#include "Exchange.h"
#include "Http2Client.h"
#include "IdQuenvar.h"
#include "TlsIOHandler.h"

namespace quenvar {

void TIdQuenvar::AcceptReply(const TBytes& reply) {
    StoreRawReply(reply);
    if (reply.size() > 4) CheckReplyAnswersQuery(PendingQuery, reply);
}

TEncryptedConnections& TIdQuenvar::OpenConnections() {
    if (!Connections) Connections = std::make_shared<TEncryptedConnections>();
    return *Connections;
}

TTlsSettings TIdQuenvar::TlsSettingsFor(const std::string& serverName) const {
    TTlsSettings settings = Tls;
    if (settings.Hostname.empty()) settings.Hostname = serverName;
    return settings;
}

void TIdQuenvar::ExchangeOverTcp(const Deadline& deadline) {
    ReplyTransport = TTransport::TCP;
    TIdTCPClient client(IOHandler);
    SetUpTcpClient(client);
    const TBytes reply = ExchangeFramed(client, PendingQuery, TTcpTimeLimit::WholeExchange(deadline));
    client.Disconnect();
    AcceptReply(reply);
}

void TIdQuenvar::ExchangeOverTls(const Deadline& deadline) {
    ReplyTransport = TTransport::TLS;
    TIdTLSIOHandler& tls = OpenConnections().Tls(Host, Port, IPVersion, TlsSettingsFor(Host));
    tls.ConnectTimeout = -1;
    tls.ReadTimeout = -1;
    tls.SetDeadline(deadline);
    const auto connect = [&] { tls.Open(LookupHost(Host, Port, IPVersion, SOCK_STREAM)); };
    const std::string server = Host + " port " + std::to_string(Port);

    const bool reused = tls.Connected();
    TBytes reply;
    try {
        if (!reused) connect();
        std::uint16_t length = 0;
        try {
            WriteFramed(tls, PendingQuery);
            length = tls.ReadUInt16();
        } catch (const EIdConnClosedGracefully&) {
            // A server may close a connection it finds idle (RFC 7858, 3.4):
            // one that was kept open gets the query once more on a new one.
            if (!reused) throw;
            connect();
            WriteFramed(tls, PendingQuery);
            length = tls.ReadUInt16();
        }
        if (length == 0) throw EIdMalformedReply("Empty reply: the server sent a message of length 0 over TLS");
        reply = tls.ReadBytes(length);
    } catch (const EIdConnClosedGracefully&) {
        tls.Close();
        throw EIdQuenvarError("TLS: " + server + " closed the connection before its reply was complete");
    } catch (...) {
        // What is still on its way belongs to this query, not to the next one.
        tls.Close();
        throw;
    }
    AcceptReply(reply);
}

void TIdQuenvar::ExchangeOverHttps(const Deadline& deadline) {
    ReplyTransport = TTransport::HTTPS;
    // ID 0 (RFC 8484, 4.1): the same question gives the same request, which
    // HTTP caches can keep. The reply must then carry ID 0 as well.
    Header.ID = 0;
    if (PendingQuery.size() >= 2) PendingQuery[0] = PendingQuery[1] = 0;
    SignPendingQueryAgain();

    const std::string urlText = HttpsUrl.empty() ? DefaultDohUrl(Host, Port) : HttpsUrl;
    const THttpsUrl url = ParseHttpsUrl(urlText);
    TIdHTTP2Client& https = OpenConnections().Https(Host, Port, IPVersion, TlsSettingsFor(url.Host));
    const THttpResponse response = https.Request(DohRequest(PendingQuery, url, HttpsGet), deadline);
    CheckDohResponse(response, urlText);
    AcceptReply(response.Body);
}

}  // namespace quenvar
