#include "Batch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Cli.h"
#include "Interrupt.h"
#include "QuotedText.h"
#include "TextEscapes.h"

namespace quenvar::cli {


std::vector<std::string> BatchLineWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    if (!words.empty() && (words.front().starts_with('#') || words.front().starts_with(';'))) words.clear();
    return words;
}

namespace {

// A line read ahead: its questions, or why it is not a lookup.
struct TBatchLine {
    std::vector<TCliOptions> Questions;
    std::string Error;
};

}  // namespace

int RunBatch(const TCliOptions& commandLine, std::istream* in, const TBatchLookup& lookup, std::ostream& out,
             std::ostream& err, const TBatchSendAhead& sendAhead) {
    const std::string& path = *commandLine.BatchFile;
    std::ifstream file;
    std::istream* lines = in != nullptr ? in : &std::cin;
    if (path != "-") {
        file.open(path);
        if (!file) {
            err << "quenvar-cli: cannot read the batch file " << ShownText(path) << ": " << std::strerror(errno)
                << "\n";
            return ExitBadUsage;
        }
        lines = &file;
    }

    int status = ExitLookupRan;
    TSeparatedOutput separated(out);
    std::ostream lookupOut(&separated);
    int number = 0;
    bool ended = false;
    while (!ended) {
        std::vector<TBatchLine> ahead;
        std::size_t questions = 0;
        while (questions < BatchQuestionsAhead) {
            std::string line;
            if (!std::getline(*lines, line)) {
                ended = true;
                break;
            }
            ++number;
            const std::vector<std::string> words = BatchLineWords(line);
            if (words.empty()) continue;
            const std::string where = "quenvar-cli: " + ShownText(path) + ":" + std::to_string(number) + ": ";
            TBatchLine read;
            try {
                read.Questions = ParseBatchLines(words, commandLine);
                const TCliOptions& first = read.Questions.front();
                if (first.Help || first.Version || first.ListTypes || first.ListOptions) {
                    read.Questions.clear();
                    read.Error = where + "not a lookup\n";
                }
            } catch (const EUsageError& error) {
                read.Error = where + error.what() + "\n";
            }
            questions += read.Questions.size();
            ahead.push_back(std::move(read));
        }
        std::set<const TCliOptions*> answered;
        if (sendAhead) {
            std::vector<const TCliOptions*> all;
            for (const TBatchLine& line : ahead)
                for (const TCliOptions& options : line.Questions) all.push_back(&options);
            answered = sendAhead(all);
        }
        for (const TBatchLine& line : ahead) {
            if (!line.Error.empty()) {
                err << line.Error;
                status = std::max<int>(status, ExitBadUsage);
                continue;
            }
            for (const TCliOptions& options : line.Questions) {
                // What is shown so far goes out before a lookup that waits
                // for its server; lookups whose replies are in are written
                // together, once the lines read ahead are done.
                if (!answered.contains(&options)) lookupOut.flush();
                separated.NextLookup(options.Format == TOutputFormat::ZoneFile);
                const int lineStatus = lookup(options, lookupOut);
                if (lineStatus == ExitInterrupted || InterruptRequested()) {
                    lookupOut.flush();
                    return ExitInterrupted;
                }
                status = std::max(status, lineStatus);
            }
        }
        lookupOut.flush();
    }
    if (lines->bad()) {
        err << "quenvar-cli: reading the batch file " << ShownText(path) << " failed\n";
        status = std::max<int>(status, ExitBadUsage);
    }
    return status;
}

}  // namespace quenvar::cli
