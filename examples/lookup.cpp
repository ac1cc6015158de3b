// Looks a name up with the Quenvar resolver and prints each record of the reply.
//   lookup SERVER PORT NAME [TYPE]     e.g. lookup 127.0.0.1 5353 www.example.test MX

#include <quenvar/IdQuenvar.h>

#include <charconv>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

// One line per record: what the typed record classes decode, and the raw data
// of the types that have no class of their own.
void PrintRecord(const quenvar::TResultRecord& record) {
    std::cout << record.Name << ' ' << record.TTL << ' ' << quenvar::TypeMnemonic(record.TypeCode) << ' ';
    if (const auto* a = dynamic_cast<const quenvar::TARecord*>(&record))
        std::cout << a->IPAddress;
    else if (const auto* aaaa = dynamic_cast<const quenvar::TAAAARecord*>(&record))
        std::cout << aaaa->IPv6Address;
    else if (const auto* mx = dynamic_cast<const quenvar::TMXRecord*>(&record))
        std::cout << mx->Preference << ' ' << mx->ExchangeServer;
    else if (const auto* named = dynamic_cast<const quenvar::TNAMERecord*>(&record))  // CNAME, NS, PTR
        std::cout << named->HostName;
    else if (const auto* soa = dynamic_cast<const quenvar::TSOARecord*>(&record))
        std::cout << soa->PrimaryNameServer << ' ' << soa->ResponsibleMailbox << " serial " << soa->Serial;
    else if (const auto* text = dynamic_cast<const quenvar::TTextRecord*>(&record))  // TXT, HINFO
        for (std::size_t i = 0; i < text->Text.size(); ++i) std::cout << (i > 0 ? " \"" : "\"") << text->Text[i] << '"';
    else
        std::cout << record.RDataLength << " bytes " << quenvar::ToHex(record.RData);
    std::cout << '\n';
}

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
    for (const auto& record : resolver.Results) PrintRecord(*record);
    return 0;
}
