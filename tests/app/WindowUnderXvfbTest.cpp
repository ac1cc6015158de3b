// The real program on a real X server: Xvfb with the window, knotd with a zone
// of its own, xdotool typing and clicking as a user would, the result box read
// back through the clipboard, and a screenshot of the window.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

#include "KnotServer.h"
#include "Process.h"

namespace quenvar::testing {
namespace {

namespace fs = std::filesystem;

const KnotZone kZone{"quenvar.test.", R"($ORIGIN quenvar.test.
$TTL 3600
@     SOA   ns1 hostmaster 1 7200 900 1209600 300
@     NS    ns1
ns1   A     192.0.2.53
pool  A     198.51.100.1
pool  A     198.51.100.2
pool  A     198.51.100.3
pool  A     203.0.113.4
pool  AAAA  2001:db8::1
)"};

const std::string kExpectedLines =
    "TARecord: pool.quenvar.test resolves to IP address 198.51.100.1\n"
    "TARecord: pool.quenvar.test resolves to IP address 198.51.100.2\n"
    "TARecord: pool.quenvar.test resolves to IP address 198.51.100.3\n"
    "TARecord: pool.quenvar.test resolves to IP address 203.0.113.4";

bool Installed(const std::string& program) {
    for (const char* directory : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (::access((directory + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Xvfb on a display number it picks itself (-displayfd), no TCP.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& logPath) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        server_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            Environment{}, logPath, pipeFds[1]);
        ::close(pipeFds[1]);
        std::string number;
        pollfd readable{pipeFds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&readable, 1, 20000) == 1) {
            char buffer[16];
            const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
            if (count <= 0) break;
            number.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(pipeFds[0]);
        if (number.find('\n') == std::string::npos)
            throw std::runtime_error("Xvfb did not start; its log:\n" + ReadFile(logPath));
        name_ = ":" + Trimmed(number);
    }

    const std::string& Name() const { return name_; }

private:
    std::unique_ptr<BackgroundProcess> server_;
    std::string name_;
};

class WindowUnderXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; scripts/setup installs it (package xvfb)";
        for (const char* tool : {"xdotool", "xclip", "import", "identify"}) {
            ASSERT_TRUE(Installed(tool)) << tool << " is missing; scripts/setup installs it";
        }
        ASSERT_TRUE(KnotServer::Available()) << "knotd is missing; scripts/setup installs it (package knot)";
        fs::create_directories(kWorkDirectory);
    }

    Environment X() const { return {{"DISPLAY", display_->Name()}}; }

    // Runs an X tool against the display; it must succeed.
    std::string Tool(const std::vector<std::string>& arguments) const {
        const ProcessOutcome outcome = RunProcess(arguments, X(), 20000);
        if (outcome.ExitStatus != 0)
            throw std::runtime_error(arguments[0] + " " + arguments[1] + " failed: " + outcome.Out + outcome.Err);
        return outcome.Out;
    }

    // The id of the program's window, once it is mapped.
    std::string WaitForWindow(BackgroundProcess& program) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            const ProcessOutcome found =
                RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^Test program of the IdQuenvar$"}, X());
            if (found.ExitStatus == 0 && !Trimmed(found.Out).empty()) {
                const std::string ids = Trimmed(found.Out);
                return ids.substr(0, ids.find('\n'));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error("the window did not appear; the program's output:\n" + ReadFile(kProgramLog));
    }

    // Copies the result box to the clipboard until it holds the expected text
    // (keys are handled one after another, but the copy may lag behind xclip).
    std::string CopyResultBox(const std::string& window) const {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            Tool({"xdotool", "mousemove", "--window", window, "250", "250", "click", "1"});  // into the result box
            Tool({"xdotool", "key", "ctrl+a", "ctrl+c"});
            text = RunProcess({"xclip", "-selection", "clipboard", "-o"}, X()).Out;
            if (Trimmed(text) == kExpectedLines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return Trimmed(text);
    }

    const std::string kWorkDirectory = QUENVAR_XVFB_TEST_DIR;
    const std::string kProgramLog = kWorkDirectory + "/quenvar.log";
    std::unique_ptr<VirtualDisplay> display_;
};

TEST_F(WindowUnderXvfbTest, TypedLookupListsTheAddressesAndCloseEndsTheProgram) {
    KnotServer dns(kZone);
    display_ = std::make_unique<VirtualDisplay>(kWorkDirectory + "/xvfb.log");
    BackgroundProcess program({QUENVAR_BINARY},
                              {{"DISPLAY", display_->Name()},
                               {"QT_QPA_PLATFORM", "xcb"}},
                              kProgramLog);
    const std::string window = WaitForWindow(program);

    // The window stands at its stored place with its stored outer size.
    const std::string geometry = Tool({"xdotool", "getwindowgeometry", window});
    EXPECT_NE(geometry.find("Position: 348,380"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 528x413"), std::string::npos) << geometry;

    // The focus starts in the server box; Tab leads to the host name box.
    Tool({"xdotool", "windowfocus", "--sync", window});
    Tool({"xdotool", "type", "127.0.0.1:" + std::to_string(dns.Port())});
    Tool({"xdotool", "key", "Tab"});
    Tool({"xdotool", "type", "pool.quenvar.test"});
    Tool({"xdotool", "mousemove", "--window", window, "60", "124", "click", "1"});  // Resolve

    EXPECT_EQ(CopyResultBox(window), kExpectedLines);
    ASSERT_TRUE(program.Running()) << ReadFile(kProgramLog);

    // Leave the box unselected and the focus on Resolve for the picture.
    Tool({"xdotool", "key", "ctrl+End", "Tab", "Tab"});
    const std::string screenshot = kWorkDirectory + "/window.png";
    fs::remove(screenshot);
    Tool({"import", "-window", window, screenshot});
    EXPECT_EQ(Tool({"identify", "-format", "%wx%h", screenshot}), "528x413");

    Tool({"xdotool", "key", "alt+c"});
    EXPECT_EQ(program.WaitForExit(20000), std::optional<int>(0)) << ReadFile(kProgramLog);
}

// Without any display the program says so and points to the command line,
// instead of Qt aborting it.
TEST(WindowWithoutDisplay, SaysSoAndPointsToTheCommandLine) {
    const ProcessOutcome outcome =
        RunProcess({QUENVAR_BINARY}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(outcome.ExitStatus, 1);
    EXPECT_NE(outcome.Err.find("no display"), std::string::npos) << outcome.Err;
    EXPECT_NE(outcome.Err.find("quenvar-cli"), std::string::npos) << outcome.Err;
}

}  // namespace
}  // namespace quenvar::testing
