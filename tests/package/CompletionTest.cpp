// The shell completions that the package installs, run in the shells
// themselves: bash through bash-completion's own helpers, zsh on a
// pseudo-terminal with its completion system loaded. Both ask this build's
// quenvar-cli for the query types.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace quenvar {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::UnorderedElementsAre;

constexpr const char* BashCompletion = "/usr/share/bash-completion/bash_completion";
const std::string kCompletions = QUENVAR_COMPLETIONS_DIR;

// Skipping empty lines matters for bash: printf with an empty COMPREPLY still prints one line
// break, which must count as no offer.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// What bash offers for the words typed so far (the last one being completed).
std::vector<std::string> BashOffers(const std::vector<std::string>& words) {
    // The words go into the script in single quotes, so they must not contain one themselves.
    std::string quoted = std::string("'") + QUENVAR_CLI_PATH + "'";
    for (const std::string& word : words) quoted += " '" + word + "'";
    // Sets by hand the variables that bash sets on Tab, then calls the completion function
    // directly. The program is word 0, so the number of words is also the index of the last: for
    // -t s, COMP_CWORD is 2. COMP_POINT puts the cursor at the end of the line.
    const std::string script = std::string("source ") + BashCompletion + "\nsource " + kCompletions +
                               "/quenvar-cli.bash\nCOMP_WORDS=(" + quoted + ")\nCOMP_CWORD=" +
                               std::to_string(words.size()) +
                               "\nCOMP_LINE=\"${COMP_WORDS[*]}\"\nCOMP_POINT=${#COMP_LINE}\n_quenvar_cli\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // --norc keeps the user's own startup file from changing the result.
    const auto run = testing::RunProcess({"bash", "--norc", "-c", script});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    return Lines(run.Out);
}

// What zsh offers for the line typed so far.
std::vector<std::string> ZshOffers(const std::string& line) {
    // Put in front of PATH, so that the plain name quenvar-cli in the typed line finds this build
    // and not an installed one.
    const std::string folder = std::filesystem::path(QUENVAR_CLI_PATH).parent_path();
    const char* path = std::getenv("PATH");
    const auto run = testing::RunProcess({"zsh", "-f", QUENVAR_ZSH_COMPLETE, kCompletions, line},
                                         {{"PATH", folder + ":" + (path ? path : "/usr/bin:/bin")}}, 90000);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    const std::set<std::string> offers(lines.begin(), lines.end());  // zsh may offer a word more than once
    return {offers.begin(), offers.end()};
}

// The options that --help describes: the words of its indented option lines,
// each [no] form as both its words ("--[no]dnssec": --dnssec and --nodnssec),
// without a value written into it ("+bufsize=N": +bufsize=).
std::set<std::string> OptionsOfHelp() {
    const auto help = testing::RunProcess({QUENVAR_CLI_PATH, "--help"});
    std::set<std::string> options;
    static const std::regex option("(^|[ ,])(--?|\\+)(\\[no\\])?([a-z0-9][-a-z0-9]*)(=?)");
    for (const std::string& line : Lines(help.Out)) {
        if (!std::regex_search(line, std::regex("^  +-"))) continue;
        const std::string tag = line.substr(0, line.find("  ", line.find_first_not_of(' ')));
        for (std::sregex_iterator m(tag.begin(), tag.end(), option), end; m != end; ++m) {
            const std::string dashes = (*m)[2], name = (*m)[4], equals = (*m)[5];
            options.insert(dashes + name + equals);
            if ((*m)[3].matched) options.insert(dashes + "no" + name);
        }
    }
    return options;
}

class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (::access(BashCompletion, R_OK) != 0)
            GTEST_SKIP() << "bash-completion is not installed; scripts/setup installs it";
    }
};

TEST_F(CompletionTest, BashOffersTypesClassesOptionsAndChoices) {
    const struct {
        const char* Label;
        std::vector<std::string> Words;
        std::vector<std::string> Offers;
    } cases[] = {
        {"types after -t, any case typed", {"-t", "s"}, {"SOA", "SIG"}},
        {"types after the name", {"host.example", "AA"}, {"AAAA"}},
        {"classes after -c", {"-c", ""}, {"IN", "CH", "HS"}},
        {"colour choices", {"--color", ""}, {"auto", "always", "never"}},
        {"a value to type, not a type", {"-p", ""}, {}},
        {"--bufsize's value is no name, so no types yet", {"--bufsize", "4096", ""}, {}},
        {"an option", {"--ns"}, {"--nssearch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_THAT(BashOffers(c.Words), IsSupersetOf(c.Offers));
        if (c.Offers.empty()) {
            EXPECT_TRUE(BashOffers(c.Words).empty());
        }
    }
    EXPECT_THAT(BashOffers({"-c", ""}), UnorderedElementsAre("IN", "CH", "HS"));
}

// Every type the program knows is offered, so the list never falls behind.
TEST_F(CompletionTest, BashOffersEveryTypeAndEveryOptionOfHelp) {
    const std::vector<std::string> types = Lines(testing::RunProcess({QUENVAR_CLI_PATH, "--list-types"}).Out);
    ASSERT_THAT(types, Contains("SOA"));
    EXPECT_THAT(BashOffers({"-t", ""}), IsSupersetOf(types));
    const std::set<std::string> help = OptionsOfHelp();
    ASSERT_THAT(help, IsSupersetOf({"--nssearch", "+short", "+noall", "+bufsize="}));
    std::set<std::string> offered;
    for (const char* start : {"-", "+"})
        for (const std::string& word : BashOffers({start})) offered.insert(word);
    EXPECT_THAT(offered, IsSupersetOf(help));
}

// dig's + words are offered as dig users type them, and their values too.
TEST_F(CompletionTest, BashOffersDigsPlusWordsAndTheirValues) {
    EXPECT_THAT(BashOffers({"+sh"}), UnorderedElementsAre("+short"));
    EXPECT_THAT(BashOffers({"+nore"}), UnorderedElementsAre("+norecurse"));
    EXPECT_THAT(BashOffers({"+bufs"}), UnorderedElementsAre("+bufsize="));
    EXPECT_THAT(BashOffers({"-q", ""}), UnorderedElementsAre());
    EXPECT_THAT(BashOffers({"--type", "aa"}), UnorderedElementsAre("AAAA"));
    EXPECT_THAT(BashOffers({"--colour", "n"}), UnorderedElementsAre("never"));
    EXPECT_THAT(BashOffers({"+short", "host.example", "AA"}), UnorderedElementsAre("AAAA"));
}

TEST(ZshCompletionTest, OffersTypesAndOptions) {
    if (::access("/usr/bin/zsh", X_OK) != 0) GTEST_SKIP() << "zsh is not installed; scripts/setup installs it";
    EXPECT_THAT(ZshOffers("quenvar-cli -t S"), IsSupersetOf({"SOA", "SIG"}));
    EXPECT_THAT(ZshOffers("quenvar-cli --col"), Contains("--color"));
    EXPECT_THAT(ZshOffers("quenvar-cli -c "), UnorderedElementsAre("IN", "CH", "HS"));
    const std::set<std::string> help = OptionsOfHelp();
    ASSERT_THAT(help, Contains("--noedns"));
    std::set<std::string> offered;
    for (const char* line : {"quenvar-cli -", "quenvar-cli +"})
        for (const std::string& word : ZshOffers(line)) offered.insert(word);
    EXPECT_THAT(offered, IsSupersetOf(help));
    EXPECT_THAT(ZshOffers("quenvar-cli +sh"), Contains("+short"));
}

}  // namespace
}  // namespace quenvar
