// The options file: where it is looked for, how its text splits into words,
// and what a file that is missing or cannot be read gives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OptionsFile.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The two environment values come in as arguments, so the table needs no change to the real
// environment. The rows fix the order of choice: an absolute XDG_CONFIG_HOME, then an absolute
// HOME with .config below it, then no path at all. An empty or relative value counts as unset:
// "config" with HOME "/home/user" gives /home/user/.config/quenvar/options.
TEST(OptionsFilePath, TableOfEnvironments) {
    const struct {
        const char* Label;
        const char* XdgConfigHome;  // null: unset
        const char* Home;
        std::optional<std::string> Path;
    } cases[] = {
        {"XDG_CONFIG_HOME first", "/xdg", "/home/user", "/xdg/quenvar/options"},
        {"XDG_CONFIG_HOME without HOME", "/xdg", nullptr, "/xdg/quenvar/options"},
        {"unset: under HOME", nullptr, "/home/user", "/home/user/.config/quenvar/options"},
        {"empty: under HOME", "", "/home/user", "/home/user/.config/quenvar/options"},
        {"relative: ignored, under HOME", "config", "/home/user", "/home/user/.config/quenvar/options"},
        {"neither", nullptr, nullptr, std::nullopt},
        {"empty HOME", "", "", std::nullopt},
        {"relative HOME", nullptr, "home/user", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(OptionsFilePath(c.XdgConfigHome, c.Home), c.Path) << c.Label;
}

TEST(SplitOptionsText, TableOfTexts) {
    const struct {
        const char* Label;
        std::string Text;
        std::vector<std::string> Words;
    } cases[] = {
        {"one line", "--short -w 2000\n", {"--short", "-w", "2000"}},
        {"no line break at the end", "--short", {"--short"}},
        {"tabs, runs of blanks, CR LF", " \t--short  \t-4 \r\n", {"--short", "-4"}},
        {"comment lines are skipped", "# my habits\n--short\n  # indented comment\n", {"--short"}},
        {"a '#' inside a line belongs to its word", "@127.0.0.1#5353 +tries=2#x\n", {"@127.0.0.1#5353", "+tries=2#x"}},
        {"words of every line, in order", "--short\n\n-w 100\n", {"--short", "-w", "100"}},
        {"an empty file", "", {}},
        {"only blanks and comments", "\n \n#--json\n", {}},
    };
    for (const auto& c : cases) EXPECT_THAT(SplitOptionsText(c.Text), ElementsAreArray(c.Words)) << c.Label;
}

TEST(ReadOptionsFile, WordsOfTheFile) {
    // The words come back as written: +nocookie is not interpreted at this stage.
    const quenvar::testing::TempFile file("# mine\n--short +nocookie\n");
    EXPECT_THAT(ReadOptionsFile(file.Path()), ElementsAre("--short", "+nocookie"));
}

TEST(ReadOptionsFile, MissingFileOrDirectoryIsNothing) {
    // An ordinary file used as a parent directory makes the path fail with another system error
    // than a missing directory does, and both must count as no options file.
    const quenvar::testing::TempFile notADirectory("");
    EXPECT_TRUE(ReadOptionsFile("/nonexistent-quenvar-dir/quenvar/options").empty());
    EXPECT_TRUE(ReadOptionsFile(notADirectory.Path() + "/quenvar/options").empty());
}

// A file that is there must be read whole, or the run stops and names it.
TEST(ReadOptionsFile, FileThatCannotBeReadIsAnErrorNamingIt) {
    // The process id in the name keeps test processes that run at the same time from sharing the
    // directory.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("quenvar-options-file-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    // One byte over the limit, 65537 in all. Blanks alone hold no words, so nothing but the length
    // can be the reason for the error.
    const quenvar::testing::TempFile tooLong(std::string(MaxOptionsFileBytes + 1, ' '));
    const struct {
        const char* Label;
        std::string Path;
        std::string Reason;
    } cases[] = {
        {"a directory", directory.string(), "Is a directory"},
        {"longer than any line of options", tooLong.Path(), "longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        try {
            ReadOptionsFile(c.Path);
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const EOptionsFileError& error) {
            EXPECT_EQ(std::string(error.what()), "cannot read the options file " + c.Path + ": " + c.Reason) << c.Label;
        }
    }
    // This call deletes a directory only while it is empty, so nothing may be created in it above.
    std::filesystem::remove(directory);
}

}  // namespace
}  // namespace quenvar::cli
