#pragma once
// One exchange with a server: a query in, its reply out, by a deadline. Each
// transport has one implementation, in a file of its own, and one row in the
// table of transports (TransportTable.cpp), which is the one place that picks
// an implementation for a transport.

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Deadline.h"
#include "HostLookup.h"
#include "TlsSettings.h"
#include "Transport.h"

namespace quenvar {

class TIdIOHandler;
class TFramedConnection;

// What an exchange needs to know of the server and of the lookup.
struct TExchangeSettings {
    std::string Host;
    int Port = 53;
    TIdIPVersion IPVersion = Id_IPv4;
    TTlsSettings Tls;          // an empty Hostname stands for the server's name (Host, or the URL's host)
    std::string HttpsUrl;      // the URL asked over HTTPS, never empty there
    bool HttpsGet = false;     // HTTPS: GET with ?dns= instead of POST
    int UdpTries = 1;          // sends of one datagram within the deadline
    std::size_t UdpReplyLimit = 0xFFFF;  // the largest datagram the query allows
    TIdIOHandler* IOHandler = nullptr;   // TCP over this handler when set, never kept in the pool
    TConnectionPool* Pool = nullptr;     // the open connections; not owned, never null
};

// The reply, and the transport that carried it (TCP after a truncated UDP answer).
struct TExchangeReply {
    TBytes Message;  // empty: nothing came by the deadline
    TTransport CarriedBy = TTransport::UDP;
};

class TMessageExchange {
public:
    virtual ~TMessageExchange() = default;
    // Sends query and puts the reply that answers its ID into reply, checked
    // only as far as the transport goes (framing, sizes, HTTP status); the
    // resolver checks the rest. When a second step fails (TCP after a
    // truncated UDP answer), reply keeps what the first one took in, and
    // names the transport of the step that failed.
    virtual void Exchange(const TBytes& query, const Deadline& deadline, TExchangeReply& reply) = 0;
};

// A transport's row: its name, its port, what its queries need, and how its
// exchanges and, for stream transports, its connections are made.
struct TTransportRow {
    TTransport Transport;
    const char* Name;
    int DefaultPort;
    // Queries go with ID 0 (DNS over HTTPS, RFC 8484, 4.1), signed again.
    bool ZeroId;
    std::unique_ptr<TMessageExchange> (*MakeExchange)(const TExchangeSettings& settings);
    // A new connection, not yet open, for a zone transfer or a pipelined
    // batch; null for a transport without length-framed streams.
    std::unique_ptr<TFramedConnection> (*MakeConnection)(const TExchangeSettings& settings);
};

const TTransportRow& TransportRow(TTransport transport);

// tls, with serverName as the name to check when it names none.
TTlsSettings TlsChecking(const TTlsSettings& tls, const std::string& serverName);

// The implementations, one file each.
std::unique_ptr<TMessageExchange> MakeUdpExchange(const TExchangeSettings& settings);
std::unique_ptr<TMessageExchange> MakeTcpExchange(const TExchangeSettings& settings);
std::unique_ptr<TMessageExchange> MakeTlsExchange(const TExchangeSettings& settings);
std::unique_ptr<TMessageExchange> MakeHttpsExchange(const TExchangeSettings& settings);
std::unique_ptr<TMessageExchange> MakeQuicExchange(const TExchangeSettings& settings);
// A reply of queries sent together over HTTPS: its message, or why it has none.
struct THttpsReply {
    TBytes Message;
    std::exception_ptr Error;
};

// Sends the queries at once as streams of the run's HTTPS connection for the
// settings, each reply checked as one lookup's is, at its query's index.
std::vector<THttpsReply> ExchangeHttpsTogether(const TExchangeSettings& settings,
                                               const std::vector<const TBytes*>& queries, const Deadline& deadline);
// A reply of queries sent together over QUIC, each on a stream of its own:
// its message, or why it has none.
struct TQuicReply {
    TBytes Message;
    std::exception_ptr Error;
};

// Sends the queries (ID 0 each) at once on streams of the run's QUIC
// connection for the settings, up to MaxQueriesInFlight before the first
// reply is read; each reply at its query's index. A stream the server resets
// fails its own query alone; a connection that fails, all still waiting.
std::vector<TQuicReply> ExchangeQuicTogether(const TExchangeSettings& settings,
                                             const std::vector<const TBytes*>& queries, const Deadline& deadline);

// The message on a lookup's QUIC stream: the whole stream is one message
// behind its two-byte length (RFC 9250, 4.2); a stream that holds less or more
// raises EIdMalformedReply.
TBytes UnframeQuicReply(const TBytes& stream, const std::string& serverText);

// Raises EIdForeignReply for a message over QUIC whose ID is not 0, which
// RFC 9250 (4.2.1) requires of every message on a stream.
void CheckQuicReplyId(const TBytes& message, const std::string& serverText);

std::unique_ptr<TFramedConnection> MakeTcpConnection(const TExchangeSettings& settings);
std::unique_ptr<TFramedConnection> MakeTlsConnection(const TExchangeSettings& settings);
// On an open connection of MakeTlsConnection: raises EIdTLSError unless the
// server chose the application protocol "dot", without which RFC 9103 (7.1)
// allows no zone transfer over TLS. A lookup asks no such thing: servers of
// RFC 7858 need not speak ALPN at all.
void RequireDotForTransfer(TFramedConnection& connection);

// Sends query as one datagram and returns the first datagram that answers it
// (WhyNotTheAnswer, AnswerCheck.h) before the deadline. Every other datagram
// is set aside and waiting goes on; when the deadline passes without an
// answer, the first fault set aside is raised as EIdForeignReply, and without
// one (silence, or only datagrams shorter than a header) the result is empty.
// With tries above 1 the same datagram goes out again on the same socket
// whenever an even share of the time left passes without an answer. An
// answer longer than maxReply raises EIdMalformedReply.
TBytes ExchangeDatagram(const std::string& host, int port, TIdIPVersion ipVersion, const TBytes& query,
                        const Deadline& deadline, std::size_t maxReply = 0xFFFF, int tries = 1);

}  // namespace quenvar
