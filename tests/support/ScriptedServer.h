#pragma once
// A DNS server for tests that answers with exactly the bytes a test gives it,
// or misbehaves on purpose: silence, replies from another port, connections
// closed early, replies sent in pieces. It listens on a loopback address
// (127.0.0.1 unless told otherwise) for UDP and TCP on one port that the kernel picks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include "Bytes.h"
#include "Socket.h"

namespace quenvar::testing {

// What the server does with one UDP query.
struct UdpStep {
    // HeldUntilNextQuery: the reply to this query goes out only once the next
    // datagram has come in, before that one's own step: a late reply to a send
    // that the client has already made again.
    enum class Kind { Reply, Silence, ReplyFromOtherPort, HeldUntilNextQuery };
    Kind What = Kind::Reply;
    TBytes Reply;          // the datagram to send
    bool CopyId = true;    // overwrite the reply's first two bytes with the query's ID
    int DelayMs = 0;       // a pause before the reply goes out
    // When set, makes the datagram from the query instead (a reply signed
    // over the query's MAC); Reply and CopyId are then unused.
    std::function<TBytes(const TBytes& query)> Make = {};
    // Datagrams sent before the step's own, as they are, from the server's
    // port: StrayCount of them, the one of each index made from the query
    // by Stray (a spoofer's guesses, a late reply to another query). Never
    // faster than the client takes them in, so that none is lost.
    std::function<TBytes(const TBytes& query, std::size_t index)> Stray = {};
    std::size_t StrayCount = 0;

    static UdpStep Answer(TBytes reply, bool copyId = true) { return {Kind::Reply, std::move(reply), copyId, 0}; }
    static UdpStep Silent() { return {Kind::Silence, {}, false, 0}; }
    static UdpStep FromOtherPort(TBytes reply) { return {Kind::ReplyFromOtherPort, std::move(reply), true, 0}; }
    static UdpStep AnswerAfterNextQuery(TBytes reply) { return {Kind::HeldUntilNextQuery, std::move(reply), true, 0}; }
    static UdpStep AnswerAfter(int delayMs, TBytes reply) { return {Kind::Reply, std::move(reply), true, delayMs}; }
    static UdpStep MadeFrom(std::function<TBytes(const TBytes& query)> make) {
        return {Kind::Reply, {}, false, 0, std::move(make)};
    }
    // then, behind count datagrams made by stray.
    static UdpStep AfterStrays(std::size_t count, std::function<TBytes(const TBytes& query, std::size_t index)> stray,
                               UdpStep then) {
        then.Stray = std::move(stray);
        then.StrayCount = count;
        return then;
    }
};

// What the server does on one TCP connection, after it has read one framed query.
struct TcpStep {
    TBytes Stream;                     // bytes sent as they are (length prefixes included)
    bool CopyId = true;                // give every framed message in Stream the query's ID
    std::vector<std::size_t> Pieces;   // send Stream in pieces of these sizes, pausing between
    bool HoldOpen = false;             // after sending, keep the connection open and silent
    int PauseMs = 20;                  // the pause after each piece
    std::size_t FramesGivenTheId = static_cast<std::size_t>(-1);  // with CopyId: only the first this many
    // When set, makes Stream from the query instead (replies signed over the query's MAC).
    std::function<TBytes(const TBytes& query)> Make = {};
    // After Stream, these framed messages (with CopyId, each given the
    // query's ID) again and again without pause, until the client goes, the
    // server stops, or EndlessFor has passed: a transfer that never ends.
    TBytes Endless = {};
    static constexpr std::chrono::seconds EndlessFor{15};

    // One length-framed reply message.
    static TcpStep Answer(const TBytes& message, bool copyId = true);
};

// The message behind a two-byte big-endian length prefix.
TBytes Framed(const TBytes& message);

// A loopback UDP port on which nothing listens (so datagrams to it bounce).
int UnusedUdpPort();

// A loopback TCP port on which nothing listens (so connecting is refused).
int UnusedTcpPort();

class ScriptedServer {
public:
    // Listens on the numeric loopback address given ("127.0.0.1" or "::1"),
    // on the port given or else one that the kernel picks. Servers on
    // 127.0.0.2, 127.0.0.3, ... with one port stand for several name servers
    // of a zone, which all listen on the same port.
    explicit ScriptedServer(const std::string& address = "127.0.0.1", int port = 0);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return port_; }

    // Each query takes the next step; once the steps are used up the server is silent.
    void ScriptUdp(std::vector<UdpStep> steps);
    void ScriptTcp(std::vector<TcpStep> steps);

    // The queries received so far, in order (TCP ones without their length prefix).
    std::vector<TBytes> UdpQueries() const;
    std::vector<TBytes> TcpQueries() const;

    // Block until the server thread has taken in at least count queries, and
    // return them all. A client that gave up on a silent server may return
    // before the server has read its query; these make the count certain.
    // Throws when they have not come within the timeout, which fails the test.
    std::vector<TBytes> AwaitUdpQueries(std::size_t count, std::chrono::milliseconds timeout = kAwaitTimeout) const;
    std::vector<TBytes> AwaitTcpQueries(std::size_t count, std::chrono::milliseconds timeout = kAwaitTimeout) const;

    // Generous, so that only a query that never comes ends a wait.
    static constexpr std::chrono::milliseconds kAwaitTimeout{30000};

private:
    void Run();
    void ServeUdp();
    void ServeTcp();
    void SendWithoutEnd(int fd, const TBytes& messages, const TBytes& query, bool copyId) const;

    SocketHandle udp_;
    SocketHandle tcp_;
    SocketHandle otherUdp_;
    SocketHandle wake_;
    std::vector<SocketHandle> heldOpen_;
    // A reply of a HeldUntilNextQuery step, with the address it goes to.
    TBytes heldReply_;
    sockaddr_storage heldPeer_{};
    socklen_t heldPeerLength_ = 0;
    int port_ = 0;

    std::vector<TBytes> Await(const std::vector<TBytes>& queries, const char* transport, std::size_t count,
                              std::chrono::milliseconds timeout) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable queryTaken_;  // signalled whenever a query is recorded
    std::vector<UdpStep> udpSteps_;
    std::vector<TcpStep> tcpSteps_;
    std::size_t nextUdp_ = 0;
    std::size_t nextTcp_ = 0;
    std::vector<TBytes> udpQueries_;
    std::vector<TBytes> tcpQueries_;

    std::thread thread_;
};

}  // namespace quenvar::testing
