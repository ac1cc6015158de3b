/*
 * Waits on descriptors with a deadline and Ctrl-C both in force, and tunes TCP acknowledgements.
 */
#include "Socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "Deadline.h"
#include "Exceptions.h"
#include "Interrupt.h"

namespace quenvar {

bool WaitReady(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        // Asked anew on each round, so that a signal does not lengthen the wait. 2500 ms becomes 2
        // s and 500000000 ns; a negative value waits without limit.
        const int remainingMs = deadline.RemainingMs();
        const timespec timeout{remainingMs / 1000, remainingMs % 1000 * 1000000L};
        int rc = ::ppoll(&entry, 1, remainingMs < 0 ? nullptr : &timeout, SignalMaskDuringWaits());
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) RaiseSocketError(errno);
        ThrowIfInterrupted();
    }
}

void AckPromptly(int fd) {
    const int quickAck = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
}

}  // namespace quenvar
