#pragma once
// Jobs that wait on sockets, run side by side on threads of their own, with
// Ctrl-C breaking all of their waits at once. SIGINT reaches only one thread,
// and a socket wait breaks only in the thread that took it: without more, the
// other jobs would wait out their whole time first.

#include <functional>
#include <vector>

namespace quenvar {

// Runs every job on a thread of its own and returns when all have ended.
// When Ctrl-C comes (InstallInterruptHandler), each job still running is sent
// SIGINT on its own thread, so that its socket wait raises EInterrupted there
// at once; the caller then finds InterruptRequested(). What a job raises is
// raised here after all have ended (the first raised, when several raise).
void RunJobsAtOnce(const std::vector<std::function<void()>>& jobs);

}  // namespace quenvar
