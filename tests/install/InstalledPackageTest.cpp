// The library as a user gets it: `cmake --install` into a throw-away prefix,
// the example program built from that prefix through find_package and through
// pkg-config, and run against knotd on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KnotServer.h"
#include "ScriptedServer.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using testing::KnotServer;
using testing::KnotZone;
using testing::ProcessOutcome;
using testing::RunProcess;
using ::testing::HasSubstr;

// Configuring, building and compiling on a busy machine take their time.
constexpr int BuildTimeoutMs = 600000;

const KnotZone kZone{"install.test.",
                     "$ORIGIN install.test.\n"
                     "$TTL 3600\n"
                     "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                     "@     IN NS  ns1\n"
                     "ns1   IN A   192.0.2.53\n"
                     "www   IN A   192.0.2.10\n"
                     "www   IN A   192.0.2.11\n"
                     "@     IN MX  10 mail\n"
                     "text  IN TXT \"no address here\" \"two\"\n"};

std::string Describe(const std::vector<std::string>& command, const ProcessOutcome& outcome) {
    std::string text;
    for (const auto& word : command) text += word + " ";
    return text + "\nexit status " + std::to_string(outcome.ExitStatus) + "\n" + outcome.Out + outcome.Err;
}

// Runs a step of the set-up that must succeed, and says what it printed when not.
ProcessOutcome MustRun(const std::vector<std::string>& command, const testing::Environment& environment = {}) {
    const ProcessOutcome outcome = RunProcess(command, environment, BuildTimeoutMs);
    if (outcome.ExitStatus != 0) throw std::runtime_error("failed: " + Describe(command, outcome));
    return outcome;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// A fresh folder for everything one test process installs and builds; gone
// with the process unless QUENVAR_KEEP_INSTALL_DIR is set.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quenvar-install-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (std::getenv("QUENVAR_KEEP_INSTALL_DIR") == nullptr) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

class InstalledPackageTest : public ::testing::Test {
protected:
    // Installs this build once per test process; every test fails with the
    // reason when that did not work.
    static void SetUpTestSuite() {
        try {
            scratch_ = std::make_unique<ScratchFolder>();
            MustRun({QUENVAR_CMAKE, "--install", QUENVAR_BUILD_DIR, "--prefix", Prefix().string()});
        } catch (const std::exception& error) {
            installError_ = error.what();
        }
    }
    static void TearDownTestSuite() {
        server_.reset();
        scratch_.reset();
    }

    void SetUp() override {
        if (!installError_.empty()) FAIL() << "installing the build (is it complete?) " << installError_;
    }

    static fs::path Prefix() { return scratch_->Path() / "prefix"; }
    static fs::path Scratch() { return scratch_->Path(); }
    static fs::path LibraryDir() { return Prefix() / QUENVAR_INSTALL_LIBDIR; }

    // knotd with the zone above, started by the first test that asks for it.
    static int ServerPort() {
        if (!server_) server_ = std::make_unique<KnotServer>(kZone);
        return server_->Port();
    }

    // The example's lookups of a name that has addresses, of typed records,
    // and of a name that does not exist.
    static void ExpectLookupsAgainstKnot(const fs::path& example) {
        const std::string port = std::to_string(ServerPort());

        const ProcessOutcome addresses = RunProcess({example.string(), "127.0.0.1", port, "www.install.test"});
        EXPECT_EQ(addresses.ExitStatus, 0) << addresses.Err;
        EXPECT_EQ(addresses.Out, "www.install.test. 3600 IN A 192.0.2.10\nwww.install.test. 3600 IN A 192.0.2.11\n");

        const ProcessOutcome text = RunProcess({example.string(), "127.0.0.1", port, "text.install.test", "txt"});
        EXPECT_EQ(text.ExitStatus, 0) << text.Err;
        EXPECT_EQ(text.Out, "text.install.test. 3600 IN TXT \"no address here\" \"two\"\n");

        const ProcessOutcome mail = RunProcess({example.string(), "127.0.0.1", port, "install.test", "mx"});
        EXPECT_EQ(mail.ExitStatus, 0) << mail.Err;
        EXPECT_EQ(mail.Out, "install.test. 3600 IN MX 10 mail.install.test.\n");

        const ProcessOutcome missing = RunProcess({example.string(), "127.0.0.1", port, "nosuch.install.test"});
        EXPECT_EQ(missing.ExitStatus, 2);
        EXPECT_EQ(missing.Out, "");
        EXPECT_THAT(missing.Err, HasSubstr("lookup: DNS Server Reports Query Name Error"));

        // A hostile reply: its record's owner name points past the reply's
        // end. The example's one catch of EIdException takes that too.
        testing::ScriptedServer hostile;
        hostile.ScriptUdp({testing::UdpStep::Answer(
            FromHex("0000 8180 0001 0001 0000 0000 03 777777 00 0001 0001 C0FF 0001 0001 00000E10 0004 C0000201"))});
        const ProcessOutcome pointer =
            RunProcess({example.string(), "127.0.0.1", std::to_string(hostile.Port()), "www"});
        EXPECT_EQ(pointer.ExitStatus, 2) << pointer.Err;
        EXPECT_THAT(pointer.Err, HasSubstr("lookup: Invalid Packet Size 2"));
    }

private:
    static inline std::unique_ptr<ScratchFolder> scratch_;
    static inline std::string installError_;
    static inline std::unique_ptr<KnotServer> server_;
};

TEST_F(InstalledPackageTest, ExampleBuiltThroughFindPackageResolvesAgainstKnot) {
    if (!KnotServer::Available()) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
    const fs::path build = Scratch() / "find-package";

    MustRun({QUENVAR_CMAKE, "-S", QUENVAR_EXAMPLES_DIR, "-B", build.string(), "-G", QUENVAR_GENERATOR,
             "-DCMAKE_MAKE_PROGRAM=" QUENVAR_MAKE_PROGRAM, "-DCMAKE_CXX_COMPILER=" QUENVAR_CXX_COMPILER,
             "-DCMAKE_PREFIX_PATH=" + Prefix().string()});
    MustRun({QUENVAR_CMAKE, "--build", build.string()});

    ExpectLookupsAgainstKnot(build / "lookup");
}

TEST_F(InstalledPackageTest, ExampleBuiltThroughPkgConfigResolvesAgainstKnot) {
    if (!KnotServer::Available()) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
    const fs::path example = Scratch() / "lookup-pkg-config";
    // The prefix's quenvar.pc, and the system's folder of architecture-independent
    // ones, where nlohmann_json.pc (which quenvar.pc requires) lives.
    const testing::Environment pkgConfigPath{
        {"PKG_CONFIG_PATH", (LibraryDir() / "pkgconfig").string() + ":/usr/share/pkgconfig"},
        {"PKG_CONFIG_LIBDIR", ""}};

    const auto flags = Words(MustRun({"pkg-config", "--cflags", "--libs", "quenvar"}, pkgConfigPath).Out);
    std::vector<std::string> compile{QUENVAR_CXX_COMPILER, "-std=c++20", QUENVAR_EXAMPLES_DIR "/lookup.cpp",
                                     "-o", example.string()};
    compile.insert(compile.end(), flags.begin(), flags.end());
    MustRun(compile);

    ExpectLookupsAgainstKnot(example);
}

// Each public header brings what it needs: a user may include any one first.
TEST_F(InstalledPackageTest, EveryInstalledHeaderCompilesOnItsOwn) {
    const fs::path headers = Prefix() / "include" / "quenvar";
    ASSERT_TRUE(fs::exists(headers / "IdQuenvar.h"));

    for (const auto& entry : fs::directory_iterator(headers)) {
        const std::string header = entry.path().filename().string();
        const fs::path unit = Scratch() / ("include-" + header + ".cpp");
        std::ofstream(unit) << "#include <quenvar/" << header << ">\n";
        const std::vector<std::string> compile{QUENVAR_CXX_COMPILER, "-std=c++20", "-fsyntax-only", "-Wall",
                                               "-Wextra", "-Wpedantic", "-Werror",
                                               "-I" + (Prefix() / "include").string(), unit.string()};
        const ProcessOutcome outcome = RunProcess(compile, {}, BuildTimeoutMs);
        EXPECT_EQ(outcome.ExitStatus, 0) << Describe(compile, outcome);
    }
}

// What is installed works from wherever it was installed: no text file names the
// folders it was built from.
TEST_F(InstalledPackageTest, InstalledTextFilesNameNoSourceOrBuildFolder) {
    for (const auto& entry : fs::recursive_directory_iterator(Prefix())) {
        if (!entry.is_regular_file()) continue;
        const std::string content = ReadFile(entry.path());
        if (content.find('\0') != std::string::npos) continue;  // programs, archives, compressed pages
        EXPECT_EQ(content.find(QUENVAR_SOURCE_DIR), std::string::npos) << entry.path() << " names the source folder";
        EXPECT_EQ(content.find(QUENVAR_BUILD_DIR), std::string::npos) << entry.path() << " names the build folder";
    }
}

// A user links the three libraries and nothing else of the project: not the
// command line's core, not the test support, not Qt.
TEST_F(InstalledPackageTest, InterfaceHoldsOnlyTheResolverLibraries) {
    std::set<std::string> archives;
    for (const auto& entry : fs::directory_iterator(LibraryDir()))
        if (entry.path().extension() == ".a") archives.insert(entry.path().filename().string());
    EXPECT_EQ(archives, (std::set<std::string>{"libquenvar_platform.a", "libquenvar_presentation.a", "libquenvar_protocols.a"}));

    const std::string targets = ReadFile(LibraryDir() / "cmake" / "Quenvar" / "QuenvarTargets.cmake");
    ASSERT_THAT(targets, HasSubstr("Quenvar::quenvar"));
    for (const char* outsider : {"Qt6", "cli_core", "test_support", "GTest"})
        EXPECT_THAT(targets, ::testing::Not(HasSubstr(outsider)));
}

}  // namespace
}  // namespace quenvar
