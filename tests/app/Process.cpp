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

extern char** environ;

namespace quenvar::testing {

namespace {

int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// This process's environment with the given variables set or replaced.
std::vector<std::string> MergedEnvironment(const Environment& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& change : changes) replaced = replaced || change.first == name;
        if (!replaced) result.push_back(text);
    }
    for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

pid_t Spawn(const std::vector<std::string>& arguments, const Environment& environment, const std::string& outputPath,
            int extraFd) {
    std::vector<std::string> argv = arguments;
    std::vector<std::string> envp = MergedEnvironment(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (extraFd != -1) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
                                   Pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    return pid;
}

std::optional<int> WaitUpTo(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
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
    if (status_) return;
    ::kill(pid_, SIGTERM);
    if (!WaitUpTo(pid_, 5000)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool BackgroundProcess::Running() { return !WaitForExit(0).has_value(); }

std::optional<int> BackgroundProcess::WaitForExit(int timeoutMs) {
    if (!status_) status_ = WaitUpTo(pid_, timeoutMs);
    return status_;
}

ToolOutcome RunTool(const std::vector<std::string>& arguments, const Environment& environment, int timeoutMs) {
    char path[] = "/tmp/quenvar-tool-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd == -1) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    const pid_t pid = Spawn(arguments, environment, path, -1);
    std::optional<int> status = WaitUpTo(pid, timeoutMs);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ToolOutcome outcome{status.value_or(-1), ReadFile(path)};
    ::unlink(path);
    if (!status) throw std::runtime_error(arguments[0] + " did not end within " + std::to_string(timeoutMs) + " ms");
    return outcome;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quenvar::testing
