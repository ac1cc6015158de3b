/*
 * Accepts connections on a loopback port and forwards each to the target port on a thread of its
 * own. The constructor starts the accepting thread last, once the listener and its port are known;
 * Accept counts each connection and hands its socket to Relay. Relay copies bytes both ways or,
 * with a reply limit, holds the server's bytes back until they form whole messages. The threads
 * share the flag stopping_ and look at it between short polls, which lets the destructor join
 * them.
 */
#include "CountingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "Bytes.h"

namespace quenvar::testing {

namespace {

// The longest a thread waits in one poll, and so roughly how late an idle one notices stopping_.
constexpr int PollStepMs = 50;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed peer
// into an error, where SIGPIPE would end the test process. A size of 0 succeeds without sending,
// which Relay needs when no whole reply has arrived yet.
bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// How many bytes at the front of stream are whole framed messages, and how
// many messages that is, counting no further than limit.
std::size_t WholeFramesPrefix(const TBytes& stream, std::size_t limit, std::size_t& frames) {
    std::size_t at = 0;
    frames = 0;
    while (frames < limit && at + 2 <= stream.size()) {
        // The length is big-endian and does not count its own two bytes: 01 2C announces 300, so
        // the frame takes 302. For the stream 00 02 AA BB 00 05 01 the first frame ends at 4, the
        // second would need 11 of 7 bytes, and the result is 4 with one frame.
        const std::size_t length = static_cast<std::size_t>(stream[at] << 8 | stream[at + 1]);
        if (at + 2 + length > stream.size()) break;
        at += 2 + length;
        ++frames;
    }
    return at;
}

}  // namespace

CountingRelay::CountingRelay(int targetPort, std::size_t closeAfterReplies)
    : targetPort_(targetPort), closeAfterReplies_(closeAfterReplies),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (!listener_.IsOpen()) throw std::runtime_error("relay: no socket");
    const int yes = 1;
    ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was.
    sockaddr_in address = Loopback(0);
    if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.Get(), 64) != 0)
        throw std::runtime_error("relay: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::jthread([this] { Accept(); });
}

// The order matters. The flag goes up first, then assigning an empty jthread joins the acceptor,
// and only then are the relay threads joined. Clearing relays_ earlier could collide with the
// acceptor still adding to it.
CountingRelay::~CountingRelay() {
    stopping_ = true;
    acceptor_ = {};
    relays_.clear();
}

// Only this thread touches relays_ until the destructor has joined it, so the vector needs no
// lock. Ended relay threads stay in it until then.
void CountingRelay::Accept() {
    while (!stopping_) {
        pollfd ready{listener_.Get(), POLLIN, 0};
        if (::poll(&ready, 1, PollStepMs) <= 0) continue;
        SocketHandle client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.IsOpen()) continue;
        // Counted before the target is contacted, so a client counts even if the target refuses
        // the connection.
        ++connections_;
        relays_.emplace_back([this, socket = std::move(client)]() mutable { Relay(std::move(socket)); });
    }
}

void CountingRelay::Relay(SocketHandle client) {
    SocketHandle server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in target = Loopback(targetPort_);
    if (::connect(server.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return;
    TBytes fromServer;  // with closeAfterReplies: what is not yet a whole reply
    std::size_t repliesPassed = 0;
    std::uint8_t chunk[16384];
    while (!stopping_) {
        pollfd ready[2] = {{client.Get(), POLLIN, 0}, {server.Get(), POLLIN, 0}};
        if (::poll(ready, 2, PollStepMs) <= 0) continue;
        // Any event leads to recv, so a hang-up or an error shows as a result of 0 or less and
        // ends the relay.
        if (ready[0].revents != 0) {
            const ssize_t got = ::recv(client.Get(), chunk, sizeof chunk, 0);
            if (got <= 0 || !SendAll(server.Get(), chunk, static_cast<std::size_t>(got))) return;
        }
        if (ready[1].revents != 0) {
            const ssize_t got = ::recv(server.Get(), chunk, sizeof chunk, 0);
            if (got <= 0) return;
            // Without a limit the bytes pass unexamined, as encrypted streams require: they have
            // no DNS length prefix to read.
            if (closeAfterReplies_ == 0) {
                if (!SendAll(client.Get(), chunk, static_cast<std::size_t>(got))) return;
                continue;
            }
            fromServer.insert(fromServer.end(), chunk, chunk + got);
            std::size_t frames = 0;
            // Asks only for the replies still allowed: with a limit of 3 and 2 passed, one more
            // frame at most. The subtraction cannot wrap, because the relay returns as soon as the
            // limit is reached.
            const std::size_t whole = WholeFramesPrefix(fromServer, closeAfterReplies_ - repliesPassed, frames);
            if (!SendAll(client.Get(), fromServer.data(), whole)) return;
            // What remains is the start of an unfinished reply, completed by later reads, or bytes
            // past the limit, which the client never gets.
            fromServer.erase(fromServer.begin(), fromServer.begin() + static_cast<std::ptrdiff_t>(whole));
            repliesPassed += frames;
            // Enough on this connection: it ends, whatever is still asked on
            // it, with a goodbye; what the client still sends is read and
            // dropped until it closes too, so that no reset takes away
            // replies it has not read yet.
            if (repliesPassed == closeAfterReplies_) {
                ::shutdown(client.Get(), SHUT_WR);
                // The flag is checked here too, so a client that never closes cannot hold up the
                // destructor.
                while (!stopping_) {
                    pollfd pending{client.Get(), POLLIN, 0};
                    if (::poll(&pending, 1, PollStepMs) == 0) continue;
                    if (::recv(client.Get(), chunk, sizeof chunk, 0) <= 0) break;
                }
                return;
            }
        }
    }
}

}  // namespace quenvar::testing
