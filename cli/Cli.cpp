#include "Cli.h"

#include <algorithm>
#include <exception>

#include "IdQuenvar.h"
#include "Options.h"
#include "Presentation.h"
#include "ResolvConf.h"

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

// Resolves and reports a failure on err; true when the lookup raised nothing.
bool ResolveReportingErrors(TIdQuenvar& resolver, const TCliOptions& options, std::ostream& err) {
    try {
        resolver.Resolve(options.Name, nullptr, options.QueryClass);
        return true;
    } catch (const EAbort&) {
        // The window drops a silent failure without a message; so do we.
    } catch (const Exception& error) {
        err << ErrorText(error.Message()) << "\n";
    } catch (const std::exception& error) {
        err << ErrorText(error.what()) << "\n";
    }
    return false;
}

int LookupOneType(const TCliOptions& options, TQueryRecordTypes type, const std::string& server, std::ostream& out,
                  std::ostream& err) {
    TIdQuenvar resolver;
    Configure(resolver, options, server);
    resolver.QueryType = TQueryType{type};
    if (!ResolveReportingErrors(resolver, options, err)) return ExitLookupFailed;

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
    out << PresentLookup(resolver, options.Format);
    return ExitLookupRan;
}

// One lookup per type asked for, in type order, as dig does: servers answer a
// single question per message and drop or refuse a query that holds several.
// The status is the worst of the lookups'.
int Lookup(const TCliOptions& options, const std::string& server, std::ostream& out, std::ostream& err) {
    int status = ExitLookupRan;
    for (int i = 0; i < QueryRecordTypeCount; ++i) {
        const auto type = static_cast<TQueryRecordTypes>(i);
        if (options.Types.Contains(type)) status = std::max(status, LookupOneType(options, type, server, out, err));
    }
    return status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const std::string& resolvConfPath) {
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

    std::optional<std::string> server = options.Server;
    if (!server) server = FirstNameserverInFile(resolvConfPath);
    if (!server) {
        err << Program << ": no server given and no \"nameserver\" line in " << resolvConfPath
            << "; name one with @SERVER\n"
            << UsageLine() << "\n";
        return ExitBadUsage;
    }
    return Lookup(options, *server, out, err);
}

}  // namespace quenvar::cli
