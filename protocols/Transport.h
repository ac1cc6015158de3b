#pragma once
// The ways a query travels to the server.

#include <string>

namespace quenvar {

enum class TTransport {
    UDP,    // one datagram each way; TCP again for a truncated answer
    TCP,    // length-framed messages (RFC 1035, 4.2.2)
};

// "UDP" or "TCP": the one name that every output form shows.
std::string TransportName(TTransport transport);

}  // namespace quenvar
