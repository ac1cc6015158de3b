/*
 * Runs a trace for each requested type and writes its result and its exit status. TraceLookups
 * finds the starting point once, then TraceOneType builds the settings and question, runs the
 * walk, prints it on out and explains a bad ending on err. Statuses are combined by taking the
 * highest. Ctrl-C is checked after each walk and ends the run at once.
 */
#include "TraceRun.h"

#include <algorithm>

#include "ExitStatus.h"
#include "Interrupt.h"
#include "LookupText.h"
#include "RootHintsFile.h"
#include "TraceEngine.h"
#include "TraceJson.h"
#include "TraceMessage.h"
#include "TraceText.h"
#include "TypeRegistry.h"

namespace quenvar::cli {

namespace {

constexpr const char* Program = "quenvar-cli";

// The question in the walk's form: the typed name in lower case, fully qualified.
TTraceQuestion QuestionFor(const TCliOptions& options, std::uint16_t type) {
    std::string name = options.Name;
    if (name.ends_with('.') && !name.ends_with("\\.")) name.pop_back();
    return {TraceName(name), type, options.QueryClass};
}

std::string PresentedTrace(const TTraceResult& trace, const TCliOptions& options, const TDisplay& display) {
    // JSON text comes without a line break and gets one here. The zone-file and window formats
    // have no trace form of their own and share the full text below.
    switch (options.Format) {
        case TOutputFormat::Json: return TraceJsonText(trace) + "\n";
        case TOutputFormat::Short: return TraceShortText(trace, display);
        case TOutputFormat::ZoneFile:
        case TOutputFormat::Window: break;
    }
    return TraceText(trace, display);
}

// What a walk that did not end in a reply says on err.
void ReportEnd(const TTraceResult& trace, const TCliOptions& options, std::ostream& err) {
    // Only two endings are reported; answers, NODATA and NXDOMAIN leave err empty.
    const std::string question = TraceNameText(trace.Question.Name) + " " + TypeMnemonic(trace.Question.Type);
    if (trace.Status == TTraceStatus::NoReply)
        err << Program << ": trace of " << question << ": no server of the last zone replied within "
            << options.WaitingTime << " ms\n";
    else if (trace.Status == TTraceStatus::Failed)
        err << Program << ": trace of " << question << ": "
            << OneLineText(trace.Error.empty() ? "the walk could not go on" : trace.Error) << "\n";
}

int TraceOneType(const TCliOptions& options, std::uint16_t type, const std::vector<TRootServer>& rootServers,
                 std::ostream& out, std::ostream& err, const TDisplay& display) {
    TTraceResult trace;
    try {
        // QuestionFor and TraceSettingsFor run inside the try as well, so a name they refuse is
        // reported in the same way.
        trace = RunTrace(TraceSettingsFor(options, rootServers), QuestionFor(options, type));
    } catch (const std::exception& error) {
        // Refused before anything was sent: a priming server given by name, say.
        err << Program << ": " << ErrorText(error.what()) << "\n";
        return ExitStatusOf(error);
    }
    // Ctrl-C cut the walk short somewhere: what it found so far is no trace.
    if (InterruptRequested()) return ExitInterrupted;
    out << PresentedTrace(trace, options, display) << std::flush;
    ReportEnd(trace, options, err);
    return TraceExitStatus(trace);
}

}  // namespace

TTraceSettings TraceSettingsFor(const TCliOptions& options, std::vector<TRootServer> rootServers) {
    TTraceSettings settings;
    settings.Port = options.Port;
    // A transport other than TCP becomes UDP, since the walk is given just these two choices.
    settings.Transport = options.Transport == TTransport::TCP ? TTransport::TCP : TTransport::UDP;
    // IPVersion counts only when the user gave a family; otherwise its value is ignored and both
    // families may be used.
    settings.Family = !options.FamilyGiven            ? TTraceFamily::Any
                      : options.IPVersion == Id_IPv6 ? TTraceFamily::IPv6
                                                      : TTraceFamily::IPv4;
    settings.WaitingTime = options.WaitingTime;
    settings.Edns = options.Edns.Settings;
    settings.RootServers = std::move(rootServers);
    // Only the first server primes the walk; further ones have no effect here.
    if (!options.Servers.empty()) settings.PrimingServer = options.Servers.front();
    return settings;
}

int TraceLookups(const TCliOptions& options, std::ostream& out, std::ostream& err, const TDisplay& display) {
    // @SERVER primes the walk; otherwise the hints file names the root servers.
    std::vector<TRootServer> rootServers;
    // With a server given, the hints file is not opened, so a missing one does no harm, and
    // rootServers stays empty.
    if (options.Servers.empty()) {
        try {
            rootServers = ReadRootHintsFile(options.RootHintsFile.empty() ? DefaultRootHintsPath : options.RootHintsFile);
        } catch (const EConvertError& error) {
            err << Program << ": " << ErrorText(error.what()) << "\n";
            // Without root servers no walk can start, so this returns before any type is tried.
            return ExitBadUsage;
        }
    }
    int status = ExitLookupRan;
    bool first = true;
    for (const std::uint16_t type : options.Types) {
        // The blank line goes before each walk but the first, so none trails the last.
        if (!first && options.Format == TOutputFormat::ZoneFile) out << '\n';
        first = false;
        // The list is copied into each walk's settings, so it serves the next type unchanged.
        status = std::max(status, TraceOneType(options, type, rootServers, out, err, display));
        if (InterruptRequested()) return ExitInterrupted;
    }
    return status;
}

}  // namespace quenvar::cli
