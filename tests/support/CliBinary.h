#pragma once
// Runs the quenvar-cli binary of this build as a child process. The test
// target defines QUENVAR_CLI_PATH; header only, since that path is the test's.

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace quenvar::testing {

inline ProcessOutcome RunCli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUENVAR_CLI_PATH);
    return RunProcess(arguments);
}

}  // namespace quenvar::testing
