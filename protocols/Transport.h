#pragma once
// The ways a query travels to the server, and the open connections of a
// run, which its lookups share.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HostLookup.h"
#include "TlsSettings.h"

namespace quenvar {

class TFramedConnection;
class TIdHTTP2Client;
class TIdQuicClient;

enum class TTransport {
    UDP,    // one datagram each way; TCP again for a truncated answer
    TCP,    // length-framed messages (RFC 1035, 4.2.2)
    TLS,    // framed as over TCP, inside TLS (RFC 7858)
    HTTPS,  // HTTP/2 over TLS (RFC 8484)
    QUIC,   // a QUIC stream per message, length-framed, ID 0 (RFC 9250)
};

// "UDP", "TCP", "TLS", "HTTPS" or "QUIC": the one name that every output form shows.
std::string TransportName(TTransport transport);

// 53 for UDP and TCP, 853 for TLS (RFC 7858, 3.1) and QUIC (RFC 9250, 4.1.1), 443 for HTTPS.
int DefaultPort(TTransport transport);

// The connections of a run, kept open for the next lookup to the same
// server: one per server, port, transport and TLS checks. A lookup takes a
// connection out for its exchange and gives it back after, so that lookups
// on several threads never share one at the same time; one that finds none
// idle gets a new one.
class TConnectionPool {
public:
    struct TKey {
        TTransport Transport = TTransport::TCP;
        std::string Host;
        int Port = 0;
        TIdIPVersion IPVersion = Id_IPv4;
        TTlsSettings Tls;
        friend bool operator==(const TKey&, const TKey&) = default;
    };

    TConnectionPool();
    ~TConnectionPool();
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    // An idle connection for key, or null when there is none.
    std::unique_ptr<TFramedConnection> TakeFramed(const TKey& key);
    std::unique_ptr<TIdHTTP2Client> TakeHttps(const TKey& key);
    std::unique_ptr<TIdQuicClient> TakeQuic(const TKey& key);
    void GiveBack(const TKey& key, std::unique_ptr<TFramedConnection> connection);
    void GiveBack(const TKey& key, std::unique_ptr<TIdHTTP2Client> connection);
    void GiveBack(const TKey& key, std::unique_ptr<TIdQuicClient> connection);

private:
    std::mutex mutex_;
    std::vector<std::pair<TKey, std::unique_ptr<TFramedConnection>>> framed_;
    std::vector<std::pair<TKey, std::unique_ptr<TIdHTTP2Client>>> https_;
    std::vector<std::pair<TKey, std::unique_ptr<TIdQuicClient>>> quic_;
};

}  // namespace quenvar
