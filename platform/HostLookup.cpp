#include "HostLookup.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "Exceptions.h"

namespace quenvar {

namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

int Lookup(const std::string& host, const std::string& service, int family, int flags, int socketType,
           AddrInfoList& result) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    result.reset(list);
    return rc;
}

}  // namespace

TSocketAddress LookupHost(const std::string& host, int port, TIdIPVersion ipVersion, int socketType) {
    if (port < 0 || port > 65535) throw EIdSocketError(EINVAL, "Invalid port " + std::to_string(port));
    const std::string service = std::to_string(port);

    AddrInfoList list;
    int rc = Lookup(host, service, AF_UNSPEC, AI_NUMERICHOST, socketType, list);
    if (rc != 0) {
        const int family = ipVersion == Id_IPv6 ? AF_INET6 : AF_INET;
        rc = Lookup(host, service, family, 0, socketType, list);
    }
    if (rc == EAI_SYSTEM) RaiseSocketError(errno);
    if (rc != 0) throw EIdSocketError(rc, gai_strerror(rc));

    TSocketAddress address;
    std::memcpy(&address.Storage, list->ai_addr, list->ai_addrlen);
    address.Length = list->ai_addrlen;
    return address;
}

}  // namespace quenvar
