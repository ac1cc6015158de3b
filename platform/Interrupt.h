#pragma once
// Ctrl-C for programs that want a clean end instead of dying mid-line: once
// the handler is installed, SIGINT only sets a flag, and every wait of the
// socket layer that it breaks raises EInterrupted, so that the program can
// tidy up its output and leave with the status a shell expects (130).

#include "Exceptions.h"

namespace quenvar {

// Raised by a wait that Ctrl-C broke; a silent failure, as EAbort is.
class EInterrupted : public EAbort {
public:
    EInterrupted() : EAbort("Interrupted") {}
};

// Makes SIGINT set the flag instead of ending the process.
void InstallInterruptHandler();

// Whether SIGINT came since the handler was installed.
bool InterruptRequested();

// Raises EInterrupted when SIGINT came.
void ThrowIfInterrupted();

}  // namespace quenvar
