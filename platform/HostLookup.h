#pragma once
// Turns the server text that a user typed into a socket address.

#include <sys/socket.h>

#include <string>

namespace quenvar {

// The address family used to look up a server given by host name.
enum TIdIPVersion { Id_IPv4, Id_IPv6 };

struct TSocketAddress {
    sockaddr_storage Storage{};
    socklen_t Length = 0;

    int Family() const { return Storage.ss_family; }
    const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&Storage); }
};

// An address literal is taken in its own family (an IPv6 literal is reached over
// IPv6 whatever ipVersion says); a host name is looked up in the family of
// ipVersion. A failed lookup raises EIdSocketError with the resolver library's
// error number and text; a port outside 0..65535 raises EIdSocketError(EINVAL).
TSocketAddress LookupHost(const std::string& host, int port, TIdIPVersion ipVersion, int socketType);

}  // namespace quenvar
