// The server cookies a client keeps, one per server it asked.

#include "Edns.h"

namespace quenvar {

TBytes TCookieJar::ServerCookie(const std::string& host, std::int32_t port) const {
    const auto kept = servers_.find({host, port});
    return kept == servers_.end() ? TBytes() : kept->second;
}

void TCookieJar::KeepServerCookie(const std::string& host, std::int32_t port, TBytes cookie) {
    servers_[{host, port}] = std::move(cookie);
}

}  // namespace quenvar
