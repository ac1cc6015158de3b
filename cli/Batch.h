#pragma once
// -f FILE: one lookup per line of a file (or of standard input for "-").

#include <functional>
#include <istream>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "Options.h"

namespace quenvar::cli {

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

// Runs one batch line's lookup, writing to out, and gives its exit status.
using TBatchLookup = std::function<int(const TCliOptions& options, std::ostream& out)>;

// Told the questions of the lines read ahead, before any of them is looked
// up (by TBatchLookup, with the same objects): their queries may go out
// together, each lookup then showing its own reply. Gives those whose
// replies are in already: their lookups show them without waiting.
using TBatchSendAhead =
    std::function<std::set<const TCliOptions*>(const std::vector<const TCliOptions*>& questions)>;

// How many questions a batch reads ahead: one connection's queries in flight.
inline constexpr std::size_t BatchQuestionsAhead = 64;

// The longest batch line that is read: a longer one is reported and skipped
// without ever being held whole, so that an endless line (-f /dev/zero) costs
// no more memory than a short one.
inline constexpr std::size_t BatchLineLimit = 65536;

// The words of a batch line, split at blanks. Nothing for an empty line or a
// comment (a line whose first word begins with '#' or ';'). The words are
// only ever parsed as arguments, never given to a shell.
std::vector<std::string> BatchLineWords(const std::string& line);

// Reads the file that commandLine.BatchFile names ("-": in, or standard input
// when in is none; the file and standard input through TInterruptibleInput) and runs each line's lookup in turn, the line's words
// parsed over the command line's options (ParseBatchLines), each question
// of a line in turn. In zone-file form a
// blank line parts one lookup's output from the next. A line that does not parse,
// holds a NUL byte or is longer than BatchLineLimit is reported on err with its
// line number and skipped. The exit status is the
// worst of all lines' (1 for a line that does not parse, or a file that
// cannot be read); Ctrl-C ends the batch, a wait for the next line too. The lines are read
// BatchQuestionsAhead questions at a time, handed to sendAhead, and then
// looked up and reported in their order.
int RunBatch(const TCliOptions& commandLine, std::istream* in, const TBatchLookup& lookup, std::ostream& out,
             std::ostream& err, const TBatchSendAhead& sendAhead = {});

}  // namespace quenvar::cli
