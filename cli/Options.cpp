/*
 * Turns the words of a command line or a batch line into lookup settings and builds the usage and
 * help texts. Both kinds of line go through a TOptionParser made for that one call, which yields a
 * list with an entry per question; the single-question functions call the list functions and
 * refuse a list of several with EUsageError. The help is assembled anew on each call: the
 * registry's type words are wrapped into lines, handed to the option table for its rows, and the
 * result is set between two fixed blocks of text.
 */
#include "Options.h"

#include "OptionParser.h"
#include "OptionTable.h"
#include "TypeRegistry.h"

namespace quenvar::cli {

std::vector<TCliOptions> ParseCommandLine(const std::vector<std::string>& arguments, std::size_t defaultWords) {
    return TOptionParser(arguments, defaultWords).Parse();
}

TCliOptions ParseOptions(const std::vector<std::string>& arguments) {
    // With defaultWords left at 0, no leading word counts as a default from the options file.
    std::vector<TCliOptions> questions = ParseCommandLine(arguments);
    if (questions.size() > 1)
        throw EUsageError("one NAME per lookup here: the line asks " + std::to_string(questions.size()) + " questions");
    // front() needs a list that is not empty, so the parser has to return an entry even for a line
    // without a name, such as --version.
    return questions.front();
}

std::vector<TCliOptions> ParseBatchLines(const std::vector<std::string>& words, const TCliOptions& commandLine) {
    // Passing a TCliOptions instead of a count picks the parser's other constructor, which starts
    // from settings already parsed.
    return TOptionParser(words, commandLine).Parse();
}

TCliOptions ParseBatchLine(const std::vector<std::string>& words, const TCliOptions& commandLine) {
    std::vector<TCliOptions> questions = ParseBatchLines(words, commandLine);
    if (questions.size() > 1)
        throw EUsageError("one NAME per lookup here: the line asks " + std::to_string(questions.size()) + " questions");
    return questions.front();
}

// The synopsis is repeated as the first line of HelpText, so a change to one belongs in the other
// too.
std::string UsageLine() { return "usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]  (quenvar-cli --help for more)"; }

std::vector<std::string> TypeListLines(std::size_t width) {
    // One empty line to begin with keeps back() valid in the loop; with no types at all the result
    // is that single empty line.
    std::vector<std::string> lines(1);
    for (const TRecordType& type : RecordTypes()) {
        // The 1 is the parting space. At width 58, a line of 54 characters still takes a word of 3
        // (54 + 1 + 3 = 58), while one of 4 starts a new line. The test for an empty line lets a
        // word longer than width stand alone without a blank line before it.
        if (!lines.back().empty() && lines.back().size() + 1 + type.Mnemonic.size() > width) lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += type.Mnemonic;
    }
    return lines;
}

std::string HelpText() {
    std::string types;
    // The width leaves out the indent added here, so a deeper indent needs a smaller width to keep
    // the lines as long as they are.
    for (const std::string& line : TypeListLines(58)) types += "                      " + line + "\n";
    // In these raw strings backslashes and line breaks are printed as they stand, and a closing
    // parenthesis directly followed by a double quote would end the literal early.
    return R"(usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]

Asks a DNS server directly for the records of NAME.

)" + OptionHelpLines(types) + R"(

Words are read as dig reads them: options, TYPE and CLASS words in any order
around NAME. Each NAME (or -q NAME, or -x ADDR) begins a question, which takes
the types, class and query options after it; those before the first NAME hold
for every question, and the connection's settings for the whole run. A word
that is also a type or class (a, ns, in) is taken as one: -q a or a. asks for
the name. Each + option has a -- twin; a + word may be cut short while only
one option begins with it (+shor). "--" ends the options. NAME "." is the root.
~/.digrc is not read.
A NAME in Unicode is sent in A-labels (UTS 46): bücher.example as xn--bcher-kva.example.

Output, as dig writes it: the header (";; ->>HEADER<<- opcode: QUERY, status:
NOERROR, id: N") and flags, the question, then one line per record in zone-file
form (owner. TTL CLASS TYPE DATA), in reply order, under a comment line per
section (";; ANSWER SECTION:" and so on), and the footer: query time, server
with port and transport (UDP, or TCP after a truncated answer), when, size. A
reply with an error status (NXDOMAIN, SERVFAIL, REFUSED, ...) is shown too.
On a terminal the columns are aligned and types and status coloured.
Data not decoded whole, and types without a decoder, are written as
TYPEnnn \# LENGTH HEX; bytes outside printable ASCII in names and strings as \DDD.
The reply's OPT record (EDNS) is shown as dig's ";; OPT PSEUDOSECTION:" lines
between the header and the question, not as a record.
--json: the header, question and records under the member names of RFC 8427,
records in "answerRRs", "authorityRRs" and "additionalRRs", each with its
"section", its "className" and every field its class decodes; "transport"
and "queryTimeMs" say how and how fast the reply came; the OPT record's data
are in "EDNS".

Exit status:
  0    the lookup ran, with or without records
  1    bad usage, no server to ask, or input that no query can carry (a name
       or an HTTPS URL refused before anything is sent)
  2    the lookup failed: the server reported an error (NXDOMAIN, SERVFAIL,
       REFUSED, ...), the reply was malformed or answers another query, or a
       socket failed (the error on stderr; with --tls, --https and --quic
       also a failed handshake, a certificate not accepted, an HTTP status
       other than 200, a QUIC stream reset or connection closed by the server)
  3    no complete reply within the waiting time, or a zone transfer not done
       within --transfer-timeout (every time-out alike, --nssearch's too)
  4    several servers were asked and those that replied differ, --nssearch
       found serials that differ, or --trace flagged a problem
  5    --validate found the answer bogus: a link of its DNSSEC chain that
       should hold does not
  130  interrupted by Ctrl-C
With several types, servers or batch lines, the worst status counts.
)";
}

}  // namespace quenvar::cli
