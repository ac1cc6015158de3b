#pragma once
// Runs the quenvar-cli binary of this build as a child process. Test targets
// define QUENVAR_CLI_PATH when the binary is part of the build; header only,
// since that path belongs to the test target. The child reads no user's
// options file (MergedEnvironment) unless XDG_CONFIG_HOME is given.

#include <string>
#include <vector>

#include "ChildProcess.h"

#ifdef QUENVAR_CLI_PATH
namespace quenvar::testing {

inline ProcessOutcome RunCli(std::vector<std::string> arguments, const Environment& environment = {}) {
    arguments.insert(arguments.begin(), QUENVAR_CLI_PATH);
    return RunProcess(arguments, environment);
}

}  // namespace quenvar::testing
#endif
