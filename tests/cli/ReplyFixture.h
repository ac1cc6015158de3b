#pragma once
// A resolver that has taken a reply given as hex, as it stands after a lookup
// (with EDNS or without) that received that reply.

#include <memory>
#include <string_view>

#include "IdQuenvar.h"

namespace quenvar::cli::testing {

inline std::unique_ptr<TIdQuenvar> ResolverAfterReply(std::string_view hex, std::string host = "192.0.2.53",
                                                      int port = 53, bool edns = false) {
    auto resolver = std::make_unique<TIdQuenvar>();
    resolver->Edns.Enabled = edns;
    resolver->Host = std::move(host);
    resolver->Port = port;
    const TBytes reply = FromHex(hex);
    resolver->Header.ID = static_cast<std::uint16_t>(reply.at(0) << 8 | reply.at(1));
    resolver->StoreRawReply(reply);
    resolver->ProcessReply(reply, true, true);
    return resolver;
}

}  // namespace quenvar::cli::testing
