#include "Cli.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "IdQuenvar.h"
#include "Interrupt.h"
#include "Options.h"
#include "Presentation.h"
#include "ResolvConf.h"
#include "TextEscapes.h"
#include "Transfer.h"
#include "TransportSetup.h"

namespace quenvar::cli {

namespace {

constexpr const char* Program = "quenvar-cli";

std::string ServerAndPort(const TIdQuenvar& resolver) {
    return resolver.Host + " port " + std::to_string(resolver.Port);
}

void Configure(TIdQuenvar& resolver, const TCliOptions& options, const std::string& server) {
    resolver.Host = server;
    resolver.Port = options.Port;
    resolver.QueryType = options.Types;
    resolver.WaitingTime = options.WaitingTime;
    resolver.AllowRecursiveQueries = options.Recursion;
    resolver.IPVersion = options.IPVersion;
}

// Whether a raised error means that no complete reply came in time, as
// opposed to a reply that came and was bad.
bool IsTimeOut(const Exception& error) {
    if (dynamic_cast<const EIdReadTimeout*>(&error) || dynamic_cast<const EIdConnectTimeout*>(&error) ||
        dynamic_cast<const EIdQuenvarTimeout*>(&error))
        return true;
    if (const auto* socket = dynamic_cast<const EIdSocketError*>(&error)) return socket->LastError() == ETIMEDOUT;
    return false;
}

// Runs lookup and reports a failure on err: ExitLookupRan when the lookup
// raised nothing, ExitNoReply when it ran out of time, ExitLookupFailed otherwise.
int RunReportingErrors(const TIdQuenvar& resolver, const std::function<void()>& lookup, std::ostream& err) {
    try {
        lookup();
        return ExitLookupRan;
    } catch (const EInterrupted&) {
        return ExitInterrupted;
    } catch (const EAbort&) {
        // The window drops a silent failure without a message; so do we.
    } catch (const Exception& error) {
        if (IsTimeOut(error)) {
            err << Program << ": no complete reply from " << ServerAndPort(resolver) << " within "
                << resolver.WaitingTime << " ms (" << error.Message() << ")\n";
            return ExitNoReply;
        }
        err << ErrorText(error.Message()) << "\n";
    } catch (const std::exception& error) {
        err << ErrorText(error.what()) << "\n";
    }
    return ExitLookupFailed;
}

// The first record whose data the reply announced but did not hold: the
// resolver keeps such a record with the bytes that were there.
const TResultRecord* RecordCutShort(const TQueryResult& results) {
    for (const auto& record : results)
        if (IsCutShort(*record)) return record.get();
    return nullptr;
}

// The lookup of one type by its resolver: resolve runs it (or hands over
// what running it together with the others gave), and the outcome is written.
int LookupOneType(TIdQuenvar& resolver, const TCliOptions& options, const std::function<void()>& resolve,
                  std::ostream& out, std::ostream& err, std::ostream* progress) {
    const auto runReportingErrors = [&](const std::function<void()>& lookup) {
        return RunReportingErrors(resolver, lookup, err);
    };
    if (resolver.QueryType.Contains(qtAXFR) || resolver.QueryType.Contains(qtIXFR))
        return RunTransfer(resolver, options, out, err, progress, runReportingErrors);
    const int status = runReportingErrors(resolve);
    if (status != ExitLookupRan) return status;

    if (resolver.RawReply.empty()) {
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
    if (const TResultRecord* cut = RecordCutShort(resolver.Results)) {
        err << Program << ": malformed reply from " << ServerAndPort(resolver) << ": "
            << CutShortText(*cut, "the reply") << "\n";
        return ExitLookupFailed;
    }
    out << PresentLookup(resolver, options.Format);
    return ExitLookupRan;
}

// One lookup per type asked for, in type order, as dig does: servers answer a
// single question per message and drop or refuse a query that holds several.
// The status is the worst of the lookups'; Ctrl-C ends them all.
int Lookup(const TCliOptions& options, const std::string& server, std::ostream& out, std::ostream& err,
           std::ostream* progress) {
    // One resolver per type, all on one TLS or HTTP/2 connection.
    const auto connections = std::make_shared<TEncryptedConnections>();
    std::vector<std::unique_ptr<TIdQuenvar>> resolvers;
    for (int i = 0; i < QueryRecordTypeCount; ++i) {
        const auto type = static_cast<TQueryRecordTypes>(i);
        if (!options.Types.Contains(type)) continue;
        auto& resolver = *resolvers.emplace_back(std::make_unique<TIdQuenvar>());
        Configure(resolver, options, server);
        ConfigureTransport(resolver, options, connections);
        resolver.QueryType = TQueryType{type};
    }

    // Over TLS the queries go out together, and each reply is taken as it
    // comes (zone transfers stay on connections of their own).
    const bool together = options.Transport == TTransport::TLS && resolvers.size() > 1 &&
                          !options.Types.Contains(qtAXFR) && !options.Types.Contains(qtIXFR);
    std::vector<std::exception_ptr> outcomes(resolvers.size());
    if (together) {
        std::vector<TIdQuenvar*> all;
        for (const auto& resolver : resolvers) all.push_back(resolver.get());
        outcomes = TIdQuenvar::ResolveTogether(all, options.Name, options.QueryClass);
    }

    int status = ExitLookupRan;
    for (std::size_t i = 0; i < resolvers.size(); ++i) {
        TIdQuenvar& resolver = *resolvers[i];
        const auto resolve = [&] {
            if (!together) resolver.Resolve(options.Name, nullptr, options.QueryClass);
            else if (outcomes[i]) std::rethrow_exception(outcomes[i]);
        };
        const int lookupStatus = LookupOneType(resolver, options, resolve, out, err, progress);
        if (lookupStatus == ExitInterrupted || InterruptRequested()) return ExitInterrupted;
        status = std::max(status, lookupStatus);
    }
    return status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const std::string& resolvConfPath, std::ostream* progress, bool outputIsTerminal) {
    TCliOptions options;
    try {
        options = ParseOptions(arguments);
    } catch (const EUsageError& error) {
        err << Program << ": " << error.what() << "\n" << UsageLine() << "\n";
        return ExitBadUsage;
    }
    if (options.Help) {
        out << HelpText();
        return ExitLookupRan;
    }
    if (options.Version) {
        out << Program << " " << QUENVAR_VERSION << "\n";
        return ExitLookupRan;
    }

    try {
        CheckHostName(options.Name);
    } catch (const EIdQuenvarError& error) {
        err << Program << ": " << error.what() << "\n" << UsageLine() << "\n";
        return ExitBadUsage;
    }

    std::optional<std::string> server = options.Server;
    if (!server) server = FirstNameserverInFile(resolvConfPath);
    if (!server) {
        err << Program << ": no server given and no \"nameserver\" line in " << resolvConfPath
            << "; name one with @SERVER\n"
            << UsageLine() << "\n";
        return ExitBadUsage;
    }
    err << InsecureWarning(options);
    // A JSON document stays on one line while a transfer runs: a progress
    // line on the same terminal would be drawn into it and erase it.
    if (options.Format == TOutputFormat::Json && outputIsTerminal) progress = nullptr;
    return Lookup(options, *server, out, err, progress);
}

}  // namespace quenvar::cli
