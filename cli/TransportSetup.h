#pragma once
// The command line's transport: the resolver set up for TCP, TLS or HTTPS, the
// connections that all lookups of one run share, and how the transport is named.

#include <memory>
#include <string>

#include "IdQuenvar.h"
#include "Options.h"

namespace quenvar::cli {

// Sets the transport and its checks from the options. Every resolver handed
// the same connections uses one TLS or HTTP/2 connection: the types of one
// run share one handshake.
void ConfigureTransport(TIdQuenvar& resolver, const TCliOptions& options,
                        const std::shared_ptr<TConnectionPool>& connections);

// The line written to stderr when --tls-insecure turns the checks off;
// empty when the checks are on.
std::string InsecureWarning(const TCliOptions& options);

}  // namespace quenvar::cli
