#include "UdpClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "Deadline.h"
#include "Exceptions.h"

namespace quenvar {

void TIdUDPClient::Connect() {
    TSocketAddress address = LookupHost(Host, Port, IPVersion, SOCK_DGRAM);
    SocketHandle handle(::socket(address.Family(), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!handle.IsOpen()) RaiseSocketError(errno);
    if (::connect(handle.Get(), address.Raw(), address.Length) != 0) RaiseSocketError(errno);
    socket_ = std::move(handle);
}

void TIdUDPClient::SendBuffer(const TBytes& buffer) {
    if (!socket_.IsOpen()) Connect();
    for (;;) {
        ssize_t sent = ::send(socket_.Get(), buffer.data(), buffer.size(), MSG_NOSIGNAL);
        if (sent >= 0) return;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitReady(socket_.Get(), POLLOUT, Deadline(-1));
            continue;
        }
        RaiseSocketError(errno);
    }
}

TBytes TIdUDPClient::ReceiveBuffer(int timeoutMs) {
    if (!socket_.IsOpen()) Connect();
    Deadline deadline(timeoutMs);
    TBytes buffer(BufferSize);
    for (;;) {
        // MSG_TRUNC: the datagram's whole length, even where it is cut.
        ssize_t got = ::recv(socket_.Get(), buffer.data(), buffer.size(), MSG_TRUNC);
        if (got >= 0) {
            datagramSize_ = static_cast<std::size_t>(got);
            buffer.resize(std::min(datagramSize_, buffer.size()));
            return buffer;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) RaiseSocketError(errno);
        if (!WaitReady(socket_.Get(), POLLIN, deadline)) return {};
    }
}

}  // namespace quenvar
