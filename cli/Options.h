#pragma once
// The command line of quenvar-cli, parsed into the settings of one lookup.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EdnsOptions.h"
#include "Exceptions.h"
#include "HostLookup.h"
#include "LayoutChoices.h"
#include "TlsSettings.h"
#include "Transport.h"
#include "TsigKey.h"
#include "TypeRegistry.h"

namespace quenvar::cli {

// How the records of the reply are written to standard output.
enum class TOutputFormat { ZoneFile, Short, Window, Json };

// When standard output gets colour (escape codes): --color=WHEN.
enum class TColourChoice { Auto, Always, Never };

struct TCliOptions {
    std::vector<std::string> Servers;  // asked at once, each the same; none: the first nameserver of resolv.conf
    std::int32_t Port = 53;
    std::string Name;
    std::vector<std::uint16_t> Types{1};  // TYPE codes in the order typed, each once (default A)
    std::uint16_t QueryClass = 1;
    std::int32_t WaitingTime = 5000;
    int UdpTries = 3;  // sends of a UDP query within the waiting time (+tries, +retry)
    std::int32_t TransferTimeLimit = -1;  // a zone transfer's whole time in ms; -1 no limit
    bool Recursion = true;
    bool AdFlag = true;  // queries carry the AD bit, as dig's and kdig's do (+noadflag clears it)
    TIdIPVersion IPVersion = Id_IPv4;
    TOutputFormat Format = TOutputFormat::ZoneFile;
    std::optional<std::uint32_t> Serial;  // IXFR: the serial of the zone copy held
    TCliEdns Edns;
    std::optional<TTsigKey> Tsig;  // -y or -k: queries signed, replies verified
    TLayoutChoices Layout;         // the parts of dig's layout shown (+noall, +answer, ...)
    bool Help = false;
    bool Version = false;

    // The transport (--tcp, --tls, --https) and how TLS checks the server.
    // Without -p, TLS asks port 853 and HTTPS the URL's port (443).
    TTransport Transport = TTransport::UDP;
    std::string HttpsUrl;  // empty: https://SERVER/dns-query
    bool HttpsGet = false;
    TTlsSettings Tls;

    // Beyond one lookup: a batch file, the zone's name servers, repeats; and
    // how names and colours are shown.
    std::optional<std::string> BatchFile;  // -f FILE, "-" for standard input; NAME then comes from its lines
    int Parallel = 1;                      // --parallel N: a batch's UDP lookups of one server at once
    bool NsSearch = false;                 // --nssearch: the SOA of NAME from each of its name servers
    int Repeat = 1;                        // --repeat N: ask N times, then min, average, max and loss
    bool Trace = false;                    // --trace: down from the root servers, every server of every zone
    std::string RootHintsFile;             // --root-hints FILE: where a trace starts; empty: the system's hints
    bool Validate = false;                 // --validate: the answer's DNSSEC chain checked, the verdict shown
    std::string TrustAnchorFile;           // --trust-anchor FILE: where --validate's chain starts; empty: the system's root anchor
    bool FamilyGiven = false;              // -4 or -6 was given (a trace asks both families otherwise)
    bool IdnOut = false;                   // --idnout: names shown in Unicode
    TColourChoice Colour = TColourChoice::Auto;
    bool ListTypes = false;                // --list-types: the type words, one a line (for completions)
    bool ListOptions = false;              // --list-options: the option words and their values' kinds

    friend bool operator==(const TCliOptions&, const TCliOptions&) = default;
};

// A command line that cannot be run; the message says what is wrong with it.
class EUsageError : public Exception {
public:
    using Exception::Exception;
};

// Parses the arguments (without the program name) in dig's word order: each
// name, -q NAME or -x ADDR begins a question, which takes the types, classes
// and query options after it; options before the first name hold for every
// question, and the connection's settings for all wherever they stand. Each
// question comes with the run's settings. A line with -h, --version, a list
// or -f gives one entry without a name.
// The first defaultWords arguments are the options file's: defaults that the
// later words override (see TOptionParser).
std::vector<TCliOptions> ParseCommandLine(const std::vector<std::string>& arguments, std::size_t defaultWords = 0);

// ParseCommandLine for a line of one question; several are a usage error.
TCliOptions ParseOptions(const std::vector<std::string>& arguments);

// Parses one line of a batch file over the options of the command line: the
// line names its lookups, its options add to or override those given, and
// servers it names replace the command line's.
std::vector<TCliOptions> ParseBatchLines(const std::vector<std::string>& words, const TCliOptions& commandLine);

// ParseBatchLines for a line of one question; several are a usage error.
TCliOptions ParseBatchLine(const std::vector<std::string>& words, const TCliOptions& commandLine);

std::string UsageLine();
std::string HelpText();

// The mnemonics of every type the registry knows, in code order, parted by
// spaces and broken into lines of at most width characters.
std::vector<std::string> TypeListLines(std::size_t width);

}  // namespace quenvar::cli
