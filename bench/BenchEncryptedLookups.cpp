// COUNT lookups of NAME over one DNS over TLS or DNS over HTTPS connection, as
// a program would make them with the library: each lookup a resolver of its
// own, all sharing one connection. bench/compare-encrypted.sh times this
// process beside kdig asking the same questions.
//   bench_encrypted_lookups tls|https PORT CAFILE HOSTNAME COUNT NAME

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "IdQuenvar.h"

int main(int argc, char* argv[]) {
    if (argc != 7) {
        std::cerr << "usage: bench_encrypted_lookups tls|https PORT CAFILE HOSTNAME COUNT NAME\n";
        return 1;
    }
    const std::string transport = argv[1];
    const auto connections = std::make_shared<quenvar::TConnectionPool>();
    const int count = std::atoi(argv[5]);
    for (int i = 0; i < count; ++i) {
        quenvar::TIdQuenvar resolver;
        resolver.Host = "127.0.0.1";
        resolver.Port = std::atoi(argv[2]);
        resolver.Transport = transport == "https" ? quenvar::TTransport::HTTPS : quenvar::TTransport::TLS;
        resolver.Tls.CAFile = argv[3];
        resolver.Tls.Hostname = argv[4];
        resolver.Connections = connections;
        resolver.QueryType = {quenvar::qtA};
        try {
            resolver.Resolve(argv[6]);
        } catch (const quenvar::Exception& error) {
            std::cerr << "lookup " << i << ": " << error.Message() << "\n";
            return 2;
        }
        if (resolver.Results.Count() == 0) {
            std::cerr << "lookup " << i << ": no records\n";
            return 2;
        }
    }
    return 0;
}
