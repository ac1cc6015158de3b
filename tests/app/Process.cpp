/*
 * Starts a child program with its output in a file and watches it by polling waitpid. The
 * constructor spawns it; WaitForExit keeps the first exit status it obtains, and Running and the
 * destructor rely on that record. The destructor asks an unfinished program to end and kills it
 * after five seconds.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quenvar::testing {

namespace {

int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A death by signal maps to 128 plus its number, as shells report it: SIGTERM, 15, gives 143.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

pid_t Spawn(const std::vector<std::string>& arguments, const Environment& environment, const std::string& outputPath,
            int extraFd) {
    std::vector<std::string> argv = arguments;
    std::vector<std::string> envp = MergedEnvironment(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order, so standard error joins the log only because standard output was
    // opened onto it before.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (extraFd != -1) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, NullTerminated(argv).data(),
                                   NullTerminated(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    return pid;
}

std::optional<int> WaitUpTo(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // Polls before looking at the clock, so a timeout of 0 still notices a program that has
        // ended.
        if (::waitpid(pid, &status, WNOHANG) == pid) return StatusOf(status);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& arguments, const Environment& environment,
                                     const std::string& logPath, int extraFd)
    : pid_(Spawn(arguments, environment, logPath, extraFd)) {}

BackgroundProcess::~BackgroundProcess() {
    // A stored status means the child was reaped, and its PID may already belong to another
    // process.
    if (status_) return;
    ::kill(pid_, SIGTERM);
    if (!WaitUpTo(pid_, 5000)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool BackgroundProcess::Running() { return !WaitForExit(0).has_value(); }

std::optional<int> BackgroundProcess::WaitForExit(int timeoutMs) {
    // A child can be reaped only once, so later calls must answer from the stored status.
    if (!status_) status_ = WaitUpTo(pid_, timeoutMs);
    return status_;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quenvar::testing
