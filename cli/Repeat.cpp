/*
 * Runs one lookup several times in a row, times each try, and prints a line per try and a closing
 * summary, as text or JSON. The loop gathers the number of tries and the reply times in one
 * statistics object, from which both summary writers work out loss, fastest, average and slowest.
 * The lookup's normal output is thrown away; a try's line is built from the report and the error
 * text. The summary comes after the loop however that ended.
 */
#include "Repeat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "Cli.h"
#include "Interrupt.h"
#include "JsonOutput.h"
#include "MessageHeader.h"

namespace quenvar::cli {

namespace {

std::string Milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms);
    return text;
}

struct TRepeatStatistics {
    int Tries = 0;
    std::vector<double> Times;  // ms, of the tries that got a reply

    // 4 tries with 3 times give 25. The size is cast so that the subtraction is signed, and zero
    // tries give 0 instead of a division by zero.
    double LossPercent() const { return Tries == 0 ? 0.0 : 100.0 * (Tries - static_cast<int>(Times.size())) / Tries; }
};

std::string SummaryLine(const TRepeatStatistics& statistics) {
    std::string line = ";; " + std::to_string(statistics.Tries) + " queries, " + std::to_string(statistics.Times.size()) +
                       " replies, " + Milliseconds(statistics.LossPercent()) + "% loss";
    // Without a reply there is no smallest or largest element to dereference and the average would
    // divide by zero, so the line ends at the loss.
    if (statistics.Times.empty()) return line + "\n";
    const auto [min, max] = std::minmax_element(statistics.Times.begin(), statistics.Times.end());
    double sum = 0;
    for (const double time : statistics.Times) sum += time;
    return line + "; time min/avg/max = " + Milliseconds(*min) + "/" + Milliseconds(sum / statistics.Times.size()) +
           "/" + Milliseconds(*max) + " msec\n";
}

// The summary as one JSON document, written here without the JSON library:
// its members are a string and numbers only.
std::string SummaryJsonText(const std::string& server, int port, const TRepeatStatistics& statistics) {
    std::string text = "{\"server\":" + JsonStringText(server) + ",\"port\":" + std::to_string(port) +
                       ",\"queries\":" + std::to_string(statistics.Tries) +
                       ",\"replies\":" + std::to_string(statistics.Times.size()) +
                       ",\"lossPercent\":" + Milliseconds(statistics.LossPercent());
    if (!statistics.Times.empty()) {
        const auto [min, max] = std::minmax_element(statistics.Times.begin(), statistics.Times.end());
        double sum = 0;
        for (const double time : statistics.Times) sum += time;
        text += ",\"minMs\":" + Milliseconds(*min) + ",\"avgMs\":" + Milliseconds(sum / statistics.Times.size()) +
                ",\"maxMs\":" + Milliseconds(*max);
    }
    return text + "}";
}

}  // namespace

int RepeatLookup(const std::string& server, int port, int count, TOutputFormat format, const TLookupOne& lookup,
                 std::ostream& out, std::ostream& err) {
    TRepeatStatistics statistics;
    int worst = ExitLookupRan;
    const std::string label = ServerLabel(server, port);
    bool interrupted = false;
    for (int i = 1; i <= count; ++i) {
        std::ostringstream ignored;
        std::ostringstream errors;
        TLookupReport report;
        // The steady clock does not jump when the system time is set, so no try gets a negative
        // time.
        const auto started = std::chrono::steady_clock::now();
        const int status = lookup(server, ignored, errors, report);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // The flag is asked besides the status, since Ctrl-C may arrive while the lookup ends with
        // another status.
        if (status == ExitInterrupted || InterruptRequested()) {
            // As ping does: what the tries done so far came to, then 130.
            // The try that Ctrl-C cut short is none of them, neither lost nor
            // answered.
            interrupted = true;
            break;
        }
        ++statistics.Tries;
        std::string line = ";; " + std::to_string(i) + "/" + std::to_string(count) + ": ";
        if (report.Replied) {
            statistics.Times.push_back(ms);
            // Taking the maximum relies on worse outcomes having higher exit codes.
            worst = std::max(worst, status);
            line += RCodeName(report.RCode) + " from " + label + " in " + Milliseconds(ms) + " ms, " +
                    std::to_string(report.Answers.size()) + (report.Answers.size() == 1 ? " answer" : " answers");
        } else {
            // Only the first line of the errors is used; without a line break find gives npos and
            // substr takes the whole text.
            line += errors.str().empty() ? "no reply" : errors.str().substr(0, errors.str().find('\n'));
        }
        if (format != TOutputFormat::Json) out << line << "\n" << std::flush;
        // Failures other than a plain missing reply also put their full text on err; in JSON form,
        // where no line per try is written, that is the only place it appears.
        if (!report.Replied && status != ExitNoReply) err << errors.str();
    }
    if (format == TOutputFormat::Json) out << SummaryJsonText(server, port, statistics) << "\n";
    else out << SummaryLine(statistics);
    if (interrupted) {
        out << std::flush;
        return ExitInterrupted;
    }
    return statistics.Times.empty() ? ExitNoReply : worst;
}

}  // namespace quenvar::cli
