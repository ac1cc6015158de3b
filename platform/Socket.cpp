#include "Socket.h"

#include <poll.h>

#include <cerrno>

#include "Deadline.h"
#include "Exceptions.h"

namespace quenvar {

bool WaitReady(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int rc = ::poll(&entry, 1, deadline.RemainingMs());
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) RaiseSocketError(errno);
    }
}

}  // namespace quenvar
