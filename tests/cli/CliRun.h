#pragma once
// Runs of quenvar-cli in this process against test servers on loopback, and
// their output with what changes from run to run masked.

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "DigLayoutMask.h"
#include "TempFile.h"

namespace quenvar::cli::testing {

struct CliRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs the command line with the given port first. Every run names its server
// through this file (or @SERVER), so no run ever falls back to the system's
// own configuration.
inline CliRun RunAgainst(int port, std::vector<std::string> arguments, const std::string& input = "") {
    const quenvar::testing::TempFile resolvConf("nameserver 127.0.0.1\n");
    arguments.insert(arguments.begin(), {"-p", std::to_string(port)});
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    const int status = RunCommandLine(arguments, out, err, resolvConf.Path(), nullptr, {}, &in);
    return {status, out.str(), err.str()};
}

using quenvar::testing::Masked;

// How many datagrams one lookup sends to a server that stays silent: the
// command line's default number of tries.
inline const std::size_t SendsToASilentServer = static_cast<std::size_t>(TCliOptions{}.UdpTries);

}  // namespace quenvar::cli::testing
