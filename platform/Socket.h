#pragma once
// A socket descriptor that closes itself.

#include <unistd.h>

#include <utility>

namespace quenvar {

class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : fd_(fd) {}
    SocketHandle(SocketHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() { Close(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

// Waits until fd is ready for the poll events or the deadline passes; retries
// on EINTR. Returns false on time-out, raises EIdSocketError on failure.
class Deadline;
bool WaitReady(int fd, short events, const Deadline& deadline);

// Asks the kernel to acknowledge the next segments on a TCP socket at once
// instead of delaying the ACK. A server that writes pipelined replies one by
// one, each held back until the last one is acknowledged (Nagle), would
// otherwise wait out the delayed ACK (40 ms) every few replies. The mode wears
// off by itself, so it is asked for again after reads and before waits.
void AckPromptly(int fd);

}  // namespace quenvar
