// The manual pages against the programs: quenvar-cli(1) lists exactly the
// options that `quenvar-cli --help` lists and, like the README, exactly the
// types of the registry, each page has the usual sections, and its header
// names the version that the program reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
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

bool IsOptionWord(const std::string& word) {
    static const std::regex option("(@[A-Z]+|--?[A-Za-z0-9][-A-Za-z0-9]*)");
    return std::regex_match(word, option);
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
        if (IsOptionWord(word)) options.insert(word);
        else if (!IsPlaceholder(word)) break;
    }
    return options;
}

// Help lines that describe an option are indented and begin with it.
std::set<std::string> OptionsInHelp(const std::string& help) {
    static const std::regex optionLine("^\\s+[-@].*");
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

const std::string kCliPage = QUENVAR_MAN_DIR "/quenvar-cli.1";
const std::string kWindowPage = QUENVAR_MAN_DIR "/quenvar.1";

TEST(ManPageTest, CliPageListsExactlyTheOptionsOfHelp) {
    const std::set<std::string> inHelp = OptionsInHelp(CliOutput("--help"));
    ASSERT_THAT(inHelp, IsSupersetOf({"@SERVER", "-s", "-p", "-w", "--timeout", "--help"}));

    EXPECT_EQ(OptionsInManPage(ReadFile(kCliPage)), inHelp);
}

// --help writes the registry's list itself; the page and the README say it in words.
TEST(ManPageTest, PageAndReadmeListTheRegistrysTypes) {
    EXPECT_EQ(WordsBetween(PageText(ReadFile(kCliPage)), "The types are ", ";"), RegisteredMnemonics());
    EXPECT_EQ(WordsBetween(ReadFile(QUENVAR_README), "any case, repeatable: ", ";"), RegisteredMnemonics());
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

}  // namespace
}  // namespace quenvar
