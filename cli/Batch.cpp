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

namespace {

// Passes what is written on to another stream. Told that a new lookup
// begins, it puts a blank line first, but only once that lookup writes
// something and only when an earlier one did: outputs stay apart, and a
// lookup that writes nothing leaves no blank line behind.
class TSeparatedOutput : public std::streambuf {
public:
    explicit TSeparatedOutput(std::ostream& target) : target_(target) {}
    void NextLookup(bool separate) { separate_ = separate && written_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        Separate();
        target_.put(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize length) override {
        if (length > 0) Separate();
        target_.write(text, length);
        return length;
    }
    int sync() override { return target_.flush() ? 0 : -1; }

private:
    void Separate() {
        if (separate_) target_.put('\n');
        separate_ = false;
        written_ = true;
    }

    std::ostream& target_;
    bool written_ = false;
    bool separate_ = false;
};

}  // namespace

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
