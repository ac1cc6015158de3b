#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quenvar::testing {

namespace {

// The number reported is whatever errno holds at this point, so a call made between the failure
// and this one can change it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("scripted server: " + what + " failed: errno " + std::to_string(errno));
}

// A socket address for a numeric loopback address ("127.0.0.1" or "::1").
struct Endpoint {
    sockaddr_storage Storage{};
    socklen_t Length = 0;
    int Family() const { return Storage.ss_family; }
    sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&Storage); }
};

Endpoint MakeEndpoint(const std::string& address, int port) {
    Endpoint endpoint;
    // Both pointers view the same storage; the family whose parser accepts the text decides which
    // layout is filled in.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&endpoint.Storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&endpoint.Storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        endpoint.Length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        endpoint.Length = sizeof *v6;
    } else {
        throw std::runtime_error("scripted server: not a numeric address: " + address);
    }
    return endpoint;
}

// A failed bind comes back as a handle that is not open, so that the constructor can try another
// port; other failures throw. Port 0 leaves the choice to the kernel.
SocketHandle BoundSocket(int type, const std::string& address, int port) {
    Endpoint endpoint = MakeEndpoint(address, port);
    SocketHandle handle(::socket(endpoint.Family(), type | SOCK_CLOEXEC, 0));
    if (!handle.IsOpen()) Fail("socket");
    // Lets a fixed port be bound again while connections of an earlier server still linger in
    // TIME_WAIT.
    int on = 1;
    ::setsockopt(handle.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(handle.Get(), endpoint.Raw(), endpoint.Length) != 0) return SocketHandle();
    return handle;
}

int LocalPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) Fail("getsockname");
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Reads exactly count bytes, giving up after a few seconds of silence.
bool ReadExactly(int fd, std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        pollfd entry{fd, POLLIN, 0};
        // The five seconds apply to each wait, not to the whole read: a peer sending one byte
        // every four seconds is never cut off.
        if (::poll(&entry, 1, 5000) <= 0) return false;
        ssize_t got = ::recv(fd, into + done, count - done, 0);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// False once the peer is gone.
bool SendAll(int fd, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process. A send may take only part of the data, hence the
        // loop.
        ssize_t sent = ::send(fd, data, count, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Sleeps for the pause; false when the server is told to stop meanwhile.
bool Pause(int wakeFd, int pauseMs) {
    pollfd entry{wakeFd, POLLIN, 0};
    // Zero means the full pause went by. The eventfd is left unread, so it stays readable and Run
    // sees the stop as well.
    return ::poll(&entry, 1, pauseMs) == 0;
}

void CopyIdAt(TBytes& target, std::size_t at, const TBytes& query) {
    // A query or target too short to hold the two bytes leaves the target as it was.
    if (query.size() >= 2 && target.size() >= at + 2) {
        target[at] = query[0];
        target[at + 1] = query[1];
    }
}

// Every message of a stream of framed messages gets the query's identifier,
// as a server's zone transfer does; a message cut short still gets it when
// its first two bytes are there.
void CopyIdIntoFrames(TBytes& stream, const TBytes& query, std::size_t frames) {
    // The length prefix does not count itself: in 00 03 AA BB CC 00 02 DD EE the first identifier
    // goes to offset 2, the next frame starts at 0 + 2 + 3 = 5, and its identifier goes to offset
    // 7.
    for (std::size_t at = 0; at + 2 <= stream.size() && frames > 0; at += 2 + (stream[at] << 8 | stream[at + 1]), --frames)
        CopyIdAt(stream, at + 2, query);
}

int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// The bytes waiting unread in the receive queue of the UDP socket on
// localPort that is connected to remotePort, as /proc/net/udp (or udp6)
// lists it: "sl local_address rem_address st tx_queue:rx_queue ...", ports
// and queue sizes in hex. Nothing once no such socket is open.
std::optional<std::size_t> UnreadUdpBytes(int family, int localPort, int remotePort) {
    std::ifstream table(family == AF_INET6 ? "/proc/net/udp6" : "/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the column heads
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (!(fields >> slot >> local >> remote >> state >> queues)) continue;
        const auto port = [](const std::string& address) {
            const auto colon = address.rfind(':');
            return colon == std::string::npos ? -1 : std::stoi(address.substr(colon + 1), nullptr, 16);
        };
        if (port(local) != localPort || port(remote) != remotePort) continue;
        const auto colon = queues.find(':');
        if (colon == std::string::npos) return std::nullopt;
        return static_cast<std::size_t>(std::stoul(queues.substr(colon + 1), nullptr, 16));
    }
    return std::nullopt;
}

// Waits until the client at peer has read most of what was sent to it: on
// loopback a datagram that finds the client's receive queue full is dropped
// without a word. A client whose socket is gone, or one that reads nothing
// for the await time, is waited for no more. False when the server is told
// to stop meanwhile.
bool AwaitRoomAtPeer(int wakeFd, int serverPort, const sockaddr_storage& peer) {
    constexpr std::size_t Room = 32 * 1024;  // well below the default queue of 208 KiB
    const auto giveUp = std::chrono::steady_clock::now() + ScriptedServer::kAwaitTimeout;
    for (;;) {
        const auto unread = UnreadUdpBytes(peer.ss_family, PortOf(peer), serverPort);
        if (!unread || *unread < Room || std::chrono::steady_clock::now() > giveUp) return true;
        if (!Pause(wakeFd, 1)) return false;
    }
}

}  // namespace

TcpStep TcpStep::Answer(const TBytes& message, bool copyId) { return TcpStep{Framed(message), copyId, {}, false}; }

TBytes Framed(const TBytes& message) {
    // Sized once and filled in place: g++ 12 misreads an insert behind an
    // initializer-list vector as writing out of bounds (-Warray-bounds).
    TBytes framed(2 + message.size());
    // High byte first: 300 bytes give 01 2C. The prefix can express sizes up to 65535.
    framed[0] = static_cast<std::uint8_t>(message.size() >> 8);
    framed[1] = static_cast<std::uint8_t>(message.size() & 0xFF);
    std::copy(message.begin(), message.end(), framed.begin() + 2);
    return framed;
}

int UnusedUdpPort() {
    SocketHandle probe = BoundSocket(SOCK_DGRAM, "127.0.0.1", 0);
    if (!probe.IsOpen()) Fail("bind");
    return LocalPort(probe.Get());
}

int UnusedTcpPort() {
    // Bound but never listening: the kernel refuses connections to it.
    static SocketHandle probe = BoundSocket(SOCK_STREAM, "127.0.0.1", 0);
    // The socket is made on the first call, so later calls return the same port; if that bind
    // failed, they throw too.
    if (!probe.IsOpen()) Fail("bind");
    return LocalPort(probe.Get());
}

ScriptedServer::ScriptedServer(const std::string& address, int port) {
    // UDP and TCP share one port: take the kernel's UDP choice (or the port
    // given) and claim it for TCP too.
    for (int attempt = 0; attempt < 50 && !tcp_.IsOpen(); ++attempt) {
        // With port 0 each attempt draws a UDP port, say 40001, and then tries TCP on 40001; if
        // that is taken, the next attempt draws again.
        udp_ = BoundSocket(SOCK_DGRAM, address, port);
        if (!udp_.IsOpen()) Fail("bind udp to " + address);
        port_ = LocalPort(udp_.Get());
        tcp_ = BoundSocket(SOCK_STREAM, address, port_);
    }
    if (!tcp_.IsOpen()) Fail("bind tcp");
    // Listening begins before the constructor returns, so a client may connect at once and wait in
    // the backlog until Run accepts it.
    if (::listen(tcp_.Get(), 16) != 0) Fail("listen");
    otherUdp_ = BoundSocket(SOCK_DGRAM, address, 0);
    wake_ = SocketHandle(::eventfd(0, EFD_CLOEXEC));
    if (!otherUdp_.IsOpen() || !wake_.IsOpen()) Fail("setup");
    // Started last, because Run uses the sockets and the eventfd without a lock.
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    // An eventfd takes eight-byte writes. The signal must come before the join, since Run polls
    // without a timeout; a read in progress in ServeTcp does not watch it and may delay the join
    // by seconds.
    std::uint64_t one = 1;
    (void)!::write(wake_.Get(), &one, sizeof one);
    thread_.join();
}

void ScriptedServer::ScriptUdp(std::vector<UdpStep> steps) {
    std::lock_guard lock(mutex_);
    udpSteps_ = std::move(steps);
    // A new script starts at its first step, but queries already recorded stay.
    nextUdp_ = 0;
}

void ScriptedServer::ScriptTcp(std::vector<TcpStep> steps) {
    std::lock_guard lock(mutex_);
    tcpSteps_ = std::move(steps);
    nextTcp_ = 0;
}

std::vector<TBytes> ScriptedServer::UdpQueries() const {
    std::lock_guard lock(mutex_);
    return udpQueries_;
}

std::vector<TBytes> ScriptedServer::TcpQueries() const {
    std::lock_guard lock(mutex_);
    return tcpQueries_;
}

std::vector<TBytes> ScriptedServer::AwaitUdpQueries(std::size_t count, std::chrono::milliseconds timeout) const {
    return Await(udpQueries_, "UDP", count, timeout);
}

std::vector<TBytes> ScriptedServer::AwaitTcpQueries(std::size_t count, std::chrono::milliseconds timeout) const {
    return Await(tcpQueries_, "TCP", count, timeout);
}

std::vector<TBytes> ScriptedServer::Await(const std::vector<TBytes>& queries, const char* transport, std::size_t count,
                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count is a total since construction, so queries taken earlier satisfy it at once, and
    // the result may hold more than asked for. The predicate runs under the lock, which makes
    // reading the live list through the reference sound.
    if (!queryTaken_.wait_for(lock, timeout, [&] { return queries.size() >= count; }))
        throw std::runtime_error("scripted server: waited " + std::to_string(timeout.count()) + " ms for " +
                                 std::to_string(count) + " " + transport + " queries, received " +
                                 std::to_string(queries.size()));
    return queries;
}

void ScriptedServer::Run() {
    for (;;) {
        pollfd entries[3] = {{udp_.Get(), POLLIN, 0}, {tcp_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at first, so a stop wins over queries still pending.
        if (entries[2].revents) return;
        if (entries[0].revents) ServeUdp();
        if (entries[1].revents) ServeTcp();
    }
}

void ScriptedServer::ServeUdp() {
    TBytes query(65535);
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    ssize_t got = ::recvfrom(udp_.Get(), query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (got < 0) return;
    query.resize(static_cast<std::size_t>(got));

    UdpStep step = UdpStep::Silent();
    {
        std::lock_guard lock(mutex_);
        udpQueries_.push_back(query);
        if (nextUdp_ < udpSteps_.size()) step = udpSteps_[nextUdp_++];
    }
    queryTaken_.notify_all();
    if (heldPeerLength_ != 0) {
        ::sendto(udp_.Get(), heldReply_.data(), heldReply_.size(), 0, reinterpret_cast<sockaddr*>(&heldPeer_),
                 heldPeerLength_);
        heldPeerLength_ = 0;
    }
    // In bursts that fit the client's queue, and the step's own datagram
    // only once there is room for it too.
    constexpr std::size_t StrayBurst = 32;
    for (std::size_t i = 0; i < step.StrayCount; ++i) {
        if (i % StrayBurst == 0 && !AwaitRoomAtPeer(wake_.Get(), port_, peer)) return;
        const TBytes stray = step.Stray(query, i);
        ::sendto(udp_.Get(), stray.data(), stray.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
    }
    if (step.StrayCount > 0 && !AwaitRoomAtPeer(wake_.Get(), port_, peer)) return;
    if (step.What == UdpStep::Kind::Silence) return;
    if (step.Make) step.Reply = step.Make(query);
    if (step.CopyId) CopyIdAt(step.Reply, 0, query);
    if (step.What == UdpStep::Kind::HeldUntilNextQuery) {
        heldReply_ = step.Reply;
        heldPeer_ = peer;
        heldPeerLength_ = peerLength;
        return;
    }
    if (step.DelayMs > 0 && !Pause(wake_.Get(), step.DelayMs)) return;
    const int from = step.What == UdpStep::Kind::ReplyFromOtherPort ? otherUdp_.Get() : udp_.Get();
    ::sendto(from, step.Reply.data(), step.Reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
}

void ScriptedServer::ServeTcp() {
    SocketHandle connection(::accept4(tcp_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.IsOpen()) return;
    std::uint8_t prefix[2];
    if (!ReadExactly(connection.Get(), prefix, 2)) return;
    TBytes query(static_cast<std::size_t>(prefix[0] << 8 | prefix[1]));
    if (!ReadExactly(connection.Get(), query.data(), query.size())) return;

    TcpStep step{{}, false, {}, false};
    {
        std::lock_guard lock(mutex_);
        tcpQueries_.push_back(query);
        if (nextTcp_ < tcpSteps_.size()) step = tcpSteps_[nextTcp_++];
    }
    queryTaken_.notify_all();
    if (step.Make) step.Stream = step.Make(query);
    if (step.CopyId) CopyIdIntoFrames(step.Stream, query, step.FramesGivenTheId);

    std::size_t sent = 0;
    for (std::size_t piece : step.Pieces) {
        piece = std::min(piece, step.Stream.size() - sent);
        // A client that gave up ends the dripping, and so does the server's end.
        if (!SendAll(connection.Get(), step.Stream.data() + sent, piece) || !Pause(wake_.Get(), step.PauseMs)) return;
        sent += piece;
    }
    if (!SendAll(connection.Get(), step.Stream.data() + sent, step.Stream.size() - sent)) return;
    if (!step.Endless.empty()) SendWithoutEnd(connection.Get(), step.Endless, query, step.CopyId);
    if (step.HoldOpen) heldOpen_.push_back(std::move(connection));
}

void ScriptedServer::SendWithoutEnd(int fd, const TBytes& messages, const TBytes& query, bool copyId) const {
    // Many copies in one send, so that the client never waits on the server.
    TBytes block;
    while (block.size() < 60000) block.insert(block.end(), messages.begin(), messages.end());
    if (copyId) CopyIdIntoFrames(block, query, static_cast<std::size_t>(-1));
    const auto until = std::chrono::steady_clock::now() + TcpStep::EndlessFor;
    while (std::chrono::steady_clock::now() < until && Pause(wake_.Get(), 0))
        if (!SendAll(fd, block.data(), block.size())) return;
}

}  // namespace quenvar::testing
