#include "Socket.h"

#include <poll.h>

#include <cerrno>

#include "Deadline.h"
#include "Exceptions.h"
#include "Interrupt.h"

namespace quenvar {

bool WaitReady(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int rc = ::poll(&entry, 1, deadline.RemainingMs());
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) RaiseSocketError(errno);
        ThrowIfInterrupted();
    }
}

}  // namespace quenvar
