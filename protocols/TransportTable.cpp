// The transports, one row each: the one place that says how a transport's
// exchanges and connections are made. A new transport is a file with its
// exchange and a row here.

#include <array>

#include "FramedConnection.h"
#include "MessageExchange.h"

namespace quenvar {

namespace {

const std::array<TTransportRow, 5> Rows{{
    {TTransport::UDP, "UDP", 53, false, MakeUdpExchange, nullptr},
    {TTransport::TCP, "TCP", 53, false, MakeTcpExchange, MakeTcpConnection},
    // RFC 7858, 3.1
    {TTransport::TLS, "TLS", 853, false, MakeTlsExchange, MakeTlsConnection},
    // ID 0, so that the same question gives the same request, which HTTP caches can keep.
    {TTransport::HTTPS, "HTTPS", 443, true, MakeHttpsExchange, nullptr},
    // RFC 9250, 4.1.1 and 4.2.1: port 853, ID 0 on every stream.
    {TTransport::QUIC, "QUIC", 853, true, MakeQuicExchange, nullptr},
}};

}  // namespace

const TTransportRow& TransportRow(TTransport transport) {
    for (const TTransportRow& row : Rows)
        if (row.Transport == transport) return row;
    return Rows.front();
}

std::string TransportName(TTransport transport) { return TransportRow(transport).Name; }

int DefaultPort(TTransport transport) { return TransportRow(transport).DefaultPort; }

TTlsSettings TlsChecking(const TTlsSettings& tls, const std::string& serverName) {
    TTlsSettings settings = tls;
    if (settings.Hostname.empty()) settings.Hostname = serverName;
    return settings;
}

}  // namespace quenvar
