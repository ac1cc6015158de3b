#pragma once
// Programs that the Xvfb test runs beside itself: the X server, the window,
// and the X tools that type, click and read the clipboard. No shell in between.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quenvar::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ToolOutcome {
    int ExitStatus = -1;  // 128 + signal number when a signal ended it
    std::string Out;      // stdout and stderr, in one
};

// A program running in the background, its output in logPath; stopped (by its
// PID) when the object goes unless it has ended before.
class BackgroundProcess {
public:
    // extraFd, when not -1, is handed to the program as file descriptor 3.
    BackgroundProcess(const std::vector<std::string>& arguments, const Environment& environment,
                      const std::string& logPath, int extraFd = -1);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Running();
    // The exit status once it has ended within timeoutMs, otherwise nothing.
    std::optional<int> WaitForExit(int timeoutMs);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a program to its end (killed after timeoutMs) and returns its outcome.
ToolOutcome RunTool(const std::vector<std::string>& arguments, const Environment& environment,
                    int timeoutMs = 20000);

// The text of a file, or empty when there is none.
std::string ReadFile(const std::string& path);

}  // namespace quenvar::testing
