/*
 * Puts one question to several servers in parallel and merges the results into a single ordered
 * output. Each lookup runs on its own thread and writes into its own buffers, so nothing reaches
 * the shared streams until every thread has ended. One loop then copies the buffers out in the
 * order of the servers, collecting the labelled reports and the highest status as it goes. The
 * comparison comes last, because it needs all the reports, and it can override that status.
 */
#include "MultiServer.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <thread>

#include "AnswerComparison.h"
#include "Cli.h"
#include "JsonOutput.h"
#include "LookupText.h"
#include "QuotedText.h"
#include "TextEscapes.h"

namespace quenvar::cli {

namespace {

struct TServerRun {
    std::ostringstream Out;
    std::ostringstream Err;
    TLookupReport Report;
    int Status = ExitLookupRan;
};

// The first line of an error text, as a comment for the server's block.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The JSON document of a server that gave no reply: which server, why (the
// error without the program's name), and the lookup's exit status, so that a
// script reading one document per server misses none.
std::string NoReplyJson(const std::string& server, int port, const TServerRun& run) {
    constexpr std::string_view prefix = "quenvar-cli: ";
    std::string error = FirstLine(run.Err.str());
    // "quenvar-cli: timed out" becomes "timed out"; an error without the prefix stays whole.
    if (error.starts_with(prefix)) error.erase(0, prefix.size());
    return "{\"server\":" + JsonStringText(EscapeCharacterString(server)) + ",\"port\":" + std::to_string(port) +
           ",\"error\":" + JsonStringText(error) + ",\"exitStatus\":" + std::to_string(run.Status) + "}\n";
}

}  // namespace

std::string ServerLabel(const std::string& server, int port) {
    const std::string shown = ShownText(server);
    // Only an IPv6 address is expected to hold a colon, so the host must come without its port;
    // the brackets keep the address apart from what follows.
    const bool ipv6 = server.find(':') != std::string::npos;
    return (ipv6 ? "[" + shown + "]" : shown) + "#" + std::to_string(port);
}

int LookupOnEachServer(const std::vector<std::string>& servers, int port, TOutputFormat format,
                       const TLookupOne& lookup, std::ostream& out, std::ostream& err, const TTerminalStyle& style) {
    // Sized before any thread starts and never resized, so each thread can use its own element
    // without a lock.
    std::vector<TServerRun> runs(servers.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            // The index is captured by value, since the loop changes it while earlier threads
            // still run.
            threads.emplace_back([&, i] {
                // An exception leaving a thread's function would end the whole program, so it
                // becomes this server's error text and status.
                try {
                    runs[i].Status = lookup(servers[i], runs[i].Out, runs[i].Err, runs[i].Report);
                } catch (const std::exception& error) {
                    runs[i].Err << "quenvar-cli: " << ErrorText(error.what()) << "\n";
                    runs[i].Status = ExitStatusOf(error);
                }
            });
        }
    }  // every thread joined here

    std::vector<TServerAnswer> answers;
    int worst = ExitLookupRan;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        TServerRun& run = runs[i];
        answers.push_back({ServerLabel(servers[i], port), run.Report});
        // Taking the maximum relies on worse outcomes having higher exit codes.
        worst = std::max(worst, run.Status);
        if (format != TOutputFormat::Json) {
            out << (i == 0 ? "" : "\n") << Painted(";; <<>> " + answers.back().Server + " <<>>", TPaint::Heading, style.Colour)
                << "\n";
            if (!run.Report.Replied && !run.Err.str().empty()) out << ";; " << FirstLine(run.Err.str()) << "\n";
        } else if (!run.Report.Replied && run.Out.str().empty()) {
            out << NoReplyJson(servers[i], port, run);
        }
        out << run.Out.str();
        err << run.Err.str();
    }
    const TAnswerComparison comparison = CompareAnswers(answers);
    if (format == TOutputFormat::Json) {
        out << ComparisonJsonText(answers, comparison) << "\n";
    } else {
        const std::string text = ComparisonText(answers, comparison);
        // Only the first line is painted. The text must contain a line feed, or the second substr
        // throws.
        out << "\n" << Painted(text.substr(0, text.find('\n')), comparison.Agree() ? TPaint::Good : TPaint::Bad,
                               style.Colour)
            << text.substr(text.find('\n'));
    }
    if (!comparison.Agree()) return ExitServersDiffer;
    return worst == ExitInterrupted ? ExitInterrupted : worst;
}

}  // namespace quenvar::cli
