// Looks a name up with the Quenvar resolver and prints each record of the reply
// as quenvar-cli does: one zone-file line per record.
//   lookup SERVER PORT NAME [TYPE]     e.g. lookup 127.0.0.1 5353 www.example.test MX

#include <quenvar/IdQuenvar.h>
#include <quenvar/RecordText.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

std::optional<int> PortNumber(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: lookup SERVER PORT NAME [TYPE]\n";
        return 1;
    }
    const auto port = PortNumber(argv[2]);
    if (!port) {
        std::cerr << "lookup: " << argv[2] << " is not a port (1 to 65535)\n";
        return 1;
    }
    const auto type = quenvar::QueryTypeFromWord(argc == 5 ? argv[4] : "A");
    if (!type) {
        std::cerr << "lookup: " << argv[4] << " is not a query type\n";
        return 1;
    }

    quenvar::TIdQuenvar resolver;
    resolver.Host = argv[1];
    resolver.Port = *port;
    resolver.QueryType = {*type};
    try {
        resolver.Resolve(argv[3]);
    } catch (const quenvar::EIdException& error) {
        // The server said no, the reply was bad, or the network failed.
        std::cerr << "lookup: " << error.Message() << '\n';
        return 2;
    }
    // Silence within the waiting time is no error to the resolver.
    if (resolver.RawReply.empty()) {
        std::cerr << "lookup: no reply within " << resolver.WaitingTime << " ms\n";
        return 3;
    }
    for (const auto& record : resolver.Results) std::cout << quenvar::PresentRecord(*record) << '\n';
    return 0;
}
