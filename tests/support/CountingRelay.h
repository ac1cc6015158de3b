#pragma once
// A TCP relay for tests on 127.0.0.1 and a port the kernel picks, in front of
// a server's TCP, DoT or DoH port: it passes every byte both ways and counts
// the connections that clients open, so that a test can tell how many
// connections a run took. With closeAfterReplies N (plain DNS over TCP only)
// it reads the server's side as length-framed messages and ends a client's
// connection after the Nth whole reply, as a server does that takes only so
// many queries on one connection.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "Socket.h"

namespace quenvar::testing {

class CountingRelay {
public:
    explicit CountingRelay(int targetPort, std::size_t closeAfterReplies = 0);
    ~CountingRelay();
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;

    int Port() const { return port_; }
    // Connections accepted so far.
    int Connections() const { return connections_; }

private:
    void Accept();
    void Relay(SocketHandle client);

    int targetPort_;
    std::size_t closeAfterReplies_;
    SocketHandle listener_;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::jthread> relays_;
    std::jthread acceptor_;
};

}  // namespace quenvar::testing
