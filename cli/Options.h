#pragma once
// The command line of quenvar-cli, parsed into the settings of one lookup.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostLookup.h"
#include "QueryTypes.h"
#include "TlsSettings.h"
#include "Transport.h"

namespace quenvar::cli {

// How the records of the reply are written to standard output.
enum class TOutputFormat { ZoneFile, Short, Window, Json };

struct TCliOptions {
    std::optional<std::string> Server;  // none: the first nameserver of resolv.conf
    std::int32_t Port = 53;
    std::string Name;
    TQueryType Types{qtA};
    std::uint16_t QueryClass = 1;
    std::int32_t WaitingTime = 5000;
    std::int32_t TransferTimeLimit = -1;  // a zone transfer's whole time in ms; -1 no limit
    bool Recursion = true;
    TIdIPVersion IPVersion = Id_IPv4;
    TOutputFormat Format = TOutputFormat::ZoneFile;
    std::optional<std::uint32_t> Serial;  // IXFR: the serial of the zone copy held
    bool Help = false;
    bool Version = false;

    // The transport (--tcp, --tls, --https) and how TLS checks the server.
    // Without -p, TLS asks port 853 and HTTPS the URL's port (443).
    TTransport Transport = TTransport::UDP;
    std::string HttpsUrl;  // empty: https://SERVER/dns-query
    bool HttpsGet = false;
    TTlsSettings Tls;

    friend bool operator==(const TCliOptions&, const TCliOptions&) = default;
};

// A command line that cannot be run; the message says what is wrong with it.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments (without the program name). Options may come before or
// after NAME; words after NAME are query types. -h and --version end parsing.
TCliOptions ParseOptions(const std::vector<std::string>& arguments);

std::string UsageLine();
std::string HelpText();

}  // namespace quenvar::cli
