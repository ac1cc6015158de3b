// The test kit's DoQ server as a program of its own, for
// bench/compare-quic.sh: in front of a DNS server on 127.0.0.1, with the
// certificate and key given, it prints its port and serves until its
// standard input ends.
//   bench_doq_server CERTIFICATE KEY UPSTREAM_PORT

#include <iostream>
#include <string>

#include "DoqServer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: bench_doq_server CERTIFICATE KEY UPSTREAM_PORT\n";
        return 1;
    }
    try {
        const quenvar::testing::DoqServer server(argv[1], argv[2], std::stoi(argv[3]));
        std::cout << server.Port() << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
        std::cerr << "bench_doq_server: " << server.Handshakes() << " handshakes, " << server.Queries()
                  << " queries\n";
    } catch (const std::exception& error) {
        std::cerr << "bench_doq_server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
