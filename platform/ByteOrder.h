#pragma once
// Host/network byte-order conversions of the socket layer.

#include <arpa/inet.h>

#include <cstdint>

namespace quenvar {

inline std::uint16_t HostToNetwork(std::uint16_t value) { return htons(value); }
inline std::uint16_t NetworkToHost(std::uint16_t value) { return ntohs(value); }
inline std::uint32_t HostToNetwork(std::uint32_t value) { return htonl(value); }
inline std::uint32_t NetworkToHost(std::uint32_t value) { return ntohl(value); }

}  // namespace quenvar
