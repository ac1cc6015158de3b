#include "MultiServer.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "AnswerComparison.h"
#include "Cli.h"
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

}  // namespace

std::string ServerLabel(const std::string& server, int port) {
    const std::string shown = ShownText(server);
    const bool ipv6 = server.find(':') != std::string::npos;
    return (ipv6 ? "[" + shown + "]" : shown) + "#" + std::to_string(port);
}

int LookupOnEachServer(const std::vector<std::string>& servers, int port, TOutputFormat format,
                       const TLookupOne& lookup, std::ostream& out, std::ostream& err, const TTerminalStyle& style) {
    std::vector<TServerRun> runs(servers.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            threads.emplace_back([&, i] {
                try {
                    runs[i].Status = lookup(servers[i], runs[i].Out, runs[i].Err, runs[i].Report);
                } catch (const std::exception& error) {
                    runs[i].Err << "quenvar-cli: " << error.what() << "\n";
                    runs[i].Status = ExitLookupFailed;
                }
            });
        }
    }  // every thread joined here

    std::vector<TServerAnswer> answers;
    int worst = ExitLookupRan;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        TServerRun& run = runs[i];
        answers.push_back({ServerLabel(servers[i], port), run.Report});
        worst = std::max(worst, run.Status);
        if (format != TOutputFormat::Json) {
            out << (i == 0 ? "" : "\n") << Painted(";; <<>> " + answers.back().Server + " <<>>", TPaint::Heading, style.Colour)
                << "\n";
            if (!run.Report.Replied && !run.Err.str().empty()) out << ";; " << FirstLine(run.Err.str()) << "\n";
        }
        out << run.Out.str();
        err << run.Err.str();
    }
    const TAnswerComparison comparison = CompareAnswers(answers);
    if (format != TOutputFormat::Json) {
        const std::string text = ComparisonText(answers, comparison);
        out << "\n" << Painted(text.substr(0, text.find('\n')), comparison.Agree() ? TPaint::Good : TPaint::Bad,
                               style.Colour)
            << text.substr(text.find('\n'));
    }
    if (!comparison.Agree()) return ExitServersDiffer;
    return worst == ExitInterrupted ? ExitInterrupted : worst;
}

}  // namespace quenvar::cli
