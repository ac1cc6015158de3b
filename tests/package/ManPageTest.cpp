// The manual pages and the README against the programs, with `quenvar-cli
// --help` as the one source of their words: quenvar-cli(1) and the README's
// option table list exactly the options of --help; the page, the README and
// --help list exactly the types of `quenvar-cli --list-types` (the registry's);
// all three describe each exit status in the same words; each page has the
// usual sections, and its header names the version that the program reports.
// The README's tables of fuzz targets and of folders list what the tree holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Cli.h"
#include "TypeRegistry.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An option as a tag writes it: "-w", "--timeout", "--[no]dnssec", dig's
// "+[no]dnssec", with a value written into it ("+bufsize=N", "--cookie[=HEX]").
const std::regex& OptionWordPattern() {
    static const std::regex option(R"((@[A-Z]+|(--?|\+)(\[no\])?[A-Za-z0-9][-A-Za-z0-9]*)(\[?=[^ ,]*)?)");
    return option;
}

bool IsOptionWord(const std::string& word) { return std::regex_match(word, OptionWordPattern()); }

// The option without the value written into it: "+bufsize=N" is "+bufsize".
std::string OptionName(const std::string& word) {
    std::smatch match;
    std::regex_match(word, match, OptionWordPattern());
    return match[1];
}

bool IsPlaceholder(const std::string& word) {
    static const std::regex placeholder("[A-Z][A-Z0-9]*");
    return std::regex_match(word, placeholder);
}

// The options named in the tag of one option's entry ("-w MS, --timeout MS the
// waiting time"): its words up to the first that is neither an option nor a
// placeholder, which begins the description.
std::set<std::string> OptionsOfTag(const std::string& tag) {
    std::set<std::string> options;
    std::istringstream words(tag);
    for (std::string word; words >> word;) {
        if (word.ends_with(",")) word.pop_back();
        if (IsOptionWord(word)) options.insert(OptionName(word));
        else if (!IsPlaceholder(word)) break;
    }
    return options;
}

// Help lines that describe an option are indented and begin with it.
std::set<std::string> OptionsInHelp(const std::string& help) {
    static const std::regex optionLine("^\\s+[-@+].*");
    std::set<std::string> options;
    for (const std::string& line : Lines(help))
        if (std::regex_match(line, optionLine)) options.merge(OptionsOfTag(line));
    return options;
}

// A roff line as text: without font changes, quotes, zero-width marks, a
// leading macro name, and with "\-" as "-".
std::string RoffText(std::string line) {
    line = std::regex_replace(line, std::regex(R"(\\f(\(..|\[[^\]]*\]|.))"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\&|")"), "");
    return std::regex_replace(line, std::regex(R"(^\.[A-Za-z]+\s*)"), "");
}

// The section headings (.SH) of a page.
std::vector<std::string> Sections(const std::string& page) {
    std::vector<std::string> sections;
    for (const std::string& line : Lines(page))
        if (line.starts_with(".SH ")) sections.push_back(RoffText(line));
    return sections;
}

// The options in the tags of the OPTIONS section's entries (the line after each .TP).
std::set<std::string> OptionsInManPage(const std::string& page) {
    std::set<std::string> options;
    bool inOptions = false;
    bool tagFollows = false;
    for (const std::string& line : Lines(page)) {
        if (line.starts_with(".SH ")) {
            inOptions = RoffText(line) == "OPTIONS";
        } else if (inOptions && line.starts_with(".TP")) {
            tagFollows = true;
        } else if (tagFollows) {
            options.merge(OptionsOfTag(RoffText(line)));
            tagFollows = false;
        }
    }
    return options;
}

std::string CliOutput(const std::string& option) {
    const auto run = testing::RunProcess({QUENVAR_CLI_PATH, option});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    return run.Out;
}

// The words of text between two markers.
std::vector<std::string> WordsBetween(const std::string& text, const std::string& from, const std::string& to) {
    const auto start = text.find(from);
    if (start == std::string::npos) return {"no " + from};
    const auto end = text.find(to, start + from.size());
    if (end == std::string::npos) return {"no " + to};
    std::vector<std::string> words;
    std::istringstream in(text.substr(start + from.size(), end - start - from.size()));
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> RegisteredMnemonics() {
    std::vector<std::string> mnemonics;
    for (const auto& type : RecordTypes()) mnemonics.emplace_back(type.Mnemonic);
    return mnemonics;
}

// The page as running text: its lines without roff markup, joined by spaces.
std::string PageText(const std::string& page) {
    std::string text;
    for (const std::string& line : Lines(page)) text += RoffText(line) + " ";
    return text;
}

// The rows of the README's table whose heading row is heading, as their cells
// (the text between the bars, trimmed, without backticks).
std::vector<std::vector<std::string>> ReadmeTable(const std::string& readme, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    for (const std::string& line : Lines(readme)) {
        if (line == heading) {
            inTable = true;
        } else if (inTable && !line.starts_with("|")) {
            break;
        } else if (inTable && !line.starts_with("|---")) {
            std::vector<std::string> cells;
            std::istringstream in(std::regex_replace(line.substr(1), std::regex("`"), ""));
            for (std::string cell; std::getline(in, cell, '|');)
                cells.push_back(std::regex_replace(cell, std::regex("^\\s+|\\s+$"), ""));
            rows.push_back(cells);
        }
    }
    return rows;
}

// The options in the first column of the README's option table.
std::set<std::string> OptionsInReadme(const std::string& readme) {
    std::set<std::string> options;
    for (const auto& row : ReadmeTable(readme, "| option | meaning |")) options.merge(OptionsOfTag(row.at(0)));
    return options;
}

using StatusTexts = std::map<int, std::string>;

// --help's exit statuses: after "Exit status:", a line "  N    text" per
// status, its text going on in the more deeply indented lines that follow.
StatusTexts StatusesInHelp(const std::string& help) {
    static const std::regex entryLine("^  ([0-9]+) +(.*)");
    StatusTexts statuses;
    bool inStatuses = false;
    std::optional<int> entry;  // the status whose text goes on
    for (const std::string& line : Lines(help)) {
        std::smatch match;
        if (line == "Exit status:") {
            inStatuses = true;
        } else if (!inStatuses) {
            continue;
        } else if (std::regex_match(line, match, entryLine)) {
            entry = std::stoi(match[1]);
            statuses[*entry] = match[2];
        } else if (entry && line.starts_with("   ")) {
            statuses[*entry] += " " + line;
        } else {
            entry.reset();
        }
    }
    return statuses;
}

// The entries of the page's EXIT STATUS section: ".TP", the status (".B N"),
// then its text, up to the next entry or paragraph.
StatusTexts StatusesInManPage(const std::string& page) {
    StatusTexts statuses;
    bool inSection = false;
    bool tagFollows = false;
    std::optional<int> entry;  // the status whose text goes on
    for (const std::string& line : Lines(page)) {
        if (line.starts_with(".SH ")) {
            inSection = RoffText(line) == "EXIT STATUS";
            entry.reset();
        } else if (!inSection) {
            continue;
        } else if (line.starts_with(".TP")) {
            tagFollows = true;
        } else if (tagFollows) {
            entry = std::stoi(RoffText(line));
            statuses[*entry] = "";
            tagFollows = false;
        } else if (line.starts_with(".PP")) {
            entry.reset();
        } else if (entry) {
            statuses[*entry] += " " + RoffText(line);
        }
    }
    return statuses;
}

StatusTexts StatusesInReadme(const std::string& readme) {
    StatusTexts statuses;
    for (const auto& row : ReadmeTable(readme, "| status | meaning |")) statuses[std::stoi(row.at(0))] = row.at(1);
    return statuses;
}

// The words that every description of a status must share: its first
// sentence without the asides in parentheses, which may say more in one
// place than in another, and without capitals at its start or a final stop.
std::string SharedWords(std::string text) {
    const std::regex aside(R"(\([^()]*\))");
    while (std::regex_search(text, aside)) text = std::regex_replace(text, aside, "");
    text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    text = std::regex_replace(text, std::regex(R"( ([,.;:]))"), "$1");
    text = std::regex_replace(text, std::regex(R"(^ | $)"), "");
    text = text.substr(0, text.find(". "));
    if (text.ends_with(".")) text.pop_back();
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

StatusTexts SharedWords(const StatusTexts& statuses) {
    StatusTexts shared;
    for (const auto& [status, text] : statuses) shared[status] = SharedWords(text);
    return shared;
}

std::string WithSingleSpaces(const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); }

const std::string kCliPage = QUENVAR_MAN_DIR "/quenvar-cli.1";
const std::string kWindowPage = QUENVAR_MAN_DIR "/quenvar.1";

TEST(ManPageTest, PageAndReadmeListExactlyTheOptionsOfHelp) {
    const std::set<std::string> inHelp = OptionsInHelp(CliOutput("--help"));
    ASSERT_THAT(inHelp, IsSupersetOf({"@SERVER", "-s", "-p", "-w", "--timeout", "--help"}));

    EXPECT_EQ(OptionsInManPage(ReadFile(kCliPage)), inHelp);
    EXPECT_EQ(OptionsInReadme(ReadFile(QUENVAR_README)), inHelp);
}

// --list-types prints the registry's types; --help, the page and the README list them too.
TEST(ManPageTest, HelpPageAndReadmeListTheTypesOfListTypes) {
    const std::vector<std::string> listed = Lines(CliOutput("--list-types"));
    EXPECT_EQ(listed, RegisteredMnemonics());

    EXPECT_EQ(WordsBetween(CliOutput("--help"), "(0 to 65535):", "Default A."), listed);
    EXPECT_EQ(WordsBetween(PageText(ReadFile(kCliPage)), "The types are ", ";"), listed);
    EXPECT_EQ(WordsBetween(ReadFile(QUENVAR_README), "any case, repeatable: ", ";"), listed);
}

// Each exit status that the program returns is listed in --help, the page and
// the README, described in the same words (SharedWords); so is the rule for
// several lookups.
TEST(ManPageTest, HelpPageAndReadmeDescribeTheExitStatusesAlike) {
    const std::string help = CliOutput("--help");
    const StatusTexts inHelp = SharedWords(StatusesInHelp(help));
    std::set<int> listed;
    for (const auto& entry : inHelp) listed.insert(entry.first);
    EXPECT_EQ(listed, (std::set<int>{cli::ExitLookupRan, cli::ExitBadUsage, cli::ExitLookupFailed, cli::ExitNoReply,
                                     cli::ExitServersDiffer, cli::ExitBogus, cli::ExitInterrupted}))
        << help;

    EXPECT_EQ(SharedWords(StatusesInManPage(ReadFile(kCliPage))), inHelp);
    EXPECT_EQ(SharedWords(StatusesInReadme(ReadFile(QUENVAR_README))), inHelp);

    const std::string severalLookups = "With several types, servers or batch lines, the worst status counts";
    EXPECT_THAT(WithSingleSpaces(help), HasSubstr(severalLookups));
    EXPECT_THAT(WithSingleSpaces(PageText(ReadFile(kCliPage))), HasSubstr(severalLookups));
    EXPECT_THAT(WithSingleSpaces(ReadFile(QUENVAR_README)), HasSubstr(severalLookups));
}

TEST(ManPageTest, PagesHaveTheUsualSections) {
    EXPECT_THAT(Sections(ReadFile(kCliPage)), IsSupersetOf({"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                                            "EXIT STATUS", "EXAMPLES", "SEE ALSO"}));
    EXPECT_THAT(Sections(ReadFile(kWindowPage)), IsSupersetOf({"NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"}));
}

TEST(ManPageTest, PagesNameTheProgramsVersion) {
    const std::string version = CliOutput("--version");  // "quenvar-cli 0.1.0\n"
    const std::string number = version.substr(version.find(' ') + 1, version.find('\n') - version.find(' ') - 1);
    ASSERT_FALSE(number.empty()) << version;

    for (const std::string& page : {kCliPage, kWindowPage})
        EXPECT_THAT(Lines(ReadFile(page)).front(), HasSubstr("\"Quenvar " + number + "\"")) << page;
}

// Every target of fuzz/CMakeLists.txt has its row in the README's table of
// fuzz targets, and the table names no other.
TEST(ReadmeTables, TheFuzzTableListsTheFuzzTargets) {
    std::set<std::string> built;
    const std::string fuzzList = ReadFile(std::string(QUENVAR_SOURCE_DIR) + "/fuzz/CMakeLists.txt");
    const std::regex target(R"(^quenvar_add_fuzzer\((\w+) )");
    for (const std::string& line : Lines(fuzzList))
        if (std::smatch match; std::regex_search(line, match, target)) built.insert(match[1]);
    ASSERT_FALSE(built.empty());

    std::set<std::string> described;
    for (const auto& row : ReadmeTable(ReadFile(QUENVAR_README), "| target | what one input does |"))
        described.insert(row.at(0));
    EXPECT_EQ(described, built);
}

// The README's table of folders names each folder of the tree (a row's folder
// cell may name several: "tests/, bench/, fuzz/"), names no folder that is not
// there, and its row of scripts/ names every script there.
TEST(ReadmeTables, TheLayoutTableNamesEveryFolderAndScript) {
    namespace fs = std::filesystem;
    const fs::path source = QUENVAR_SOURCE_DIR;
    std::set<std::string> named;
    std::string scriptsRow;
    for (const auto& row : ReadmeTable(ReadFile(QUENVAR_README), "| folder | what |")) {
        std::istringstream folders(std::regex_replace(row.at(0), std::regex(","), " "));
        for (std::string folder; folders >> folder;) {
            named.insert(folder);
            EXPECT_TRUE(fs::is_directory(source / folder)) << "the README names " << folder << ", not in the tree";
        }
        if (row.at(0) == "scripts/") scriptsRow = row.at(1);
    }
    for (const auto& entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name == "build" || name == ".git" || (name.starts_with(".") && name != ".ci"))
            continue;
        EXPECT_TRUE(named.contains(name + "/")) << "the README's layout table lacks " << name << "/";
    }
    for (const auto& entry : fs::directory_iterator(source / "docs")) {
        if (!entry.is_directory()) continue;
        EXPECT_TRUE(named.contains("docs/" + entry.path().filename().string() + "/")) << entry.path();
    }

    ASSERT_FALSE(scriptsRow.empty()) << "no row for scripts/";
    for (const auto& entry : fs::directory_iterator(source / "scripts")) {
        const std::string name = entry.path().filename().string() + (entry.is_directory() ? "/" : "");
        EXPECT_THAT(scriptsRow, ::testing::ContainsRegex("(^|[ (])" + name + "([ ,)]|$)"))
            << "the README's row of scripts/ lacks " << name;
    }
}

}  // namespace
}  // namespace quenvar
