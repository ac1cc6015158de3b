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

int RunBatch(const TCliOptions& commandLine, std::istream* in, const TBatchLookup& lookup, std::ostream& out,
             std::ostream& err) {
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
    for (std::string line; std::getline(*lines, line);) {
        ++number;
        const std::vector<std::string> words = BatchLineWords(line);
        if (words.empty()) continue;
        std::vector<TCliOptions> questions;
        try {
            questions = ParseBatchLines(words, commandLine);
        } catch (const EUsageError& error) {
            err << "quenvar-cli: " << ShownText(path) << ":" << number << ": " << error.what() << "\n";
            status = std::max<int>(status, ExitBadUsage);
            continue;
        }
        const TCliOptions& first = questions.front();
        if (first.Help || first.Version || first.ListTypes || first.ListOptions) {
            err << "quenvar-cli: " << ShownText(path) << ":" << number << ": not a lookup\n";
            status = std::max<int>(status, ExitBadUsage);
            continue;
        }
        for (const TCliOptions& options : questions) {
            separated.NextLookup(options.Format == TOutputFormat::ZoneFile);
            const int lineStatus = lookup(options, lookupOut);
            lookupOut.flush();
            if (lineStatus == ExitInterrupted || InterruptRequested()) return ExitInterrupted;
            status = std::max(status, lineStatus);
        }
    }
    if (lines->bad()) {
        err << "quenvar-cli: reading the batch file " << ShownText(path) << " failed\n";
        status = std::max<int>(status, ExitBadUsage);
    }
    return status;
}

}  // namespace quenvar::cli
