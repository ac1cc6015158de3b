/*
 * Moves bytes over a non-blocking TCP socket: each operation tries the system call first and
 * waits, within its deadline, only when the socket is not ready. Reads are served from a receive
 * buffer that one recv may fill with several replies, so the buffer's state belongs to the current
 * connection. The client resolves its host and hands the address to its handler, its own or a
 * borrowed one.
 */
#include "TcpClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "Deadline.h"
#include "Exceptions.h"

namespace quenvar {

void TIdIOHandler::Open(const TSocketAddress& address) {
    Close();
    SocketHandle handle(::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!handle.IsOpen()) RaiseSocketError(errno);
    if (::connect(handle.Get(), address.Raw(), address.Length) != 0) {
        if (errno != EINPROGRESS) RaiseSocketError(errno);
        if (!WaitReady(handle.Get(), POLLOUT, StepDeadline(ConnectTimeout))) throw EIdConnectTimeout();
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means that the attempt has ended. SO_ERROR tells how, as a value of its
        // own and not through errno.
        if (::getsockopt(handle.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) RaiseSocketError(errno);
        if (error != 0) RaiseSocketError(error);
    }
    // Pipelined queries are small writes that follow each other before any
    // reply: Nagle's algorithm would hold each behind the last one's ACK.
    const int noDelay = 1;
    ::setsockopt(handle.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // Stored only once connected: a failure above closes the local handle and leaves this handler
    // unconnected.
    socket_ = std::move(handle);
}

void TIdIOHandler::Close() {
    socket_.Close();
    // Bytes left from this connection must not be served as the start of the next one's replies.
    receivedStart_ = 0;
    receivedEnd_ = 0;
}

void TIdIOHandler::Write(const TBytes& bytes) {
    std::size_t done = 0;
    // One deadline for the whole write, however many partial sends it takes.
    const Deadline deadline = StepDeadline(ReadTimeout);
    while (done < bytes.size()) {
        ssize_t sent = ::send(socket_.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) RaiseSocketError(errno);
        if (!WaitReady(socket_.Get(), POLLOUT, deadline)) RaiseSocketError(ETIMEDOUT);
    }
}

// A single message goes out without being copied, and an empty list writes nothing.
void TIdIOHandler::WriteEach(const std::vector<TBytes>& messages) {
    if (messages.size() == 1) return Write(messages.front());
    TBytes joined;
    for (const TBytes& message : messages) joined.insert(joined.end(), message.begin(), message.end());
    if (!joined.empty()) Write(joined);
}

void TIdIOHandler::WriteUInt16(std::uint16_t value) {
    Write({static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
}

TBytes TIdIOHandler::ReadBytes(std::size_t count) {
    TBytes bytes(count);
    std::size_t done = 0;
    // Set once for all count bytes, so a peer that trickles them in cannot stretch the read.
    const Deadline deadline = StepDeadline(ReadTimeout);
    while (done < count) {
        if (receivedStart_ < receivedEnd_) {
            // With 500 bytes buffered and 2 asked for, 2 are taken and 498 stay for later calls.
            const std::size_t taken = std::min(count - done, receivedEnd_ - receivedStart_);
            std::copy_n(received_.get() + receivedStart_, taken, bytes.begin() + static_cast<std::ptrdiff_t>(done));
            done += taken;
            receivedStart_ += taken;
            continue;
        }
        // A peer that sends without pause never lets a read wait: the
        // deadline is looked at before every read of the socket as well.
        if (deadline.RemainingMs() == 0) throw EIdReadTimeout();
        if (received_ == nullptr) received_ = std::make_unique_for_overwrite<std::uint8_t[]>(ReceiveSize);
        // Reached only when the buffer is used up, so starting again at its front loses nothing.
        receivedStart_ = 0;
        receivedEnd_ = 0;
        ssize_t got = ::recv(socket_.Get(), received_.get(), ReceiveSize, 0);
        if (got > 0) {
            receivedEnd_ = static_cast<std::size_t>(got);
            AckPromptly(socket_.Get());
            continue;
        }
        if (got == 0) throw EIdConnClosedGracefully();
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) RaiseSocketError(errno);
        if (!WaitReady(socket_.Get(), POLLIN, deadline)) throw EIdReadTimeout();
    }
    return bytes;
}

// High byte first, as in network order: 0x01 0x2C gives 300.
std::uint16_t TIdIOHandler::ReadUInt16() {
    TBytes two = ReadBytes(2);
    return static_cast<std::uint16_t>(two[0] << 8 | two[1]);
}

// A given handler must outlive the client, whose destructor still uses it. ownHandler_ is declared
// before handler_ and so is already made when its pointer is taken.
TIdTCPClient::TIdTCPClient(TIdIOHandler* ioHandler)
    : ownHandler_(ioHandler ? nullptr : std::make_unique<TIdIOHandler>()),
      handler_(ioHandler ? ioHandler : ownHandler_.get()) {}

// Closes a borrowed handler's connection too, though the handler itself stays with its owner.
TIdTCPClient::~TIdTCPClient() { handler_->Close(); }

void TIdTCPClient::Connect() { handler_->Open(LookupHost(Host, Port, IPVersion, SOCK_STREAM)); }

void TIdTCPClient::Disconnect() { handler_->Close(); }

}  // namespace quenvar
