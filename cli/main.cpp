// quenvar-cli: asks one DNS server directly for the records of a name.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "Interrupt.h"
#include "OptionsFile.h"
#include "ResolvConf.h"

namespace {

// The user's options file, then the command line: a later word overrides an
// earlier one.
std::vector<std::string> ArgumentsWithOptionsFile(std::vector<std::string> commandLine) {
    const auto path = quenvar::cli::OptionsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (!path) return commandLine;
    std::vector<std::string> arguments = quenvar::cli::ReadOptionsFile(*path);
    arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments;
    try {
        arguments = ArgumentsWithOptionsFile(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const quenvar::cli::EOptionsFileError& error) {
        std::cerr << "quenvar-cli: " << error.what() << "\n";
        return quenvar::cli::ExitBadUsage;
    }
    // Ctrl-C ends a lookup or a transfer cleanly: the progress line erased,
    // the output ended on a whole line, exit status 130.
    quenvar::InstallInterruptHandler();
    // A zone transfer's progress line is for a person watching a terminal.
    std::ostream* progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
    // Colour and columns are for a terminal; NO_COLOR (set and not empty) turns colour off.
    const char* noColor = std::getenv("NO_COLOR");
    const quenvar::cli::TTerminal terminal{::isatty(STDOUT_FILENO) != 0, ::isatty(STDERR_FILENO) != 0,
                                           noColor != nullptr && *noColor != '\0'};
    const int status = quenvar::cli::RunCommandLine(arguments, std::cout, std::cerr, quenvar::cli::SystemResolvConf,
                                                    progress, terminal, &std::cin);
    // Records that never reached their reader are a failure, not a lookup that ran.
    if (!std::cout.flush()) {
        std::cerr << "quenvar-cli: writing the output failed\n";
        return quenvar::cli::ExitLookupFailed;
    }
    return status;
}
