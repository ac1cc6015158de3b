#pragma once
// Every option of quenvar-cli as one row: its names (-w, --timeout, dig's
// +time), whether it takes a value, what it sets, its help and the hint that
// shell completion follows. Parsing, --help and --list-options read the rows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::cli {

class TOptionParser;

// How an option takes its value. Required: "-p 53", "-p53", "--port=53",
// "+bufsize=N". Optional: only written into the word ("--cookie=HEX").
enum class TOptionValue { None, Required, Optional };

// What shell completion offers for the option's value.
enum class TCompletionHint { None, Value, Host, File, Type, Class, Words };

// One use of an option on a command line.
struct TOptionUse {
    std::string Word;                  // the word as typed, for messages
    std::string Name;                  // the row's first long name ("--timeout"), whichever name was typed
    std::optional<std::string> Value;  // the value taken, if any
    bool On = true;                    // false for the +no and --no forms
};

struct TOptionRow {
    std::vector<std::string_view> Short;  // "-w"
    std::vector<std::string_view> Long;   // "--timeout"; the first one names the option in messages
    std::vector<std::string_view> Plus;   // dig's words: "+time"
    bool Negatable = false;               // --noNAME and +noNAME as well
    TOptionValue Value = TOptionValue::None;
    std::string_view Placeholder;  // the value in help: "MS"
    TCompletionHint Hint = TCompletionHint::None;
    std::string_view Words;  // the words offered for TCompletionHint::Words, parted by spaces
    std::string_view Help;   // lines parted by '\n'; "{types}" stands for the list of type words
    void (*Apply)(TOptionParser&, const TOptionUse&) = nullptr;
    std::string_view Tag;  // the help's tag when the names alone do not say it ("@SERVER, -s SERVER")
};

const std::vector<TOptionRow>& OptionRows();

// The row and form a word names: exact names for - and --, and for + also a
// prefix that only one + word begins with. Raises EUsageError for an
// ambiguous prefix (naming the candidates) or an unknown + word; none for an
// unknown - or -- word.
struct TOptionMatch {
    const TOptionRow* Row = nullptr;
    bool On = true;
};
std::optional<TOptionMatch> FindOption(std::string_view name);

// The tag of a row in --help: "-w MS, --timeout MS", "--[no]dnssec, +[no]dnssec".
std::string OptionTag(const TOptionRow& row);

// The options' lines of --help, each tag with its description beside it or below.
std::string OptionHelpLines(const std::string& typeLines);

// --list-options: a line per word that completion may offer, the word and its
// hint parted by a space: none, value, host, file, type, class or words:A,B
// ("-t type", "+bufsize= value", "--color words:auto,always,never").
std::string OptionListLines();

}  // namespace quenvar::cli
