/*
 * Watches a newly started server by turns: a non-blocking look at its process, then one question
 * to it. A crash at start is therefore told right away with the log, not after the whole wait.
 */
#include "ServerStartup.h"

#include <sys/wait.h>

#include <stdexcept>
#include <thread>

namespace quenvar::testing {

void AwaitAnswers(TIdQuenvar& probe, const std::vector<std::string>& names, pid_t& pid, const std::string& server,
                  const std::function<std::string()>& log, std::chrono::milliseconds pause) {
    // Both the count of names answered and the index of the one being asked, so an answered name
    // is not asked again.
    std::size_t answered = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answered < names.size() && std::chrono::steady_clock::now() < giveUp) {
        int status = 0;
        // WNOHANG returns 0 while the child runs; a return of pid means that it has ended and is
        // now reaped.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            throw std::runtime_error(server + " exited at start:\n" + log());
        }
        try {
            probe.Results.Clear();
            probe.Resolve(names[answered]);
            if (probe.Results.Count() > 0) {
                ++answered;
                continue;  // ask for the next name at once
            }
        } catch (const quenvar::Exception&) {
            // Not serving yet: refused, still loading, or not listening.
        }
        std::this_thread::sleep_for(pause);
    }
    if (answered == names.size()) return;
    const std::string& name = names[answered];
    throw std::runtime_error(server + " did not answer for " + (name.empty() ? "." : name) + " within 20 s:\n" +
                             log());
}

}  // namespace quenvar::testing
