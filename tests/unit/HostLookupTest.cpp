// Server texts that are address literals become socket addresses without any
// name lookup: the family, the address bytes and the port in network order.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>

#include "Exceptions.h"
#include "HostLookup.h"

namespace quenvar {
namespace {

// The address and port as text: "192.0.2.1 53", "2001:db8::1 5353".
std::string Shown(const TSocketAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.Family() == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address.Storage);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return std::string(text) + " " + std::to_string(ntohs(v4->sin_port));
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address.Storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return std::string(text) + " " + std::to_string(ntohs(v6->sin6_port));
}

TEST(LookupHost, AddressLiteralsInTheirOwnFamily) {
    const struct {
        const char* Host;
        int Port;
        TIdIPVersion Version;
        int Family;
        socklen_t Length;
        const char* Shown;
    } cases[] = {
        {"192.0.2.1", 53, Id_IPv4, AF_INET, sizeof(sockaddr_in), "192.0.2.1 53"},
        {"127.0.0.1", 65535, Id_IPv6, AF_INET, sizeof(sockaddr_in), "127.0.0.1 65535"},
        {"2001:db8::1", 5353, Id_IPv4, AF_INET6, sizeof(sockaddr_in6), "2001:db8::1 5353"},
        {"::1", 258, Id_IPv6, AF_INET6, sizeof(sockaddr_in6), "::1 258"},
        {"::ffff:192.0.2.1", 53, Id_IPv4, AF_INET6, sizeof(sockaddr_in6), "::ffff:192.0.2.1 53"},
        // The short forms of IPv4 that inet_aton knows are still numeric.
        {"127.1", 53, Id_IPv4, AF_INET, sizeof(sockaddr_in), "127.0.0.1 53"},
    };
    for (const auto& c : cases) {
        const TSocketAddress address = LookupHost(c.Host, c.Port, c.Version, SOCK_DGRAM);
        EXPECT_EQ(address.Family(), c.Family) << c.Host;
        EXPECT_EQ(address.Length, c.Length) << c.Host;
        EXPECT_EQ(Shown(address), c.Shown) << c.Host;
    }
}

TEST(LookupHost, PortOutsideTheRangeIsASocketError) {
    for (const int port : {-1, 65536}) {
        try {
            LookupHost("192.0.2.1", port, Id_IPv4, SOCK_DGRAM);
            ADD_FAILURE() << port << ": no error";
        } catch (const EIdSocketError& error) {
            EXPECT_EQ(error.Message(), "Socket Error # 22\r\nInvalid port " + std::to_string(port));
        }
    }
}

}  // namespace
}  // namespace quenvar
