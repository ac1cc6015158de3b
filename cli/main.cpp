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

// The words of the user's options file, which go before the command line's.
std::vector<std::string> OptionsFileWords() {
    const auto path = quenvar::cli::OptionsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (!path) return {};
    return quenvar::cli::ReadOptionsFile(*path);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments;
    try {
        arguments = OptionsFileWords();
    } catch (const quenvar::cli::EOptionsFileError& error) {
        std::cerr << "quenvar-cli: " << error.what() << "\n";
        return quenvar::cli::ExitBadUsage;
    }
    // The file's words first: defaults that the command line overrides.
    const std::size_t optionsFileWords = arguments.size();
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    // Ctrl-C ends a lookup or a transfer cleanly: the progress line erased,
    // the output ended on a whole line, exit status 130.
    quenvar::InstallInterruptHandler();
    // A zone transfer's progress line is for a person watching a terminal.
    std::ostream* progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
    // Colour and columns are for a terminal; NO_COLOR (set and not empty) turns colour off.
    const char* noColor = std::getenv("NO_COLOR");
    const quenvar::cli::TTerminal terminal{::isatty(STDOUT_FILENO) != 0, ::isatty(STDERR_FILENO) != 0,
                                           noColor != nullptr && *noColor != '\0'};
    // No stream for -f -: the batch reads standard input by its descriptor,
    // behind waits that Ctrl-C breaks.
    const int status = quenvar::cli::RunCommandLine(arguments, std::cout, std::cerr, quenvar::cli::SystemResolvConf,
                                                    progress, terminal, nullptr, optionsFileWords);
    // Records that never reached their reader are a failure, not a lookup that ran.
    if (!std::cout.flush()) {
        std::cerr << "quenvar-cli: writing the output failed\n";
        return quenvar::cli::ExitLookupFailed;
    }
    return status;
}
