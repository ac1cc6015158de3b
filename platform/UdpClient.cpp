#include "UdpClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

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

namespace {

// Room for the largest datagram, kept for the next receive of the same
// thread and never cleared: recv writes what it brings, and only that is
// copied out. Clearing 64 KiB for every reply of a few hundred bytes would
// cost a lookup more than all its own work.
std::uint8_t* ReceiveArea() {
    thread_local const std::unique_ptr<std::uint8_t[]> area =
        std::make_unique_for_overwrite<std::uint8_t[]>(TIdUDPClient::MaxDatagram);
    return area.get();
}

}  // namespace

std::optional<TBytes> TIdUDPClient::ReceiveBuffer(int timeoutMs) { return ReceiveBuffer(Deadline(timeoutMs)); }

std::optional<TBytes> TIdUDPClient::ReceiveBuffer(const Deadline& deadline) {
    if (!socket_.IsOpen()) Connect();
    std::uint8_t* const area = ReceiveArea();
    const std::size_t room = std::min<std::size_t>(BufferSize, MaxDatagram);
    // Waiting comes first: a reply is hardly ever there the moment the query
    // has left, and a recv that finds nothing is a system call spent in vain.
    for (;;) {
        if (!WaitReady(socket_.Get(), POLLIN, deadline)) return std::nullopt;
        // MSG_TRUNC: the datagram's whole length, even where it is cut.
        ssize_t got = ::recv(socket_.Get(), area, room, MSG_TRUNC);
        if (got >= 0) {
            datagramSize_ = static_cast<std::size_t>(got);
            return TBytes(area, area + std::min(datagramSize_, room));
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) RaiseSocketError(errno);
    }
}

}  // namespace quenvar
