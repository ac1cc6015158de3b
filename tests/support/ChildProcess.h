#pragma once
// Runs a program with a given argument vector (no shell in between) and
// collects what it writes and how it ends.

#include <string>
#include <utility>
#include <vector>

namespace quenvar::testing {

// Variables to set (or, with an empty value, to set empty) for a child.
using Environment = std::vector<std::pair<std::string, std::string>>;

// An empty directory of this test process, removed when it ends.
const std::string& EmptyConfigHome();

// This process's environment with the given variables set or replaced, as
// "NAME=value" texts. XDG_CONFIG_HOME is EmptyConfigHome() unless changes
// set it, so that no user's options file reaches a child quenvar-cli.
std::vector<std::string> MergedEnvironment(const Environment& changes);

// The texts as the null-terminated pointer array that exec-style calls take;
// valid while texts lives unchanged.
std::vector<char*> NullTerminated(std::vector<std::string>& texts);

struct ProcessOutcome {
    int ExitStatus = -1;  // the exit status; 128 + signal number when a signal ended it
    std::string Out;
    std::string Err;
};

// Starts arguments[0] (searched in PATH when it has no "/") with arguments as
// its argv and this environment changed by environment, waits at most
// timeoutMs for it to end (then kills it and throws), and returns its outcome.
ProcessOutcome RunProcess(const std::vector<std::string>& arguments, const Environment& environment = {},
                          int timeoutMs = 30000);

}  // namespace quenvar::testing
