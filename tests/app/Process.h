#pragma once
// Programs that the Xvfb test runs in the background beside itself: the X
// server and the window. No shell in between.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace quenvar::testing {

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

// The text of a file, or empty when there is none.
std::string ReadFile(const std::string& path);

}  // namespace quenvar::testing
