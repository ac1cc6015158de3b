#include "Cli.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "Batch.h"
#include "DigLayout.h"
#include "EdnsOptions.h"
#include "ErrorReply.h"
#include "IdQuenvar.h"
#include "Idn.h"
#include "Interrupt.h"
#include "JsonOutput.h"
#include "LookupReport.h"
#include "MalformedData.h"
#include "MultiServer.h"
#include "NsSearch.h"
#include "OptPseudoSection.h"
#include "OptionTable.h"
#include "Options.h"
#include "LookupText.h"
#include "QuotedText.h"
#include "RecordText.h"
#include "Repeat.h"
#include "ResolvConf.h"
#include "TextEscapes.h"
#include "TraceRun.h"
#include "Transfer.h"
#include "TransportSetup.h"
#include "TrustAnchorFile.h"
#include "TypedName.h"
#include "ValidatingLookup.h"
#include "ValidationText.h"
#include "WindowLine.h"

namespace quenvar::cli {

namespace {

constexpr const char* Program = "quenvar-cli";

std::string ServerAndPort(const TIdQuenvar& resolver) {
    return ShownText(resolver.Host) + " port " + std::to_string(resolver.Port);
}

void Configure(TIdQuenvar& resolver, const TCliOptions& options, const std::string& server) {
    resolver.Host = server;
    resolver.Port = options.Port;
    resolver.WaitingTime = options.WaitingTime;
    resolver.UdpTries = options.UdpTries;
    resolver.Tsig = options.Tsig;
    resolver.AllowRecursiveQueries = options.Recursion;
    resolver.QueryADFlag = options.AdFlag;
    resolver.IPVersion = options.IPVersion;
    resolver.ZoneFileNames = true;  // names as typed: "a\.b" is one label, as dig reads it
    ConfigureEdns(resolver, options.Edns);
}

// A failed socket call or lookup of the server's name: its text alone does
// not tell which server it was.
bool IsSocketError(const std::exception& error) { return dynamic_cast<const EIdSocketError*>(&error) != nullptr; }

// Runs lookup and reports a failure on err, one line: ExitLookupRan when the
// lookup raised nothing, otherwise the status of what it raised (ExitStatusOf).
int RunReportingErrors(const TIdQuenvar& resolver, const std::function<void()>& lookup, std::ostream& err) {
    try {
        lookup();
        return ExitLookupRan;
    } catch (const EAbort& error) {
        // The window drops a silent failure without a message; so do we.
        return ExitStatusOf(error);
    } catch (const std::exception& error) {
        const int status = ExitStatusOf(error);
        if (status == ExitNoReply) {
            err << Program << ": no complete reply from " << ServerAndPort(resolver) << " within "
                << resolver.WaitingTime << " ms (" << OneLineText(error.what()) << ")\n";
            return status;
        }
        if (IsSocketError(error)) err << Program << ": " << ServerAndPort(resolver) << ": ";
        err << ErrorText(error.what()) << "\n";
        return status;
    }
}

// Whether the types asked hold a zone transfer.
bool IsTransfer(const std::vector<std::uint16_t>& types) {
    return std::any_of(types.begin(), types.end(), [](std::uint16_t type) {
        return type == QueryTypeCode(qtAXFR) || type == QueryTypeCode(qtIXFR);
    });
}

// A reply written in the chosen format: dig's layout, the answers' data, the
// window's lines, or the JSON document with the query time.
// The chain and the verdict after the answer: every link in the default
// form, the verdict's line alone with --short; JSON holds them as a member.
std::string ValidationOutput(const TDnssecVerdict& verdict, TOutputFormat format) {
    switch (format) {
        case TOutputFormat::ZoneFile: return "\n" + ValidationLines(verdict);
        case TOutputFormat::Short: return VerdictLine(verdict);
        case TOutputFormat::Json:
        case TOutputFormat::Window: break;
    }
    return {};
}

int ValidationExitStatus(const TIdQuenvar& resolver) {
    return resolver.Validation && resolver.Validation->Security == TDnssecSecurity::Bogus ? ExitBogus : ExitLookupRan;
}

std::string PresentReply(const TIdQuenvar& resolver, TOutputFormat format, const TExchangeTiming& timing,
                         const TDisplay& display) {
    switch (format) {
        case TOutputFormat::ZoneFile: return DigLayout(resolver, timing, display);
        case TOutputFormat::Json: return LookupJsonText(resolver, timing.QueryTimeMs) + "\n";
        case TOutputFormat::Short: return NamesForDisplay(PresentLookup(resolver, format), display);
        case TOutputFormat::Window: break;
    }
    return PresentLookup(resolver, format);
}

// The lookup of one type by its resolver, written in the chosen format:
// resolve runs it (or hands over what running it together with others gave).
// queryTimeMs, when known beforehand, is the time of that shared exchange.
// validate, when given, checks the reply's DNSSEC chain (--validate) before it is shown.
int ShowLookup(TIdQuenvar& resolver, const TCliOptions& options, const std::function<void()>& resolve,
               std::ostream& out, std::ostream& err, std::ostream* progress, const TDisplay& display,
               TLookupReport* report, std::optional<long long> queryTimeMs = std::nullopt,
               const std::function<void()>& validate = {}) {
    const auto runReportingErrors = [&](const std::function<void()>& lookup) {
        return RunReportingErrors(resolver, lookup, err);
    };
    if (IsTransfer(resolver.QueryTypeCodes)) return RunTransfer(resolver, options, out, err, progress, runReportingErrors);
    bool serverError = false;
    std::ostringstream lookupErr;  // held back while a reply with an error status is shown
    const auto started = std::chrono::steady_clock::now();
    const int status = RunReportingErrors(resolver, [&] {
        try {
            resolve();
        } catch (const EIdServerError&) {
            serverError = true;
            throw;
        }
    }, lookupErr);
    const TExchangeTiming timing{
        queryTimeMs.value_or(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()),
        std::time(nullptr)};
    if (serverError) {
        // The library raises for an error status (the message is on err, the
        // exit status stays); the reply itself is still worth seeing: its
        // status in the header, and the zone's SOA of a NXDOMAIN answer.
        std::string unreadable;
        CollectErrorReplyRecords(resolver, &unreadable);
        if (validate && unreadable.empty()) validate();
        if (report) *report = ReportOf(resolver, timing.QueryTimeMs);
        const bool replyShown = options.Format == TOutputFormat::ZoneFile || options.Format == TOutputFormat::Json;
        if (replyShown) out << PresentReply(resolver, options.Format, timing, display) << std::flush;
        if (resolver.Validation) out << ValidationOutput(*resolver.Validation, options.Format) << std::flush;
        // The error after the reply it is about, where both share a terminal.
        if (!lookupErr.str().empty()) err << lookupErr.str();
        // The records shown end where the reply broke its counts or its rules: say so.
        if (!unreadable.empty())
            err << Program << ": malformed reply from " << ServerAndPort(resolver) << ": " << ErrorText(unreadable)
                << "\n";
        // Where the reply is not shown, its Extended DNS Errors still say why.
        if (!replyShown && resolver.ReplyEdns) err << ExtendedErrorLines(*resolver.ReplyEdns);
        return std::max(status, ValidationExitStatus(resolver));
    }
    // Nothing is written to err when there is nothing to say: writing even
    // nothing to std::cerr flushes std::cout (tied to it), a write per lookup.
    if (!lookupErr.str().empty()) err << lookupErr.str();
    if (status != ExitLookupRan) return status;

    if (resolver.RawReply.empty()) {
        // The window lists a line for silence; --window shows what the window shows.
        if (options.Format == TOutputFormat::Window) out << NoReplyWindowLine(resolver.WaitingTime) << "\n";
        err << Program << ": no reply from " << ServerAndPort(resolver) << " within " << resolver.WaitingTime
            << " ms\n";
        return ExitNoReply;
    }
    if (resolver.RawReply.size() < static_cast<std::size_t>(TDNSHeader::Size)) {
        // The resolver keeps a reply of 1 to 4 bytes without complaint; it is
        // still no answer, and a script must not take it for an empty one.
        err << Program << ": the reply from " << ServerAndPort(resolver) << " was too short to be a DNS message ("
            << resolver.RawReply.size() << " bytes)\n";
        return ExitLookupFailed;
    }
    // The resolver keeps a record whose data the reply did not hold, or whose
    // data are of a size its type does not allow; no output may show it.
    if (const TResultRecord* malformed = FirstMalformedRecord(resolver.Results)) {
        err << Program << ": malformed reply from " << ServerAndPort(resolver) << ": "
            << MalformedDataText(*malformed, "the reply") << "\n";
        return ExitLookupFailed;
    }
    if (validate) validate();
    if (report) *report = ReportOf(resolver, timing.QueryTimeMs);
    out << PresentReply(resolver, options.Format, timing, display);
    if (resolver.Validation) out << ValidationOutput(*resolver.Validation, options.Format);
    return ValidationExitStatus(resolver);
}

// A resolver for one type, asking server with the options' settings and
// transport; connections, when given, are shared with the run's other lookups.
std::unique_ptr<TIdQuenvar> ResolverFor(const TCliOptions& options, std::uint16_t type, const std::string& server,
                                        const std::shared_ptr<TConnectionPool>& connections) {
    auto resolver = std::make_unique<TIdQuenvar>();
    Configure(*resolver, options, server);
    ConfigureTransport(*resolver, options, connections);
    resolver->QueryTypeCodes = {type};
    return resolver;
}

int LookupOneType(const TCliOptions& options, std::uint16_t type, const std::string& server,
                  const std::shared_ptr<TConnectionPool>& connections, std::ostream& out, std::ostream& err,
                  std::ostream* progress, const TDisplay& display, TLookupReport* report) {
    // A trust anchor that cannot be read stops the lookup before anything is
    // sent, as a bad root hints or key file does: the user's input is at fault.
    std::vector<TDnssecRecord> anchors;
    if (options.Validate) {
        try {
            anchors = ReadTrustAnchorFile(options.TrustAnchorFile);
        } catch (const EConvertError& error) {
            err << Program << ": " << ErrorText(error.what()) << "\n";
            return ExitBadUsage;
        }
    }
    const auto resolver = ResolverFor(options, type, server, connections);
    if (options.Validate) AskForDnssecRecords(*resolver);
    const auto resolve = [&] { resolver->Resolve(options.Name, nullptr, options.QueryClass); };
    std::function<void()> validate;
    if (options.Validate)
        validate = [&] {
            ValidateLookup(*resolver, options.Name, type, anchors, std::time(nullptr),
                           [&] { return ResolverFor(options, type, server, connections); });
        };
    return ShowLookup(*resolver, options, resolve, out, err, progress, display, report, std::nullopt, validate);
}

// Whether the transport carries several lookups at once on one connection.
bool SharesAConnection(TTransport transport) {
    return transport == TTransport::TLS || transport == TTransport::TCP || transport == TTransport::HTTPS ||
           transport == TTransport::QUIC;
}

// Whether the types of a run go out together on one TCP, TLS, HTTPS or QUIC
// connection, each reply taken as it comes: several lookups (no zone
// transfer) of one server.
// A lookup to validate goes its own way, since its chain is asked after its answer.
bool AskTogether(const TCliOptions& options, const std::vector<std::string>& servers) {
    return SharesAConnection(options.Transport) && servers.size() == 1 && options.Repeat <= 1 &&
           options.Types.size() > 1 && !IsTransfer(options.Types) && !options.Validate;
}

long long MsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

// Lookups whose queries went out before their turn to be shown: a resolver
// per type, in the order typed, each with what its lookup raised and the
// time it took.
struct TSentAhead {
    std::vector<std::unique_ptr<TIdQuenvar>> Resolvers;
    std::vector<std::exception_ptr> Outcomes;
    std::vector<long long> QueryTimeMs;
};

// The lookups sent ahead, written in the order typed.
int ShowSentAhead(const TCliOptions& options, TSentAhead& lookups, std::ostream& out, std::ostream& err,
                  const TDisplay& display) {
    int status = ExitLookupRan;
    for (std::size_t i = 0; i < lookups.Resolvers.size(); ++i) {
        if (i > 0 && options.Format == TOutputFormat::ZoneFile) out << '\n';
        const auto handOver = [&] {
            if (lookups.Outcomes[i]) std::rethrow_exception(lookups.Outcomes[i]);
        };
        const int lookupStatus = ShowLookup(*lookups.Resolvers[i], options, handOver, out, err, nullptr, display,
                                            nullptr, lookups.QueryTimeMs[i]);
        if (lookupStatus == ExitInterrupted || InterruptRequested()) return ExitInterrupted;
        status = std::max(status, lookupStatus);
    }
    return status;
}

// A resolver per type of every question, all asked at once on server's one
// TCP, TLS or HTTPS connection (a window of queries in flight), each with the time
// of the shared exchange. names are the questions' names as sent.
std::vector<TSentAhead> SendTogether(const std::vector<const TCliOptions*>& questions,
                                     const std::vector<std::string>& names, const std::string& server,
                                     const std::shared_ptr<TConnectionPool>& connections) {
    std::vector<TSentAhead> sent(questions.size());
    std::vector<TIdQuenvar*> all;
    std::vector<std::string> allNames;
    std::vector<std::uint16_t> classes;
    for (std::size_t q = 0; q < questions.size(); ++q) {
        for (const std::uint16_t type : questions[q]->Types) {
            sent[q].Resolvers.push_back(ResolverFor(*questions[q], type, server, connections));
            all.push_back(sent[q].Resolvers.back().get());
            allNames.push_back(names[q]);
            classes.push_back(questions[q]->QueryClass);
        }
    }
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::exception_ptr> outcomes = TIdQuenvar::ResolveTogether(all, allNames, classes);
    const long long queryTimeMs = MsSince(started);
    std::size_t next = 0;
    for (TSentAhead& question : sent) {
        for (std::size_t i = 0; i < question.Resolvers.size(); ++i) {
            question.Outcomes.push_back(outcomes[next++]);
            question.QueryTimeMs.push_back(queryTimeMs);
        }
    }
    return sent;
}

// The lookups of every type at once over one TCP, TLS or HTTPS connection, written in the
// order typed, each with the time of the shared exchange.
int LookupTogether(const TCliOptions& options, const std::string& server,
                   const std::shared_ptr<TConnectionPool>& connections, std::ostream& out, std::ostream& err,
                   const TDisplay& display) {
    std::vector<TSentAhead> sent = SendTogether({&options}, {options.Name}, server, connections);
    return ShowSentAhead(options, sent.front(), out, err, display);
}

// A resolver per type of every question, looked up over UDP with at most
// parallel lookups in flight at once, each on a socket of its own and with
// an ID of its own, each with its own time.
std::vector<TSentAhead> SendInParallel(const std::vector<const TCliOptions*>& questions,
                                       const std::vector<std::string>& names, int parallel,
                                       const std::shared_ptr<TConnectionPool>& connections) {
    std::vector<TSentAhead> sent(questions.size());
    struct TOne {
        TIdQuenvar* Resolver;
        const TCliOptions* Options;
        const std::string* Name;
        std::exception_ptr* Outcome;
        long long* Ms;
    };
    std::vector<TOne> all;
    for (std::size_t q = 0; q < questions.size(); ++q) {
        for (const std::uint16_t type : questions[q]->Types)
            sent[q].Resolvers.push_back(ResolverFor(*questions[q], type, questions[q]->Servers.front(), connections));
        sent[q].Outcomes.resize(sent[q].Resolvers.size());
        sent[q].QueryTimeMs.resize(sent[q].Resolvers.size());
        for (std::size_t i = 0; i < sent[q].Resolvers.size(); ++i)
            all.push_back({sent[q].Resolvers[i].get(), questions[q], &names[q], &sent[q].Outcomes[i],
                           &sent[q].QueryTimeMs[i]});
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < all.size(); i = next++) {
            const TOne& one = all[i];
            const auto started = std::chrono::steady_clock::now();
            try {
                one.Resolver->Resolve(*one.Name, nullptr, one.Options->QueryClass);
            } catch (...) {
                *one.Outcome = std::current_exception();
            }
            *one.Ms = MsSince(started);
        }
    };
    {
        std::vector<std::jthread> workers;
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(parallel), all.size());
        for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
    }  // every worker joined here
    return sent;
}

// A batch question's lookups that may go out ahead of their turn: one
// server named, no zone transfer, no repetition, no name server search.
bool CanSendAhead(const TCliOptions& options) {
    return options.Servers.size() == 1 && options.Repeat <= 1 && !options.NsSearch && !options.Trace &&
           !options.Validate && !IsTransfer(options.Types) &&
           !options.Types.empty();
}

// Whether two questions ask the same server over the same connection (and,
// over HTTPS, the same URL the same way).
bool SameConnection(const TCliOptions& a, const TCliOptions& b) {
    return a.Servers == b.Servers && a.Port == b.Port && a.Transport == b.Transport && a.Tls == b.Tls &&
           a.IPVersion == b.IPVersion && a.HttpsUrl == b.HttpsUrl && a.HttpsGet == b.HttpsGet;
}

// The batch questions read ahead, sent before their turn where they can
// be: over TCP, TLS or HTTPS all that share the first one's connection go
// out on it together (at most MaxQueriesInFlight at once; over HTTPS as many
// streams as the server allows, at most 64); over UDP with
// --parallel, that many at a time. The rest wait for their turn.
std::map<const TCliOptions*, TSentAhead> SendAhead(const std::vector<const TCliOptions*>& questions,
                                                   const std::shared_ptr<TConnectionPool>& connections) {
    std::vector<const TCliOptions*> chosen;
    std::vector<std::string> names;
    for (const TCliOptions* options : questions) {
        if (!CanSendAhead(*options)) continue;
        const bool parallelUdp = options->Transport == TTransport::UDP && options->Parallel > 1;
        if (!SharesAConnection(options->Transport) && !parallelUdp) continue;
        if (!chosen.empty() && !SameConnection(*chosen.front(), *options)) continue;
        try {
            std::string name = TypedNameToAscii(options->Name);
            CheckNameText(name);
            names.push_back(std::move(name));
        } catch (const std::exception&) {
            continue;  // reported as a usage error in its turn
        }
        chosen.push_back(options);
    }
    std::map<const TCliOptions*, TSentAhead> ahead;
    if (chosen.empty()) return ahead;
    const TCliOptions& first = *chosen.front();
    std::vector<TSentAhead> sent = first.Transport == TTransport::UDP
                                       ? SendInParallel(chosen, names, first.Parallel, connections)
                                       : SendTogether(chosen, names, first.Servers.front(), connections);
    for (std::size_t i = 0; i < chosen.size(); ++i) ahead.emplace(chosen[i], std::move(sent[i]));
    return ahead;
}

// --repeat measures datagrams, as ping does: each of its tries sends the query
// once, so that its loss figure counts the queries that got no reply and its
// times never hold the wait before a second send.
TCliOptions OneSendPerTry(TCliOptions options) {
    options.UdpTries = 1;
    return options;
}

// One lookup per type asked for, in the order typed, as dig does: servers
// answer a single question per message and drop or refuse a query that holds
// several. In zone-file form a blank line parts one lookup's output from the
// next. The status is the worst of the lookups'; Ctrl-C ends them all.
// With several servers, each type is asked of all of them at once and their
// answers compared (MultiServer.h); --repeat asks again and again (Repeat.h).
// The lookups of a server share the run's one TCP, TLS or HTTP/2 connection to it.
// Lookups sent ahead (sentAhead, when given) are only shown.
int Lookup(const TCliOptions& givenOptions, const std::vector<std::string>& servers,
           const std::shared_ptr<TConnectionPool>& connections, TSentAhead* sentAhead, std::ostream& out,
           std::ostream& err, std::ostream* progress, const TDisplay& display) {
    if (sentAhead) return ShowSentAhead(givenOptions, *sentAhead, out, err, display);
    const bool repeating = servers.size() == 1 && givenOptions.Repeat > 1;
    const TCliOptions options = repeating ? OneSendPerTry(givenOptions) : givenOptions;
    if (AskTogether(options, servers)) return LookupTogether(options, servers.front(), connections, out, err, display);
    int status = ExitLookupRan;
    bool first = true;
    for (const std::uint16_t type : options.Types) {
        if (!first && options.Format == TOutputFormat::ZoneFile) out << '\n';
        first = false;
        // Servers asked at once each take their own server's connection.
        const TLookupOne lookupOne = [&](const std::string& server, std::ostream& serverOut, std::ostream& serverErr,
                                         TLookupReport& report) {
            return LookupOneType(options, type, server, connections, serverOut, serverErr, nullptr, display, &report);
        };
        int lookupStatus = ExitLookupRan;
        if (servers.size() > 1) {
            lookupStatus = LookupOnEachServer(servers, options.Port, options.Format, lookupOne, out, err, display.Style);
        } else if (options.Repeat > 1) {
            lookupStatus = RepeatLookup(servers.front(), options.Port, options.Repeat, options.Format, lookupOne, out,
                                        err);
        } else {
            lookupStatus =
                LookupOneType(options, type, servers.front(), connections, out, err, progress, display, nullptr);
        }
        if (lookupStatus == ExitInterrupted || InterruptRequested()) return ExitInterrupted;
        status = std::max(status, lookupStatus);
    }
    return status;
}

void ReportUsageError(std::ostream& err, const std::string& message) {
    err << Program << ": " << OneLineText(message) << "\n" << UsageLine() << "\n";
}

// One lookup as the options describe it (a command line, or a batch line).
int RunLookups(TCliOptions options, const std::shared_ptr<TConnectionPool>& connections, TSentAhead* sentAhead,
               std::ostream& out, std::ostream& err, const std::string& resolvConfPath, std::ostream* progress,
               const TDisplay& runDisplay) {
    // Each question of a command line may switch parts of the layout its own way.
    TDisplay display = runDisplay;
    display.Layout = options.Layout;
    display.IdnOut = options.IdnOut;
    try {
        options.Name = TypedNameToAscii(options.Name);
    } catch (const EInvalidName& error) {
        ReportUsageError(err, error.what());
        return ExitBadUsage;
    }
    try {
        CheckNameText(options.Name);
    } catch (const EIdInputRefused& error) {
        ReportUsageError(err, error.what());
        return ExitBadUsage;
    }

    // A trace starts at the root servers, never at the configured resolver.
    if (options.Trace) return TraceLookups(options, out, err, display);
    std::vector<std::string> servers = options.Servers;
    if (servers.empty()) {
        if (auto configured = FirstNameserverInFile(resolvConfPath)) servers.push_back(*configured);
    }
    if (servers.empty()) {
        ReportUsageError(err, "no server given and no \"nameserver\" line in " + resolvConfPath +
                                  "; name one with @SERVER");
        return ExitBadUsage;
    }
    if (options.NsSearch) return NsSearch(options, servers.front(), out, err, display, connections);
    return Lookup(options, servers, connections, sentAhead, out, err, progress, display);
}

// The type words that -t takes, one a line: what shell completion offers.
std::string TypeWords() {
    std::string words;
    for (const TRecordType& type : RecordTypes()) words += std::string(type.Mnemonic) + "\n";
    return words;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& plainErr,
                   const std::string& resolvConfPath, std::ostream* progress, const TTerminal& terminal,
                   std::istream* in, std::size_t optionsFileWords) {
    std::vector<TCliOptions> questions;
    try {
        questions = ParseCommandLine(arguments, optionsFileWords);
    } catch (const EUsageError& error) {
        ReportUsageError(plainErr, error.what());
        return ExitBadUsage;
    }
    // The connection's settings are the same in every question.
    const TCliOptions& options = questions.front();
    if (options.Help) {
        out << HelpText();
        return ExitLookupRan;
    }
    if (options.Version) {
        out << Program << " " << QUENVAR_VERSION << "\n";
        return ExitLookupRan;
    }
    if (options.ListTypes) {
        out << TypeWords();
        return ExitLookupRan;
    }
    if (options.ListOptions) {
        out << OptionListLines();
        return ExitLookupRan;
    }

    // Errors in red where a person reads them; the line structure is kept.
    TPaintedLines painter(plainErr);
    std::ostream paintedErr(&painter);
    // Like std::cerr, which is tied to std::cout: an error shows after the
    // output written before it, though a batch flushes its output in bursts.
    paintedErr.tie(&out);
    std::ostream& err = ErrorsInColour(options.Colour, terminal) ? paintedErr : plainErr;
    // +cmd echoes what the user typed, not the options file's words.
    const std::vector<std::string> typed(arguments.begin() + static_cast<std::ptrdiff_t>(std::min(optionsFileWords, arguments.size())),
                                         arguments.end());
    const TDisplay display{OutputStyle(options.Colour, terminal), options.IdnOut, options.Layout, typed};

    err << InsecureWarning(options);
    // A JSON document stays on one line while a transfer runs: a progress
    // line on the same terminal would be drawn into it and erase it.
    if (options.Format == TOutputFormat::Json && terminal.OutIsTerminal) progress = nullptr;
    // One connection per server for the whole run: every question, batch
    // line, type and repetition asks on it.
    const auto connections = std::make_shared<TConnectionPool>();
    if (options.BatchFile) {
        // The lines read ahead go out together where they can; each is then
        // shown in its turn.
        std::map<const TCliOptions*, TSentAhead> sentAhead;
        const TBatchSendAhead sendAhead = [&](const std::vector<const TCliOptions*>& lines) {
            sentAhead = SendAhead(lines, connections);
            std::set<const TCliOptions*> answered;
            for (const auto& [question, sent] : sentAhead) answered.insert(question);
            return answered;
        };
        const TBatchLookup lookup = [&](const TCliOptions& lineOptions, std::ostream& lineOut) {
            const auto ahead = sentAhead.find(&lineOptions);
            return RunLookups(lineOptions, connections, ahead == sentAhead.end() ? nullptr : &ahead->second, lineOut,
                              err, resolvConfPath, progress, display);
        };
        return RunBatch(options, in, lookup, out, err, sendAhead);
    }
    // Several questions on the line run one after the other, as batch lines do.
    int status = ExitLookupRan;
    TSeparatedOutput separated(out);
    std::ostream questionOut(&separated);
    for (const TCliOptions& question : questions) {
        separated.NextLookup(question.Format == TOutputFormat::ZoneFile);
        const int questionStatus = RunLookups(question, connections, nullptr, questionOut, err, resolvConfPath, progress, display);
        questionOut.flush();
        if (questionStatus == ExitInterrupted || InterruptRequested()) return ExitInterrupted;
        status = std::max(status, questionStatus);
    }
    return status;
}

}  // namespace quenvar::cli
