#pragma once
// Runs a program with a given argument vector (no shell in between) and
// collects what it writes and how it ends.

#include <string>
#include <vector>

namespace quenvar::testing {

struct ProcessOutcome {
    int ExitStatus = -1;  // the exit status; 128 + signal number when a signal ended it
    std::string Out;
    std::string Err;
};

// Starts arguments[0] with arguments as its argv, waits at most timeoutMs for
// it to end (then kills it and throws), and returns its outcome.
ProcessOutcome RunProcess(const std::vector<std::string>& arguments, int timeoutMs = 30000);

}  // namespace quenvar::testing
