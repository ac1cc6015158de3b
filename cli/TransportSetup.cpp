/*
 * Carries the command line's transport choices into a resolver and words the warning for unchecked
 * certificates.
 */
#include "TransportSetup.h"

namespace quenvar::cli {

void ConfigureTransport(TIdQuenvar& resolver, const TCliOptions& options,
                        const std::shared_ptr<TConnectionPool>& connections) {
    resolver.Transport = options.Transport;
    resolver.Tls = options.Tls;
    resolver.HttpsUrl = options.HttpsUrl;
    resolver.HttpsGet = options.HttpsGet;
    resolver.Connections = connections;
}

std::string InsecureWarning(const TCliOptions& options) {
    // The warning brings its own newline, so either result can be written as it stands.
    if (!options.Tls.Insecure) return "";
    return "quenvar-cli: warning: --tls-insecure: the server's certificate is not checked; anyone on the path "
           "can read and change the answers\n";
}

}  // namespace quenvar::cli
