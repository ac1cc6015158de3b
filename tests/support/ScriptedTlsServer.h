#pragma once
// A TLS server for tests that misbehaves on purpose, on 127.0.0.1 and a port
// that the kernel picks. It serves one connection at a time, in one of three ways:
//  - DNS over TLS in front of a ScriptedServer: each framed query goes to the
//    scripted server's TCP port on a connection of its own, and what comes
//    back goes to the client; a reply that stops mid-message closes the TLS
//    connection too, so every TCP fault of the scripted server happens over TLS;
//  - HTTP/2 (ALPN h2) that answers each request with the next scripted
//    response (or its own body) and records the requests, with the habits
//    of a server that works on streams at once (HttpStreamHabits);
//  - no TLS at all: given bytes sent as soon as a client connects.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "Socket.h"

namespace quenvar::testing {

struct HttpStep {
    int Status = 200;
    std::string ContentType = "application/dns-message";  // none when empty
    TBytes Body;
    // When not empty, a content-type field in a trailer after the body.
    std::string TrailerContentType = {};
};

struct HttpRequestSeen {
    std::string Method;
    std::string Path;
    std::string ContentType;
    std::string Accept;
    TBytes Body;
};

// How the HTTP/2 server treats the streams of a connection.
struct HttpStreamHabits {
    // Answer with the request's own body (status 200, a DNS message) rather
    // than with the steps, so that each response shows which request it is for.
    bool Echo = false;
    // Responses are held until N requests of a connection are in, then sent last first.
    std::size_t AnswerBatch = 1;
    // After the Nth request of a connection: GOAWAY naming its stream as the
    // last, and the connection closed once what came up to it is answered.
    std::size_t GoAwayAfter = 0;
    // Requests, counted from 1 over the server's life, reset with
    // REFUSED_STREAM, or with INTERNAL_ERROR; neither is recorded.
    std::set<std::size_t> Refuse;
    std::set<std::size_t> Reset;
    std::uint32_t MaxConcurrentStreams = 100;
    // When set, the first request is never answered: frames of this type
    // that carry nothing for it (WINDOW_UPDATE, PRIORITY, a type HTTP/2 does
    // not know) follow each other without end, FloodPauseMs apart, until the
    // client goes, the server stops or FloodFor has passed.
    int FloodType = -1;
    int FloodPauseMs = 0;
    static constexpr int FloodForMs = 15000;
};

class ScriptedTlsServer {
public:
    ~ScriptedTlsServer();
    ScriptedTlsServer(const ScriptedTlsServer&) = delete;
    ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

    // DNS over TLS in front of the scripted server's TCP port. With
    // closeAfterReplies N, each TLS connection ends after its Nth reply (1:
    // after every reply, as a server does with connections it finds idle). With reverseBatch N, the
    // server reads N queries before it answers any, and answers them last
    // first, as a server that works on pipelined queries at once may. The
    // server chooses the application protocol alpn when the client offers it
    // (RFC 9103); with an empty one, it negotiates none, as servers written
    // before that RFC do.
    static std::unique_ptr<ScriptedTlsServer> DnsOverTls(const std::string& certificate, const std::string& key,
                                                         int backendPort, std::size_t closeAfterReplies = 0,
                                                         std::size_t reverseBatch = 1, std::string alpn = "dot");
    // HTTP/2: the steps answer the requests in order; after them, 404. With
    // closeAfterReplies N, each connection ends after its Nth response.
    static std::unique_ptr<ScriptedTlsServer> Https(const std::string& certificate, const std::string& key,
                                                    std::vector<HttpStep> steps, std::size_t closeAfterReplies = 0);
    static std::unique_ptr<ScriptedTlsServer> Https(const std::string& certificate, const std::string& key,
                                                    std::vector<HttpStep> steps, HttpStreamHabits habits);
    // No TLS: bytes written to each client at once, then the connection closed.
    static std::unique_ptr<ScriptedTlsServer> Plain(TBytes bytes);

    int Port() const { return port_; }
    // Connections accepted so far.
    int Connections() const { return connections_; }
    std::vector<HttpRequestSeen> Requests() const;

private:
    enum class TMode { DnsOverTls, Https, Plain };
    struct TTls;
    struct THttp;

    explicit ScriptedTlsServer(TMode mode);
    void Start();
    void Run();
    void Serve(int client);
    void RelayDnsOverTls(TTls& tls);
    void AnswerHttps(TTls& tls);
    void Flood(TTls& tls, std::int32_t streamId) const;
    // Waits until fd can be read, or the server is stopping (false).
    bool WaitReadable(int fd) const;

    TMode mode_;
    std::string certificate_;
    std::string key_;
    int backendPort_ = 0;
    std::size_t closeAfterReplies_ = 0;
    std::size_t reverseBatch_ = 1;
    std::string alpn_;  // the application protocol chosen; none when empty
    TBytes plainBytes_;
    HttpStreamHabits habits_;

    SocketHandle listener_;
    SocketHandle wakeRead_;
    SocketHandle wakeWrite_;
    int port_ = 0;
    std::atomic<int> connections_{0};

    mutable std::mutex mutex_;
    std::vector<HttpStep> steps_;
    std::size_t nextStep_ = 0;
    std::size_t requestsEnded_ = 0;  // over every connection
    std::vector<HttpRequestSeen> requests_;

    std::thread thread_;
};

}  // namespace quenvar::testing
