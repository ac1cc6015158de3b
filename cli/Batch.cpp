#include "Batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "Cli.h"
#include "Interrupt.h"
#include "InterruptibleInput.h"
#include "QuotedText.h"
#include "TextEscapes.h"

namespace quenvar::cli {


std::vector<std::string> BatchLineWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    // Only the first word counts: "  ;a b" gives nothing, but "a #b" gives two words.
    if (!words.empty() && (words.front().starts_with('#') || words.front().starts_with(';'))) words.clear();
    return words;
}

namespace {

// A line read ahead: its questions, or why it is not a lookup.
struct TBatchLine {
    std::vector<TCliOptions> Questions;
    std::string Error;
};

enum class TLineRead { Line, TooLong, End, Interrupted };

// Reads the next line into line, without its '\n'. The line is read in
// pieces of a fixed size, and a line longer than BatchLineLimit is read on to
// its end and dropped, piece by piece, so that no line is ever held longer
// than the limit. Interrupted: Ctrl-C broke a wait for input, or came while
// an endless line was skipped.
TLineRead ReadBatchLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    bool tooLong = false;
    char piece[4096];
    for (;;) {
        // Stops before a '\n', at the end, or once the piece is full; fails
        // (and is cleared) when it took nothing because a '\n' is next.
        in.get(piece, sizeof piece, '\n');
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0) {
            any = true;
            if (!tooLong && line.size() + got > BatchLineLimit) {
                tooLong = true;
                std::string().swap(line);
            }
            if (!tooLong) line.append(piece, got);
            else if (InterruptRequested()) return TLineRead::Interrupted;
        }
        // A read that Ctrl-C broke ends as the input would.
        if (in.eof() || in.bad()) break;
        if (in.fail()) in.clear();
        if (in.peek() == '\n') {
            in.ignore();
            any = true;
            break;
        }
    }
    if (InterruptRequested()) return TLineRead::Interrupted;
    if (!any) return TLineRead::End;
    return tooLong ? TLineRead::TooLong : TLineRead::Line;
}

}  // namespace

int RunBatch(const TCliOptions& commandLine, std::istream* in, const TBatchLookup& lookup, std::ostream& out,
             std::ostream& err, const TBatchSendAhead& sendAhead) {
    const std::string& path = *commandLine.BatchFile;
    // Read by the fd behind a wait that Ctrl-C breaks: standard input, or the
    // file; a stream given (tests) as it is.
    std::unique_ptr<TInterruptibleInput> input;
    if (path != "-") {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            err << "quenvar-cli: cannot read the batch file " << ShownText(path) << ": " << std::strerror(errno)
                << "\n";
            return ExitBadUsage;
        }
        input = std::make_unique<TInterruptibleInput>(fd, true);
    } else if (in == nullptr) {
        input = std::make_unique<TInterruptibleInput>(STDIN_FILENO, false);
    }
    std::istream inputLines(input.get());
    std::istream* lines = input ? &inputLines : in;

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
            const TLineRead got = ReadBatchLine(*lines, line);
            if (got == TLineRead::Interrupted) return ExitInterrupted;
            if (got == TLineRead::End) {
                ended = true;
                break;
            }
            ++number;
            const std::string where = "quenvar-cli: " + ShownText(path) + ":" + std::to_string(number) + ": ";
            // Neither is ever a lookup: a NUL would end the name where C
            // strings are concerned, and glue the rest into a label elsewhere.
            if (got == TLineRead::TooLong || line.find('\0') != std::string::npos) {
                ahead.push_back({{}, where + (got == TLineRead::TooLong
                                                  ? "longer than " + std::to_string(BatchLineLimit) + " bytes, skipped\n"
                                                  : "holds a NUL byte, skipped\n")});
                continue;
            }
            const std::vector<std::string> words = BatchLineWords(line);
            if (words.empty()) continue;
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
    if (lines->bad() || (input && input->Error() != 0)) {
        err << "quenvar-cli: reading the batch file " << ShownText(path) << " failed\n";
        status = std::max<int>(status, ExitBadUsage);
    }
    return status;
}

}  // namespace quenvar::cli
