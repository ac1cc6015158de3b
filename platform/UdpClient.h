#pragma once
// One UDP exchange partner: a socket connected to Host:Port, so that only
// datagrams from that very address and port are ever received.

#include <optional>
#include <string>

#include "Bytes.h"
#include "Deadline.h"
#include "HostLookup.h"
#include "Socket.h"

namespace quenvar {

class TIdUDPClient {
public:
    // The largest datagram that UDP can carry; a reply is always received whole.
    static constexpr int MaxDatagram = 65535;

    std::string Host;
    int Port = 0;
    TIdIPVersion IPVersion = Id_IPv4;
    // The most bytes of a datagram that ReceiveBuffer takes: a longer one is
    // cut there, and DatagramSize says how long it was.
    std::size_t BufferSize = MaxDatagram;

    // Sends the buffer as one datagram; looks Host up and connects on first use.
    void SendBuffer(const TBytes& buffer);

    // Waits at most timeoutMs for one datagram (0: only what is already there;
    // negative: without limit) and returns it whole; nothing when none came
    // (a datagram of no bytes is one that came). An error reported on the
    // socket (such as ICMP port unreachable) raises EIdSocketError.
    std::optional<TBytes> ReceiveBuffer(int timeoutMs);
    // The same, waiting until the deadline; once it has passed, only what is
    // already there.
    std::optional<TBytes> ReceiveBuffer(const Deadline& deadline);

    // The length of the last datagram received, before any cut.
    std::size_t DatagramSize() const { return datagramSize_; }

private:
    void Connect();
    SocketHandle socket_;
    std::size_t datagramSize_ = 0;
};

}  // namespace quenvar
