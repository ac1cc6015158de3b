#include "NsSearch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "AnswerComparison.h"
#include "Cli.h"
#include "EdnsOptions.h"
#include "ExitStatus.h"
#include "JsonOutput.h"
#include "LookupReport.h"
#include "LookupText.h"
#include "MultiServer.h"
#include "RecordText.h"
#include "Sections.h"
#include "QuotedText.h"
#include "TextEscapes.h"
#include "TransportSetup.h"

namespace quenvar::cli {

namespace {

// A name as names compare: letter case and a trailing dot aside.
std::string Comparable(std::string name) {
    if (name.ends_with('.')) name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The most name servers of a zone that are asked (the first of the NS
// answer), and the most addresses in all: each SOA query is a thread and a
// socket of its own, and an answer that names a thousand servers must not
// make a thousand of them.
constexpr std::size_t MaxNameServers = 32;
constexpr std::size_t MaxAddresses = 2 * MaxNameServers;

struct TNameServer {
    std::string Name;                    // as the NS record gives it
    std::vector<std::string> Addresses;  // as text, from the answers only
};

// One lookup at the given server, its errors kept as text.
struct TAsked {
    bool Replied = false;        // a reply came that raised nothing
    int Status = ExitLookupRan;  // as a single lookup would have it
    std::string Error;
};

TAsked Ask(TIdQuenvar& resolver, const std::string& name, TQueryRecordTypes type, std::uint16_t queryClass) {
    resolver.QueryType = TQueryType{type};
    resolver.Results.Clear();
    TAsked asked;
    try {
        resolver.Resolve(name, nullptr, queryClass);
        asked.Replied = !resolver.RawReply.empty();
        if (!asked.Replied) {
            asked.Status = ExitNoReply;
            asked.Error = "no reply within " + std::to_string(resolver.WaitingTime) + " ms";
        }
    } catch (const std::exception& error) {
        asked.Status = ExitStatusOf(error);
        asked.Error = ErrorText(error.what());
    }
    return asked;
}

void Configure(TIdQuenvar& resolver, const TCliOptions& options, const std::string& server, bool recursion,
               const std::shared_ptr<TConnectionPool>& connections) {
    ConfigureTransport(resolver, options, connections);
    resolver.Host = server;
    resolver.Port = options.Port;
    resolver.WaitingTime = options.WaitingTime;
    // A lost datagram should not make a name server look silent.
    resolver.UdpTries = options.UdpTries;
    resolver.AllowRecursiveQueries = recursion;
    resolver.QueryADFlag = options.AdFlag;
    resolver.IPVersion = options.IPVersion;
    resolver.ZoneFileNames = true;  // the typed name, and the names servers sent, as dotted text
    ConfigureEdns(resolver, options.Edns);
}

// The address of an A or AAAA record of the given owner, if it is one.
std::optional<std::string> AddressOf(const TResultRecord& record, const std::string& owner) {
    const bool address = record.TypeCode == QueryTypeCode(qtA) || record.TypeCode == QueryTypeCode(qtAAAA);
    // owner must already have gone through Comparable; only the record's own name is converted
    // here.
    if (!address || Comparable(record.Name) != owner || !TypedData(record)) return std::nullopt;
    return PresentData(record);
}

// Serves the glue of the NS reply and the replies to A and AAAA lookups alike. The owner check
// keeps out the addresses of other hosts, and the find keeps an address that comes twice from
// being asked twice for this name server.
void AddAddresses(TNameServer& nameServer, const TQueryResult& results) {
    for (const auto& record : results) {
        const auto address = AddressOf(*record, Comparable(nameServer.Name));
        if (address && std::find(nameServer.Addresses.begin(), nameServer.Addresses.end(), *address) ==
                           nameServer.Addresses.end())
            nameServer.Addresses.push_back(*address);
    }
}

// The names of the NS records in the answer, each once, at most
// MaxNameServers of them; err says how many more were left out.
std::vector<TNameServer> NameServersInAnswer(const TIdQuenvar& resolver, const std::string& zone, std::ostream& err) {
    std::vector<TNameServer> nameServers;
    std::size_t leftOut = 0;
    int index = 0;
    for (const auto& record : resolver.Results) {
        const bool answer = SectionOf(index++, resolver.Header) == TSection::Answer;
        const auto* ns = dynamic_cast<const TNSRecord*>(record.get());
        if (!answer || ns == nullptr) continue;
        const bool known = std::any_of(nameServers.begin(), nameServers.end(), [&](const TNameServer& nameServer) {
            return Comparable(nameServer.Name) == Comparable(ns->HostName);
        });
        if (known) continue;
        if (nameServers.size() == MaxNameServers) {
            ++leftOut;
            continue;
        }
        nameServers.push_back({ns->HostName, {}});
    }
    if (leftOut > 0)
        err << "quenvar-cli: " << PresentName(zone) << " has " << nameServers.size() + leftOut
            << " name servers; only the first " << MaxNameServers << " are asked\n";
    return nameServers;
}

// The A and AAAA records of every name server without glue, asked of server
// all at once, so that they take one waiting time, not one each.
void LookUpAddresses(std::vector<TNameServer>& nameServers, const TCliOptions& options, const std::string& server,
                     const std::shared_ptr<TConnectionPool>& connections) {
    struct TAddressLookup {
        TNameServer* NameServer;
        TQueryRecordTypes Type;
        std::unique_ptr<TIdQuenvar> Resolver;
        bool Replied = false;
    };
    std::vector<TAddressLookup> lookups;
    for (TNameServer& nameServer : nameServers) {
        if (!nameServer.Addresses.empty()) continue;
        for (const TQueryRecordTypes type : {qtA, qtAAAA}) lookups.push_back({&nameServer, type, std::make_unique<TIdQuenvar>()});
    }
    {
        std::vector<std::jthread> threads;
        for (TAddressLookup& lookup : lookups) {
            threads.emplace_back([&lookup, &options, &server, &connections] {
                Configure(*lookup.Resolver, options, server, options.Recursion, connections);
                lookup.Replied = Ask(*lookup.Resolver, lookup.NameServer->Name, lookup.Type, options.QueryClass).Replied;
            });
        }
    }  // every thread joined here
    for (const TAddressLookup& lookup : lookups)
        if (lookup.Replied) AddAddresses(*lookup.NameServer, lookup.Resolver->Results);
}

// The zone's name servers with their addresses, as server tells them.
std::vector<TNameServer> NameServersOf(const TCliOptions& options, const std::string& server,
                                       const std::shared_ptr<TConnectionPool>& connections, std::ostream& err,
                                       int& status) {
    TIdQuenvar resolver;
    Configure(resolver, options, server, options.Recursion, connections);
    const TAsked asked = Ask(resolver, options.Name, qtNS, options.QueryClass);
    if (!asked.Replied) {
        err << "quenvar-cli: the NS records of " << PresentName(options.Name) << " from "
            << ServerLabel(server, options.Port) << ": " << asked.Error << "\n";
        status = asked.Status;
        return {};
    }
    std::vector<TNameServer> nameServers = NameServersInAnswer(resolver, options.Name, err);
    // Glue first; whatever has none is asked of the same server.
    for (TNameServer& nameServer : nameServers) AddAddresses(nameServer, resolver.Results);
    LookUpAddresses(nameServers, options, server, connections);
    return nameServers;
}

struct TSoaAsked {
    std::string NameServer;
    std::string Address;
    TAsked Asked;
    std::string SoaData;  // the SOA's data in zone-file form
    TAnswerSummary Summary;
    long long Ms = 0;
};

// The SOA queries: every address of every name server once (a second name
// server with the same address shares the first one's query), at most
// MaxAddresses of them. A name server without an address is an error on err.
std::vector<TSoaAsked> SoaQueries(const std::vector<TNameServer>& nameServers, std::ostream& err, int& status) {
    std::vector<TSoaAsked> asked;
    std::size_t leftOut = 0;
    for (const TNameServer& nameServer : nameServers) {
        if (nameServer.Addresses.empty()) {
            err << "quenvar-cli: no address for the name server " << PresentName(nameServer.Name) << "\n";
            status = std::max<int>(status, ExitLookupFailed);
        }
        for (const std::string& address : nameServer.Addresses) {
            const bool known = std::any_of(asked.begin(), asked.end(),
                                           [&](const TSoaAsked& soa) { return soa.Address == address; });
            if (known) continue;
            if (asked.size() == MaxAddresses) {
                ++leftOut;
                continue;
            }
            asked.push_back({nameServer.Name, address, {}, {}, {}, 0});
        }
    }
    if (leftOut > 0)
        err << "quenvar-cli: the name servers have " << asked.size() + leftOut << " addresses; only the first "
            << MaxAddresses << " are asked\n";
    return asked;
}

void AskSoa(const TCliOptions& options, TSoaAsked& soa, const std::shared_ptr<TConnectionPool>& connections) {
    TIdQuenvar resolver;
    Configure(resolver, options, soa.Address, false, connections);
    const auto started = std::chrono::steady_clock::now();
    soa.Asked = Ask(resolver, options.Name, qtSOA, options.QueryClass);
    soa.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (!soa.Asked.Replied) return;
    soa.Summary = ReportOf(resolver, soa.Ms);
    soa.Summary.SoaSerial.reset();
    // Only the zone's own SOA counts: one of another owner (a parent's, a
    // server that answers for some other zone) says nothing of this zone's serial.
    std::optional<std::string> otherOwner;
    int index = 0;
    for (const auto& record : resolver.Results) {
        const bool answer = SectionOf(index++, resolver.Header) == TSection::Answer;
        const auto* soaRecord = dynamic_cast<const TSOARecord*>(record.get());
        if (!answer || soaRecord == nullptr) continue;
        if (Comparable(record->Name) != Comparable(options.Name)) {
            if (!otherOwner) otherOwner = record->Name;
            continue;
        }
        soa.SoaData = PresentData(*record);
        soa.Summary.SoaSerial = soaRecord->Serial;
        break;
    }
    if (soa.SoaData.empty()) {
        soa.Asked.Status = ExitLookupFailed;
        soa.Asked.Error = otherOwner ? "the SOA in the answer is that of " + PresentName(*otherOwner) + ", not of " +
                                           PresentName(options.Name)
                                     : "no SOA record in the answer (not authoritative for the zone?)";
    }
}

// One name server's SOA as a JSON document, written without the JSON library:
// its members are strings (JSON-escaped) and numbers only.
std::string SoaJsonText(const TCliOptions& options, const TSoaAsked& soa) {
    std::string text = "{\"nameServer\":" + JsonStringText(PresentName(soa.NameServer)) +
                       ",\"server\":" + JsonStringText(ShownText(soa.Address)) + ",\"port\":" +
                       std::to_string(options.Port);
    // Each optional member brings its own leading comma. The port before them and the query time
    // after them are written every time, so each combination gives a valid document.
    if (soa.Summary.SoaSerial) text += ",\"serial\":" + std::to_string(*soa.Summary.SoaSerial);
    if (!soa.SoaData.empty()) text += ",\"rdataSOA\":" + JsonStringText(soa.SoaData);
    if (!soa.Asked.Error.empty()) text += ",\"error\":" + JsonStringText(soa.Asked.Error);
    return text + ",\"queryTimeMs\":" + std::to_string(soa.Ms) + "}";
}

}  // namespace

int NsSearch(const TCliOptions& options, const std::string& server, std::ostream& out, std::ostream& err,
             const TDisplay& display, const std::shared_ptr<TConnectionPool>& connections) {
    int status = ExitLookupRan;
    const std::vector<TNameServer> nameServers = NameServersOf(options, server, connections, err, status);
    if (status != ExitLookupRan) return status;
    if (nameServers.empty()) {
        err << "quenvar-cli: " << ServerLabel(server, options.Port) << " gave no NS records for "
            << PresentName(options.Name) << "\n";
        return ExitLookupFailed;
    }

    std::vector<TSoaAsked> asked = SoaQueries(nameServers, err, status);
    {
        // All at once, so that the whole takes at most one waiting time.
        std::vector<std::jthread> threads;
        for (TSoaAsked& soa : asked) threads.emplace_back([&options, &soa, &connections] { AskSoa(options, soa, connections); });
    }

    std::vector<TServerAnswer> serials;
    for (const TSoaAsked& soa : asked) {
        const std::string from = ShownText(soa.Address);
        if (options.Format == TOutputFormat::Json) {
            out << SoaJsonText(options, soa) << "\n";
        } else if (soa.Asked.Error.empty()) {
            out << NamesForDisplay("SOA " + soa.SoaData, display) << " from server " << from << " in " << soa.Ms
                << " ms.\n";
        } else {
            out << ";; " << PresentName(soa.NameServer) << " (" << from << "): " << soa.Asked.Error << "\n";
        }
        status = std::max(status, soa.Asked.Status);
        TAnswerSummary summary = soa.Summary;
        summary.Replied = soa.Summary.SoaSerial.has_value();
        serials.push_back({from, summary});
    }
    const TAnswerComparison comparison = CompareAnswers(serials);
    if (options.Format != TOutputFormat::Json) {
        std::string line;
        for (const TServerAnswer& serial : serials)
            if (serial.Answer.SoaSerial)
                line += (line.empty() ? "" : ", ") + serial.Server + " " + std::to_string(*serial.Answer.SoaSerial);
        if (!line.empty())
            out << Painted(comparison.SerialsDiffer ? ";; SERIAL DRIFT: " + line : ";; serials agree: " + line,
                           comparison.SerialsDiffer ? TPaint::Bad : TPaint::Good, display.Style.Colour)
                << "\n";
    }
    return comparison.SerialsDiffer ? ExitServersDiffer : status;
}

}  // namespace quenvar::cli
