#include "Interrupt.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace quenvar {

namespace {

volatile std::sig_atomic_t interrupted = 0;
bool installed = false;
sigset_t maskDuringWaits;
int notice = -1;

extern "C" void NoteInterrupt(int) {
    interrupted = 1;
    // write() is safe in a handler; errno is the interrupted call's to read.
    const int saved = errno;
    const std::uint64_t one = 1;
    if (notice >= 0 && ::write(notice, &one, sizeof one) < 0) {
        // The counter is full or gone: the flag still says it.
    }
    errno = saved;
}

}  // namespace

void InstallInterruptHandler() {
    if (notice < 0) notice = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked poll or read returns EINTR and sees the flag.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);

    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigprocmask(SIG_BLOCK, &held, &maskDuringWaits);
    sigdelset(&maskDuringWaits, SIGINT);
    installed = true;
}

const sigset_t* SignalMaskDuringWaits() { return installed ? &maskDuringWaits : nullptr; }

bool InterruptRequested() { return interrupted != 0; }

int InterruptNoticeDescriptor() { return notice; }

void TakeHeldInterrupt() {
    if (!installed || interrupted) return;
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGINT) != 1) return;
    // Let in for a moment: the handler runs before the mask is restored.
    sigset_t held;
    pthread_sigmask(SIG_SETMASK, &maskDuringWaits, &held);
    pthread_sigmask(SIG_SETMASK, &held, nullptr);
}

void ThrowIfInterrupted() {
    if (InterruptRequested()) throw EInterrupted();
}

}  // namespace quenvar
