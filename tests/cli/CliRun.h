#pragma once
// Runs of quenvar-cli in this process against test servers on loopback, and
// their output with what changes from run to run masked.

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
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
    const TempFile resolvConf("nameserver 127.0.0.1\n");
    arguments.insert(arguments.begin(), {"-p", std::to_string(port)});
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    const int status = RunCommandLine(arguments, out, err, resolvConf.Path(), nullptr, {}, &in);
    return {status, out.str(), err.str()};
}

// dig's layout with the message ID, the query time, the date and the server's
// port made fixed: "id: ID", "Query time: T msec", "#PORT", ";; WHEN: W".
inline std::string Masked(const std::string& output) {
    std::string text = std::regex_replace(output, std::regex("id: [0-9]+"), "id: ID");
    text = std::regex_replace(text, std::regex("Query time: [0-9]+ msec"), "Query time: T msec");
    text = std::regex_replace(text, std::regex("#[0-9]+"), "#PORT");
    return std::regex_replace(text, std::regex(";; WHEN: [^\n]*"), ";; WHEN: W");
}

}  // namespace quenvar::cli::testing
