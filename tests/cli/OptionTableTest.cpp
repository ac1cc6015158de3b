// The option table against the parser: every + word and its -- twin give the
// same settings, + words may be cut short as dig allows, and dig's word
// order (types and classes around names, several questions on a line).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <variant>

#include "OptionTable.h"
#include "Options.h"
#include "QueryTypes.h"

namespace quenvar::cli {

// Declared here, outside the unnamed namespace, because it is defined in another test source:
// inside that namespace it would be a separate function with internal linkage and no body.
// GoogleTest finds it by argument-dependent lookup, which is how Describe and the EXPECT_EQ
// comparisons print settings field by field.
void PrintTo(const TCliOptions& o, std::ostream* os);  // OptionsTest.cpp

namespace {

using ::testing::HasSubstr;

// What a line gives: its questions, or the usage error's text.
using TOutcome = std::variant<std::vector<TCliOptions>, std::string>;

// Folds both ends of a parse into one comparable value, so a test can compare two lines without
// caring whether they parse. Two failing lines are equal only if their error texts are the same.
// Only EUsageError is caught; another exception passes through and fails the test.
TOutcome Outcome(const std::vector<std::string>& arguments) {
    try {
        return ParseCommandLine(arguments);
    } catch (const EUsageError& error) {
        return std::string(error.what());
    }
}

std::string Describe(const TOutcome& outcome) {
    // get_if yields null when the outcome holds questions, so past this line the variant must hold
    // the vector and std::get cannot throw.
    if (const auto* error = std::get_if<std::string>(&outcome)) return "usage error: " + *error;
    std::string text;
    // One printed line a question, each ended by a newline; the failure messages below rely on
    // that newline when they put "against" straight after the text.
    for (const TCliOptions& question : std::get<std::vector<TCliOptions>>(outcome))
        text += ::testing::PrintToString(question) + "\n";
    return text;
}

// A value each option that takes one accepts, by its first long name; the
// words that must stand beside it for the line to be whole.
struct TSample {
    // The value alone, without the option's name or an equals sign: LineWith decides how the two
    // are joined.
    std::string Value;
    // Put on the line with or without the value, so the bare form and the no form of an option get
    // the same company. --tls-ca, for example, stands beside --tls in all its uses.
    std::vector<std::string> Beside;
};
// The keys must equal the first long name of the option's row, since that is what LineWith and the
// twin test look up. A new option that takes a value needs an entry here, or the twin test stops
// at its assertion.
const std::map<std::string, TSample> Samples = {
    {"--time", {"3", {}}},
    {"--tries", {"5", {}}},
    {"--retry", {"4", {}}},
    {"--bufsize", {"4096", {}}},
    {"--cookie", {"0102030405060708", {}}},
    {"--subnet", {"192.0.2.0/24", {}}},
    {"--padding", {"64", {}}},
    {"--edns", {"0", {"--bufsize", "512"}}},
    {"--https", {"https://dns.example/q", {}}},
    {"--tls-ca", {"ca.pem", {"--tls"}}},
    {"--tls-hostname", {"dns.example", {"--tls"}}},
};

// The line of one option's use: "+bufsize=4096" or "--bufsize 4096", with
// what the sample needs beside it, before a name.
std::vector<std::string> LineWith(const TOptionRow& row, const std::string& word, bool withValue) {
    // The same server word opens the plain line that EveryPlusWordChangesTheSettings compares
    // with, so the server itself makes no difference between the two.
    std::vector<std::string> line{"@192.0.2.1"};
    // The row needs at least one long name, as front() of an empty list is undefined. A row
    // without a sample is fine as long as withValue is false; with withValue set, the iterator is
    // dereferenced below unchecked.
    const auto sample = Samples.find(std::string(row.Long.front()));
    if (sample != Samples.end()) line.insert(line.end(), sample->second.Beside.begin(), sample->second.Beside.end());
    if (!withValue) {
        line.push_back(word);
    } else if (word.starts_with("+") || row.Value == TOptionValue::Optional) {
        // A + word takes its value after an equals sign, and so does a -- option whose value is
        // optional: "--cookie=0102030405060708". Apart from it, the value could as well be read as
        // the next word of the line.
        line.push_back(word + "=" + sample->second.Value);
    } else {
        // A required value of a -- option goes in as a word of its own, so "--bufsize" and "4096"
        // are two arguments.
        line.insert(line.end(), {word, sample->second.Value});
    }
    // Without a name, lines would end in the "no NAME to look up" error, and two such lines would
    // compare equal whatever their options did.
    line.push_back("host.lan");
    return line;
}

// Used for failure messages: puts a space before each word but the first, so {"+tls", "host.lan"}
// reads "+tls host.lan" and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Each + word of the table, its +no form and, where it takes a value, that
// value: the same as the row's first long name in the same use.
TEST(OptionTable, EveryPlusWordSetsWhatItsLongTwinSets) {
    int compared = 0;
    for (const TOptionRow& row : OptionRows()) {
        if (row.Plus.empty()) continue;
        // Must come before front() on the next line, which has no meaning for an empty list.
        ASSERT_FALSE(row.Long.empty()) << row.Plus.front() << " has no -- twin";
        const std::string longName(row.Long.front());
        const bool sampled = Samples.contains(longName);
        // Covers optional values as well as required ones, because both lead to a LineWith call
        // that reads the sample. It also reports a new table row that was given no sample.
        ASSERT_TRUE(row.Value == TOptionValue::None || sampled) << longName << " needs a sample value";
        for (const std::string_view plusName : row.Plus) {
            // Pairs of a + form and the -- form it must match. Several + words of one row are each
            // compared with the same first long name, so they are also held equal to one another.
            std::vector<std::pair<std::string, std::string>> forms{{std::string(plusName), longName}};
            // Cuts the one-character or two-character lead and puts the no form's in its place:
            // "+short" and "--short" become "+noshort" and "--noshort".
            if (row.Negatable)
                forms.emplace_back("+no" + std::string(plusName.substr(1)), "--no" + longName.substr(2));
            for (const auto& [plus, twin] : forms) {
                // A table word that itself begins with +no is not taken for a negation, so it
                // would still be given its value if it needs one.
                const bool negated = plus.starts_with("+no") && !plusName.starts_with("+no");
                // A no form is tried bare even where the option needs a value, since it takes
                // none: "+nocookie=01" is a usage error in PlusErrors. Options with an optional
                // value are also tried bare here and with the value further down.
                const bool withValue = row.Value == TOptionValue::Required && !negated;
                const auto plusLine = LineWith(row, plus, withValue);
                const auto twinLine = LineWith(row, twin, withValue);
                // Compares the variants whole: first which kind of outcome, then its contents.
                // EXPECT_TRUE with a hand-made message shows the two command lines beside the
                // outcomes; the streamed parts are evaluated only on failure.
                EXPECT_TRUE(Outcome(plusLine) == Outcome(twinLine))
                    << Joined(plusLine) << ": " << Describe(Outcome(plusLine)) << "against " << Joined(twinLine)
                    << ": " << Describe(Outcome(twinLine));
                // Second use of an optional value: the bare word was compared above, now both
                // sides carry the sample after an equals sign.
                if (row.Value == TOptionValue::Optional && !negated) {
                    const auto plusValue = LineWith(row, plus, true);
                    const auto twinValue = LineWith(row, twin, true);
                    EXPECT_TRUE(Outcome(plusValue) == Outcome(twinValue))
                        << Joined(plusValue) << ": " << Describe(Outcome(plusValue)) << "against "
                        << Joined(twinValue) << ": " << Describe(Outcome(twinValue));
                }
                // Counts pairs of forms, not comparisons: an optional value's second comparison
                // adds nothing.
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 40);  // the table holds dig's words; an empty walk would prove nothing
}

// A + word of the table does something: it or its no form changes the
// settings of the plain line.
TEST(OptionTable, EveryPlusWordChangesTheSettings) {
    // The baseline has the same server and name as the lines LineWith builds, and no option.
    const TOutcome plain = Outcome({"@192.0.2.1", "host.lan"});
    for (const TOptionRow& row : OptionRows()) {
        for (const std::string_view plusName : row.Plus) {
            const std::string word(plusName);
            const TOutcome on = Outcome(LineWith(row, word, row.Value == TOptionValue::Required));
            // A row without a no form falls back to the baseline, so that the second half of the
            // check below is false and the word itself has to make the difference.
            const TOutcome off = row.Negatable ? Outcome(LineWith(row, "+no" + word.substr(1), false)) : plain;
            // One of the two is enough, because a word for something that is on by default repeats
            // the default. Recursion is such a setting: +norec is what changes it in PrefixCases.
            EXPECT_TRUE(on != plain || off != plain) << word << " changes nothing";
        }
    }
}

// One line that must parse, with its expected settings written as edits to the defaults. An empty
// edit says that the words cancel out or repeat a default.
struct PlusCase {
    const char* Label;
    std::vector<std::string> Arguments;
    std::function<void(TCliOptions&)> Expected;  // changes to the settings of "host.lan" alone
};

// The cases to keep in mind when adding a word to the table: a word given whole wins over longer
// ones that begin with it (+tls against +tls-ca), and some short forms have a fixed meaning
// although several words fit (+noad). Where words contradict each other, as in "+short +noshort",
// the later one holds.
const PlusCase PrefixCases[] = {
    {"+shor is +short", {"+shor", "host.lan"}, [](TCliOptions& o) { o.Format = TOutputFormat::Short; }},
    {"+norec is +norecurse", {"+norec", "host.lan"}, [](TCliOptions& o) { o.Recursion = false; }},
    {"+dnssec whole", {"+dnssec", "host.lan"},
     [](TCliOptions& o) { o.Edns.Settings.DnssecOk = true; o.Edns.FirstOption = "--dnssec"; }},
    {"+tls is whole although +tls-ca begins with it", {"+tls", "host.lan"},
     [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 853; }},
    {"+vc is +tcp, +notcp undoes it", {"+vc", "host.lan", "+notcp"}, [](TCliOptions&) {}},
    {"+time counts seconds", {"+time=2", "host.lan"}, [](TCliOptions& o) { o.WaitingTime = 2000; }},
    {"+tries=3 sends three times", {"+tries=3", "host.lan"}, [](TCliOptions& o) { o.UdpTries = 3; }},
    {"+retry=3 sends four times", {"+retry=3", "host.lan"}, [](TCliOptions& o) { o.UdpTries = 4; }},
    {"+retry=0 sends once", {"+retry=0", "host.lan"}, [](TCliOptions& o) { o.UdpTries = 1; }},
    {"+noall +answer: the answer alone", {"+noall", "+answer", "host.lan"},
     [](TCliOptions& o) {
         // Answer is missing from this list because +answer turns it back on after +noall. Cmd is
         // missing because it is off by default, which the next case shows by having to set it.
         o.Layout.Comments = o.Layout.Question = o.Layout.Authority = o.Layout.Additional = o.Layout.Stats = false;
     }},
    {"+all sets +cmd too", {"+all", "host.lan"}, [](TCliOptions& o) { o.Layout.Cmd = true; }},
    {"+noclass +nottl", {"+noclass", "+nottlid", "host.lan"},
     [](TCliOptions& o) { o.Layout.ShowClass = false; o.Layout.ShowTtl = false; }},
    {"+noshort after +short is dig's layout again", {"+short", "+noshort", "host.lan"}, [](TCliOptions&) {}},
    {"+edns=0 is EDNS as always", {"+noedns", "+edns=0", "host.lan"}, [](TCliOptions&) {}},
    {"+noad is dig's +noadflag, never +noadditional", {"+noad", "host.lan"},
     [](TCliOptions& o) { o.AdFlag = false; }},
    {"+ad sets AD again", {"+noadflag", "+ad", "host.lan"}, [](TCliOptions&) {}},
    {"+noadd is +noadditional", {"+noadd", "host.lan"}, [](TCliOptions& o) { o.Layout.Additional = false; }},
    {"+nocookie drops a cookie", {"+cookie=0102030405060708", "+nocookie", "host.lan"},
     [](TCliOptions& o) { o.Edns.FirstOption = "--cookie"; }},
};

// Each case is parsed as a line with one question and compared with the complete settings, so a
// side effect on a field the case does not mention fails it too.
TEST(OptionTable, PlusWordsAndTheirPrefixes) {
    for (const auto& c : PrefixCases) {
        SCOPED_TRACE(c.Label);
        // Starts from the type's own defaults, not from a parsed line, so a parser that changed a
        // default on its own would be noticed here.
        TCliOptions expected;
        expected.Name = "host.lan";
        c.Expected(expected);
        try {
            EXPECT_EQ(ParseOptions(c.Arguments), expected);
        } catch (const EUsageError& error) {
            // Turns the exception into a failure of this case, so the cases after it still run.
            ADD_FAILURE() << "unexpected usage error: " << error.what();
        }
    }
}

// Lines that must be refused. Some differ from an accepted line by little: +retry=100 is one past
// the most, and +tries=0 is refused although +retry=0 is a valid way to send once.
const struct {
    const char* Label;
    std::vector<std::string> Arguments;
    // A part of the error text, looked for with HasSubstr, so an entry may stop early: "-y: " and
    // "-k: " pin the option that is blamed and leave the reason open.
    const char* Message;
} PlusErrors[] = {
    {"an ambiguous prefix names the candidates", {"+a", "host.lan"},
     "'+a' is ambiguous: +adflag, +all, +answer, +authority, +additional, +aaflag, +aaonly"},
    {"a word of dig's that quenvar-cli lacks", {"+aaflag", "host.lan"},
     "'+aaflag' is one of dig's options that quenvar-cli does not have"},
    {"the start of such a word", {"+cd", "host.lan"}, "'+cd' (+cdflag) is one of dig's options"},
    {"+no alone is ambiguous", {"+no", "host.lan"}, "'+no' is ambiguous: +norecurse, +noadflag, +noedns"},
    {"an unknown + word is named, never asked", {"+bogus", "host.lan"}, "unknown option '+bogus'"},
    {"+ alone is no name either", {"+", "host.lan"}, "unknown option '+'"},
    {"a value given to a switch", {"+short=yes", "host.lan"}, "unknown option '+short=yes'"},
    {"a value given to a no form", {"+nocookie=01", "host.lan"}, "unknown option '+nocookie=01'"},
    {"+bufsize without its value", {"+bufsize", "host.lan"}, "+bufsize needs a value (+bufsize=N)"},
    {"+tries=0", {"+tries=0", "host.lan"}, "'0' is not a number of tries (1 to 100)"},
    {"+retry beyond the most", {"+retry=100", "host.lan"}, "'100' is not a number of retries (0 to 99)"},
    {"+time in minutes", {"+time=1m", "host.lan"}, "'1m' is not a waiting time in seconds"},
    {"an EDNS version other than 0", {"+edns=1", "host.lan"}, "'1' is not an EDNS version quenvar-cli sends (0)"},
    {"+trace over TLS", {"+trace", "+tls", "host.lan"}, "--trace asks the zones' name servers, which speak UDP and TCP only"},
    {"+short alone has no name", {"+short"}, "no NAME to look up"},
    {"a type word alone", {"@192.0.2.1", "in", "a"},
     "no NAME to look up ('in' was taken as a type or class; -q in or in. asks for that name)"},
    {"-y with a secret that is no base64", {"-y", "hmac-sha256:key.example:c2VjcmV0!!", "host.lan"}, "-y: "},
    {"-k with a file that is not there", {"-k", "/nonexistent/quenvar.key", "host.lan"}, "-k: "},
};

TEST(OptionTable, PlusWordsThatAreUsageErrors) {
    for (const auto& c : PlusErrors) {
        SCOPED_TRACE(c.Label);
        try {
            // The result is dropped, as only the exception matters; the line after this call is
            // reached only when nothing was thrown.
            ParseCommandLine(c.Arguments);
            ADD_FAILURE() << "parsed without a usage error";
        } catch (const EUsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.Message));
            EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("c2VjcmV0")));  // the secret is never shown
        }
    }
}

// A question as the word-order cases expect it.
struct TQuestionSeen {
    // Holds just the settings that the order of words decides. The defaults are those of a plain
    // question, class 1 (IN) in zone file format, so a table row spells out no more than what
    // differs: {"a.test", {MX}} is a whole expectation.
    std::string Name;
    std::vector<std::uint16_t> Types;
    std::uint16_t Class = 1;
    TOutputFormat Format = TOutputFormat::ZoneFile;
    bool ShowQuery = false;

    friend bool operator==(const TQuestionSeen&, const TQuestionSeen&) = default;
    // GoogleTest prints mismatched questions through this operator. The format is an enumeration
    // and appears as its number.
    friend std::ostream& operator<<(std::ostream& os, const TQuestionSeen& q) {
        return os << "{" << q.Name << " " << ::testing::PrintToString(q.Types) << " class " << q.Class << " format "
                  << static_cast<int>(q.Format) << (q.ShowQuery ? " +qr" : "") << "}";
    }
};

// CH is a class, the others are record types. The 1 of A and the 1 of the default class are
// unrelated and go into different fields.
constexpr std::uint16_t A = 1, NS = 2, MX = 15, TXT = 16, AAAA = 28, PTR = 12, ANY = 255, CH = 3;

const struct {
    const char* Label;
    // Without the server, which the test puts in front.
    std::vector<std::string> Arguments;
    std::vector<TQuestionSeen> Questions;
} WordOrders[] = {
    {"a type before the name", {"txt", "quenvar.test"}, {{"quenvar.test", {TXT}}}},
    {"class and type before the name", {"CH", "TXT", "version.bind"}, {{"version.bind", {TXT}, CH}}},
    {"the type after the name", {"quenvar.test", "txt"}, {{"quenvar.test", {TXT}}}},
    {"+short before the name", {"+short", "pool.quenvar.test"},
     {{"pool.quenvar.test", {A}, 1, TOutputFormat::Short}}},
    {"two questions, each with its type", {"a.test", "mx", "b.test", "a"}, {{"a.test", {MX}}, {"b.test", {A}}}},
    {"dig's example: +qr for all but the last, which turns it off",
     {"+qr", "www.isc.org", "any", "-x", "127.0.0.1", "isc.org", "ns", "+noqr"},
     {{"www.isc.org", {ANY}, 1, TOutputFormat::ZoneFile, true},
      {"1.0.0.127.in-addr.arpa", {PTR}, 1, TOutputFormat::ZoneFile, true},
      {"isc.org", {NS}}}},
    {"several types of one name", {"host.lan", "AAAA", "mx", "TXT"}, {{"host.lan", {AAAA, MX, TXT}}}},
    {"options after a name are its own", {"a.test", "+short", "b.test"},
     {{"a.test", {A}, 1, TOutputFormat::Short}, {"b.test", {A}}}},
    {"types before the first name hold for every question", {"-t", "MX", "a.test", "b.test", "txt"},
     {{"a.test", {MX}}, {"b.test", {MX, TXT}}}},
    {"-q asks for a name that is a type word", {"-q", "a", "-t", "mx"}, {{"a", {MX}}}},
    {"a type word with its dot is a name", {"a.", "ns"}, {{"a.", {NS}}}},
    {"-q twice is two questions", {"-q", "in", "-q", "ns"}, {{"in", {A}}, {"ns", {A}}}},
    {"a bare number is a name, not a class", {"5", "CH"}, {{"5", {A}, CH}}},
};

TEST(WordOrder, TableOfLinesAndTheirQuestions) {
    for (const auto& c : WordOrders) {
        SCOPED_TRACE(c.Label);
        std::vector<std::string> arguments{"@192.0.2.1"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        // Stays empty if the parser throws, so such a case also fails the comparison at the end,
        // which then shows the questions that were expected.
        std::vector<TQuestionSeen> seen;
        try {
            for (const TCliOptions& q : ParseCommandLine(arguments))
                seen.push_back({q.Name, q.Types, q.QueryClass, q.Format, q.Layout.ShowQuery});
        } catch (const EUsageError& error) {
            ADD_FAILURE() << "unexpected usage error: " << error.what();
        }
        // Order counts, both of the questions and of the types within one: "AAAA mx TXT" must give
        // 28, 15, 16.
        EXPECT_EQ(seen, c.Questions);
    }
}

// The connection's settings hold for every question wherever they stand.
TEST(WordOrder, ConnectionSettingsHoldForTheWholeRun) {
    // The settings stand after b.test, where a word such as +short would apply to b.test alone.
    // The loop checks that a.test has them as well, including the port written after the server's
    // #.
    const auto questions = ParseCommandLine({"a.test", "b.test", "+tcp", "@127.0.0.1#5353", "-6", "--color=never"});
    ASSERT_EQ(questions.size(), 2u);
    for (const TCliOptions& q : questions) {
        EXPECT_EQ(q.Transport, TTransport::TCP);
        EXPECT_EQ(q.Servers, std::vector<std::string>{"127.0.0.1"});
        EXPECT_EQ(q.Port, 5353);
        EXPECT_EQ(q.IPVersion, Id_IPv6);
        EXPECT_EQ(q.Colour, TColourChoice::Never);
    }
    EXPECT_THROW(ParseOptions({"a.test", "b.test"}), EUsageError);  // the one-question form refuses two
}

// A batch line goes through the same parser: it may ask several questions.
TEST(WordOrder, ABatchLineMayAskSeveralQuestions) {
    // With -f the line may do without a name, which is otherwise a usage error. The parsed
    // settings then serve as the starting point for the batch line.
    const TCliOptions commandLine = ParseOptions({"@192.0.2.1", "+short", "-f", "x"});
    // The first question keeps +short from the command line; +noshort stands after b.test and so
    // undoes it for that question alone.
    const auto questions = ParseBatchLines({"a.test", "mx", "b.test", "+noshort"}, commandLine);
    // An assertion, not an expectation, because the lines below index both elements.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].Format, TOutputFormat::Short);
    EXPECT_EQ(questions[0].Types, std::vector<std::uint16_t>{MX});
    EXPECT_EQ(questions[1].Format, TOutputFormat::ZoneFile);
}

// The options file's words come first and are defaults: the command line
// may choose again what they chose, and its servers replace the file's.
TEST(WordOrder, TheOptionsFileSetsDefaultsThatTheCommandLineOverrides) {
    const struct {
        const char* Label;
        std::vector<std::string> File;
        std::vector<std::string> CommandLine;
        std::function<void(TCliOptions&)> Expected;  // changes to the settings of "host.lan" alone
    } cases[] = {
        {"a format of the file, another on the line", {"--short"}, {"host.lan", "--json"},
         [](TCliOptions& o) { o.Format = TOutputFormat::Json; }},
        {"the file's format holds when the line names none", {"+short"}, {"host.lan"},
         [](TCliOptions& o) { o.Format = TOutputFormat::Short; }},
        {"the line's server replaces the file's", {"@192.0.2.1"}, {"@192.0.2.2", "host.lan"},
         [](TCliOptions& o) { o.Servers = {"192.0.2.2"}; }},
        {"the file's server when the line names none", {"@192.0.2.1"}, {"host.lan"},
         [](TCliOptions& o) { o.Servers = {"192.0.2.1"}; }},
        {"a transport of the file, another on the line, with its port", {"+tcp"}, {"host.lan", "+tls"},
         [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 853; }},
        {"-4 in the file, -6 on the line", {"-4"}, {"-6", "host.lan"},
         [](TCliOptions& o) { o.IPVersion = Id_IPv6; o.FamilyGiven = true; }},
        {"the file's -p, then a port after the line's server", {"-p", "5353"}, {"@192.0.2.1#5354", "host.lan"},
         [](TCliOptions& o) { o.Servers = {"192.0.2.1"}; o.Port = 5354; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The parser gets one list with the file's words in front; the count passed with it is all
        // that tells the two sources apart. For {"-p", "5353"} it is 2, as words are counted, not
        // options.
        std::vector<std::string> words = c.File;
        words.insert(words.end(), c.CommandLine.begin(), c.CommandLine.end());
        // The baseline is a parsed plain line, so the comparison is with what "host.lan" gives
        // when there is no options file.
        TCliOptions expected = ParseOptions({"host.lan"});
        c.Expected(expected);
        try {
            const auto questions = ParseCommandLine(words, c.File.size());
            // Guards front() below. When it fails it leaves the whole test, not just this case, so
            // the checks after it do not run.
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions.front(), expected);
        } catch (const EUsageError& error) {
            ADD_FAILURE() << "unexpected usage error: " << error.what();
        }
    }
    // A file's fault says where it is; a name belongs on the command line.
    for (const std::vector<std::string>& file : {std::vector<std::string>{"+bogus"}, {"host.lan"}, {"--"}}) {
        std::vector<std::string> words = file;
        // Gives the line a name of its own, so that it would be whole without the file's word and
        // the error has to come from the file.
        words.push_back("host.lan");
        try {
            ParseCommandLine(words, file.size());
            ADD_FAILURE() << file.front() << ": parsed without a usage error";
        } catch (const EUsageError& error) {
            // Checks only that the error names its place; what is wrong with the word is left to
            // the other tests.
            EXPECT_THAT(error.what(), HasSubstr("in the options file: "));
        }
    }
}

// --list-options names every word of the table with its hint, one a line.
TEST(OptionTable, ListOptionsNamesEveryWordWithItsHint) {
    // The whole list comes as one string, and the entries are looked for in it in no particular
    // order.
    const std::string list = OptionListLines();
    // The newline closes each entry, so a hint with anything after it does not match. A word that
    // takes a value is listed with a trailing equals sign; --cookie, whose value may be left out,
    // has two entries, one bare with the hint "none" and one with the sign.
    for (const char* line : {"-s host\n", "-t type\n", "-c class\n", "-f file\n", "--color words:auto,always,never\n",
                             "+short none\n", "+noshort none\n", "+bufsize= value\n", "+tls-ca= file\n",
                             "--cookie none\n", "--cookie= value\n", "-k file\n", "--norecurse none\n"})
        EXPECT_THAT(list, HasSubstr(line));
}

}  // namespace
}  // namespace quenvar::cli
