// libFuzzer target: root hints from arbitrary text. Only EConvertError may
// leave RootHintsFromText; what it returns is within the walk's bounds, every
// server has an address, and each name and address is in the form the
// library writes and reads back the same.

#include <arpa/inet.h>

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Exceptions.h"
#include "IdQuenvar.h"
#include "RootHints.h"

namespace {

using namespace quenvar;

void Require(bool condition) {
    if (!condition) std::abort();
}

// The address's text reads back to itself through inet_pton and inet_ntop.
bool IsWrittenAsInetNtop(int family, const std::string& text) {
    std::array<unsigned char, 16> bytes{};
    if (text.find('\0') != std::string::npos || ::inet_pton(family, text.c_str(), bytes.data()) != 1) return false;
    std::array<char, INET6_ADDRSTRLEN> written{};
    return ::inet_ntop(family, bytes.data(), written.data(), written.size()) != nullptr &&
           text == written.data();
}

void CheckServer(const TRootServer& server) {
    Require(!server.Name.empty() && !server.Name.ends_with('.'));
    for (const char c : server.Name) Require(!std::isupper(static_cast<unsigned char>(c)));
    CheckHostName(server.Name);
    Require(!server.IPv4.empty() || !server.IPv6.empty());
    for (const std::string& address : server.IPv4) Require(IsWrittenAsInetNtop(AF_INET, address));
    for (const std::string& address : server.IPv6) Require(IsWrittenAsInetNtop(AF_INET6, address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<TRootServer> servers = RootHintsFromText(text);
        Require(!servers.empty() && servers.size() <= MaxRootHintServers);
        std::size_t addresses = 0;
        for (const TRootServer& server : servers) {
            CheckServer(server);
            addresses += server.IPv4.size() + server.IPv6.size();
        }
        Require(addresses <= MaxRootHintAddresses);
    } catch (const EConvertError&) {
        // Refused hints say why; nothing else may be raised.
    }
    return 0;
}
