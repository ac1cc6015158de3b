#pragma once
// Ctrl-C for programs that want a clean end instead of dying mid-line: once
// the handler is installed, SIGINT is held back except while the socket layer
// waits, and a wait that it breaks raises EInterrupted, so that the program
// can tidy up its output and leave with the status a shell expects (130).
// Letting the signal in only during the wait itself (ppoll's mask) leaves no
// gap in which it could come just before a wait and be missed.

#include <signal.h>

#include "Exceptions.h"

namespace quenvar {

// Raised by a wait that Ctrl-C broke; a silent failure, as EAbort is.
class EInterrupted : public EAbort {
public:
    EInterrupted() : EAbort("Interrupted") {}
};

// Makes SIGINT set the flag instead of ending the process, and holds it back
// outside the socket layer's waits.
void InstallInterruptHandler();

// The signal mask for a wait: SIGINT let in. None before the handler is
// installed, so that a wait leaves the caller's mask alone.
const sigset_t* SignalMaskDuringWaits();

// Whether SIGINT came since the handler was installed.
bool InterruptRequested();

// A descriptor that turns readable when SIGINT comes and stays so, whichever
// thread took the signal: for a thread that waits for others while they wait
// on sockets. -1 before the handler is installed.
int InterruptNoticeDescriptor();

// Raises EInterrupted when SIGINT came.
void ThrowIfInterrupted();

// Takes in a SIGINT that is held back, so that InterruptRequested() tells of
// it: for a loop whose waits never wait (ppoll on a descriptor that is always
// ready, such as /dev/zero, returns without letting the signal in). A system
// call; for each buffer read, not for each byte.
void TakeHeldInterrupt();

}  // namespace quenvar
