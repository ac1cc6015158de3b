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

// The options that --help describes: the words of its indented option lines.
std::set<std::string> OptionsOfHelp() {
    const auto help = testing::RunProcess({QUENVAR_CLI_PATH, "--help"});
    std::set<std::string> options;
    // An option must stand at the start or after a space or comma, so a hyphen inside a word
    // doesn't count. The second group is the option without that leading character.
    static const std::regex option("(^|[ ,])(--?[a-z0-9][-a-z0-9]*)");
    for (const std::string& line : Lines(help.Out)) {
        // At least two spaces and then a hyphen; other lines of the help are passed over.
        if (!std::regex_search(line, std::regex("^  +-"))) continue;
        // Ends at the first double space after the indentation, so options mentioned in the
        // description are left out. From "  -t, --type TYPE  text" this keeps the part up to TYPE,
        // which yields -t and --type. Without a double space the whole line is taken.
        const std::string tag = line.substr(0, line.find("  ", line.find_first_not_of(' ')));
        for (std::sregex_iterator m(tag.begin(), tag.end(), option), end; m != end; ++m) options.insert((*m)[2]);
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
        {"an option", {"--ns"}, {"--nssearch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_THAT(BashOffers(c.Words), IsSupersetOf(c.Offers));
        // Any list is a superset of an empty one, so the case that expects no offers needs this
        // check of its own.
        if (c.Offers.empty()) {
            EXPECT_TRUE(BashOffers(c.Words).empty());
        }
    }
    // The loop would let extra offers pass; here the classes must be these three and nothing else.
    EXPECT_THAT(BashOffers({"-c", ""}), UnorderedElementsAre("IN", "CH", "HS"));
}

// Every type the program knows is offered, so the list never falls behind.
TEST_F(CompletionTest, BashOffersEveryTypeAndEveryOptionOfHelp) {
    const std::vector<std::string> types = Lines(testing::RunProcess({QUENVAR_CLI_PATH, "--list-types"}).Out);
    // Guards the next check: if --list-types printed nothing, the superset test would pass without
    // testing anything. The check for --nssearch below does the same for the help.
    ASSERT_THAT(types, Contains("SOA"));
    EXPECT_THAT(BashOffers({"-t", ""}), IsSupersetOf(types));
    const std::set<std::string> help = OptionsOfHelp();
    ASSERT_THAT(help, Contains("--nssearch"));
    EXPECT_THAT(BashOffers({"-"}), IsSupersetOf(help));
}

// Stands outside the fixture because it needs zsh and not bash-completion.
TEST(ZshCompletionTest, OffersTypesAndOptions) {
    if (::access("/usr/bin/zsh", X_OK) != 0) GTEST_SKIP() << "zsh is not installed; scripts/setup installs it";
    EXPECT_THAT(ZshOffers("quenvar-cli -t S"), IsSupersetOf({"SOA", "SIG"}));
    EXPECT_THAT(ZshOffers("quenvar-cli --col"), Contains("--color"));
    // The space at the end starts a new, empty word, so all classes are offered. The exact match
    // relies on ZshOffers having removed duplicates.
    EXPECT_THAT(ZshOffers("quenvar-cli -c "), UnorderedElementsAre("IN", "CH", "HS"));
}

}  // namespace
}  // namespace quenvar
