#pragma once
// The start-up wait that the real servers of the tests share: a child
// process is serving once it answers the probe's questions.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "IdQuenvar.h"

namespace quenvar::testing {

// Asks probe for each of names in turn (the next at once after an answer,
// the same again after pause otherwise) until every one has an answer, for
// at most 20 s. Throws std::runtime_error with log() when the child process
// pid exits first (pid is then -1, as it has been reaped) or the time runs
// out; server names it in the text.
void AwaitAnswers(TIdQuenvar& probe, const std::vector<std::string>& names, pid_t& pid, const std::string& server,
                  const std::function<std::string()>& log, std::chrono::milliseconds pause);

}  // namespace quenvar::testing
