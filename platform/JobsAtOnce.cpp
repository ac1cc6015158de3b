#include "JobsAtOnce.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "Exceptions.h"
#include "Interrupt.h"

namespace quenvar {

namespace {

// An eventfd that counts the jobs ended, closed with this.
class TEndCounter {
public:
    TEndCounter() : fd_(::eventfd(0, EFD_CLOEXEC)) {
        if (fd_ < 0) RaiseSocketError(errno);
    }
    ~TEndCounter() { ::close(fd_); }
    TEndCounter(const TEndCounter&) = delete;
    TEndCounter& operator=(const TEndCounter&) = delete;

    int Fd() const { return fd_; }
    void Count() const {
        const std::uint64_t one = 1;
        if (::write(fd_, &one, sizeof one) < 0) {
            // Cannot fail for a counter this small.
        }
    }
    std::uint64_t Take() const {
        std::uint64_t count = 0;
        return ::read(fd_, &count, sizeof count) == sizeof count ? count : 0;
    }

private:
    int fd_;
};

}  // namespace

void RunJobsAtOnce(const std::vector<std::function<void()>>& jobs) {
    const TEndCounter ended;
    const auto running = std::make_unique<std::atomic<bool>[]>(jobs.size());
    std::mutex failureLock;
    std::exception_ptr failure;
    {
        std::vector<std::jthread> threads;
        threads.reserve(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            running[i] = true;
            threads.emplace_back([&, i] {
                try {
                    jobs[i]();
                } catch (...) {
                    const std::lock_guard hold(failureLock);
                    if (!failure) failure = std::current_exception();
                }
                running[i] = false;
                ended.Count();
            });
        }
        // Waits for the ends, SIGINT let in here too, and the notice of
        // Ctrl-C beside them: whichever thread took the signal, the others
        // are then woken by one of their own.
        bool woken = false;
        for (std::uint64_t count = 0; count < jobs.size();) {
            pollfd waits[2] = {{ended.Fd(), POLLIN, 0}, {InterruptNoticeDescriptor(), POLLIN, 0}};
            // The notice stays readable once given: not polled again after.
            const int ready = ::ppoll(waits, woken ? 1 : 2, nullptr, SignalMaskDuringWaits());
            if (ready < 0 && errno != EINTR) break;  // the threads still end within their own times
            if (ready > 0 && (waits[0].revents & POLLIN) != 0) count += ended.Take();
            if (!woken && InterruptRequested()) {
                woken = true;
                for (std::size_t i = 0; i < jobs.size(); ++i)
                    if (running[i]) ::pthread_kill(threads[i].native_handle(), SIGINT);
            }
        }
    }  // every thread joined here
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quenvar
