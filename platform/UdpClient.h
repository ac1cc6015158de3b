#pragma once
// One UDP exchange partner: a socket connected to Host:Port, so that only
// datagrams from that very address and port are ever received.

#include <string>

#include "Bytes.h"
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

    // Sends the buffer as one datagram; looks Host up and connects on first use.
    void SendBuffer(const TBytes& buffer);

    // Waits at most timeoutMs for one datagram (0: only what is already there;
    // negative: without limit) and returns it whole; empty when nothing came.
    // An error reported on the socket (such as ICMP port unreachable) raises
    // EIdSocketError.
    TBytes ReceiveBuffer(int timeoutMs);

private:
    void Connect();
    SocketHandle socket_;
};

}  // namespace quenvar
