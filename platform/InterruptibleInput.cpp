#include "InterruptibleInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "Interrupt.h"

namespace quenvar {

TInterruptibleInput::TInterruptibleInput(int fd, bool owned) : fd_(fd), owned_(owned) {}

TInterruptibleInput::~TInterruptibleInput() {
    if (owned_) ::close(fd_);
}

TInterruptibleInput::int_type TInterruptibleInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        if (InterruptRequested() || error_ != 0) return traits_type::eof();
        // A regular file is always ready; a terminal or a pipe may wait here,
        // the one place where SIGINT gets in.
        pollfd entry{fd_, POLLIN, 0};
        if (::ppoll(&entry, 1, nullptr, SignalMaskDuringWaits()) < 0) {
            if (errno != EINTR) error_ = errno;
            continue;
        }
        const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
        if (got == 0) return traits_type::eof();
        if (got < 0) {
            if (errno != EINTR && errno != EAGAIN) error_ = errno;
            continue;
        }
        // A descriptor that is always ready never lets SIGINT in through
        // ppoll: it is taken in here, once per buffer.
        TakeHeldInterrupt();
        if (InterruptRequested()) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace quenvar
