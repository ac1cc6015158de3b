/*
 * Resolves a host text and port to one socket address in up to three steps, each tried when the
 * one before finds nothing: inet_pton for plain literals, getaddrinfo restricted to numeric hosts,
 * then a real name lookup. The first two ignore the requested IP version, which matters for names
 * alone.
 */
#include "HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "Exceptions.h"

namespace quenvar {

namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

int Lookup(const std::string& host, const std::string& service, int family, int flags, int socketType,
           AddrInfoList& result) {
    // The list is handed to result even on failure, where it is still null and nothing gets freed.
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    result.reset(list);
    return rc;
}

// The address of a plain IPv4 or IPv6 literal ("192.0.2.1", "2001:db8::1"),
// read without the resolver library's machinery; none for any other text
// (names, zone indexes, short IPv4 forms), which getaddrinfo then reads.
std::optional<TSocketAddress> PlainLiteral(const std::string& host, int port) {
    TSocketAddress address;
    const auto networkPort = htons(static_cast<std::uint16_t>(port));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.Storage);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = networkPort;
        address.Length = sizeof(sockaddr_in);
        return address;
    }
    // Both views share one storage, so the IPv6 attempt starts from zeroed bytes; flow label and
    // scope id stay 0.
    address = TSocketAddress();
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.Storage);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = networkPort;
        address.Length = sizeof(sockaddr_in6);
        return address;
    }
    return std::nullopt;
}

}  // namespace

TSocketAddress LookupHost(const std::string& host, int port, TIdIPVersion ipVersion, int socketType) {
    if (port < 0 || port > 65535) throw EIdSocketError(EINVAL, "Invalid port " + std::to_string(port));
    if (auto literal = PlainLiteral(host, port)) return *literal;
    const std::string service = std::to_string(port);

    AddrInfoList list;
    // AI_NUMERICHOST rules out a name query here, so forms such as "127.1" or "fe80::1%eth0" are
    // read in their own family.
    int rc = Lookup(host, service, AF_UNSPEC, AI_NUMERICHOST, socketType, list);
    if (rc != 0) {
        const int family = ipVersion == Id_IPv6 ? AF_INET6 : AF_INET;
        rc = Lookup(host, service, family, 0, socketType, list);
    }
    // EAI_SYSTEM says that the cause is in errno, which a later call could overwrite.
    if (rc == EAI_SYSTEM) RaiseSocketError(errno);
    if (rc != 0) throw EIdSocketError(rc, gai_strerror(rc));

    TSocketAddress address;
    // The first entry is taken and copied, because the list is freed on return.
    std::memcpy(&address.Storage, list->ai_addr, list->ai_addrlen);
    address.Length = list->ai_addrlen;
    return address;
}

}  // namespace quenvar
