/*
 * Starts a child with posix_spawnp, gathers its standard output and error through two pipes in one
 * poll loop, and turns its wait status into a single number. RunProcess prepares the argument and
 * environment arrays first; the environment comes from MergedEnvironment, which points
 * XDG_CONFIG_HOME at one empty directory shared by the whole test process. After the spawn the
 * parent closes its own write ends, reads both pipes to their end and only then collects the
 * status. When the time runs out during reading, the child is killed and an exception replaces the
 * outcome.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Socket.h"

// Declared outside the namespace, since inside it the name would mean another variable,
// quenvar::testing::environ.
extern char** environ;

namespace quenvar::testing {

namespace {

struct Pipe {
    SocketHandle Read;
    SocketHandle Write;
};

Pipe MakePipe() {
    int ends[2];
    // O_CLOEXEC keeps these ends out of other children started meanwhile; a stray copy of a write
    // end would hold back the end of file. The copies that dup2 makes for the child lack the flag
    // and so survive the exec.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    return Pipe{SocketHandle(ends[0]), SocketHandle(ends[1])};
}

// Reads what is there; false once the writer has closed its end.
bool Drain(int fd, std::string& into) {
    char chunk[4096];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) into.append(chunk, static_cast<std::size_t>(got));
    // An interrupted read counts as still open, so the caller's loop tries again; any other error
    // ends the stream just as end of file does.
    return got > 0 || (got < 0 && errno == EINTR);
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

// The pointers lead into the strings themselves, and a short string may keep its characters inside
// the object, so even moving the strings would break them.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

const std::string& EmptyConfigHome() {
    // Made on first use; rmdir leaves it behind only if a child wrote into it.
    static const struct TEmptyDirectory {
        std::string Path;
        TEmptyDirectory() {
            std::string pattern = std::filesystem::temp_directory_path() / "quenvar-test-config.XXXXXX";
            // mkdtemp replaces the six X in place, so the final name is known only after the call.
            if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
            Path = pattern;
        }
        ~TEmptyDirectory() { ::rmdir(Path.c_str()); }
    } directory;
    return directory.Path;
}

std::vector<std::string> MergedEnvironment(const Environment& given) {
    // The developer's own configuration never shapes a test's child: its
    // XDG_CONFIG_HOME is an empty directory unless the test sets one.
    Environment changes = {{"XDG_CONFIG_HOME", EmptyConfigHome()}};
    for (const auto& change : given) {
        // The default stands at the front and is overwritten, so the child gets this variable
        // once, with the test's value if there is one.
        if (change.first == "XDG_CONFIG_HOME") changes.front() = change;
        else changes.push_back(change);
    }
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& change : changes) replaced = replaced || change.first == name;
        // An inherited entry that is being changed is left out, as with two entries of one name it
        // would be unclear which the child sees. Whole names are compared, so a change to PATH
        // leaves PATH_EXTRA alone.
        if (!replaced) result.push_back(text);
    }
    for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
    return result;
}

ProcessOutcome RunProcess(const std::vector<std::string>& arguments, const Environment& environment,
                          int timeoutMs) {
    Pipe out = MakePipe();
    Pipe err = MakePipe();
    SpawnActions actions;
    // A child that reads its input meets end of file at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), out.Write.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.Get(), err.Write.Get(), STDERR_FILENO);

    std::vector<std::string> argv = arguments;
    std::vector<std::string> envp = MergedEnvironment(environment);

    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0].c_str(), actions.Get(), nullptr, NullTerminated(argv).data(), NullTerminated(envp).data()) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    // While the parent holds a write end, the pipe cannot reach end of file, and the loop below
    // would run into the timeout.
    out.Write.Close();
    err.Write.Close();

    ProcessOutcome outcome;
    // One deadline for all reading, not a fresh timeout per chunk, so steady output does not
    // extend it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        // poll skips an entry with a negative descriptor, so a finished stream drops out while the
        // other is still read. Reading both together matters: a child blocked on one full pipe
        // could never finish the other.
        pollfd entries[2] = {{outOpen ? out.Read.Get() : -1, POLLIN, 0}, {errOpen ? err.Read.Get() : -1, POLLIN, 0}};
        if (left.count() <= 0 || ::poll(entries, 2, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            throw std::runtime_error(arguments[0] + " did not end within " + std::to_string(timeoutMs) + " ms");
        }
        // Any event counts, since a closed writer may report only a hang-up; Drain then reads
        // nothing and ends the stream.
        if (entries[0].revents) outOpen = Drain(out.Read.Get(), outcome.Out);
        if (entries[1].revents) errOpen = Drain(err.Read.Get(), outcome.Err);
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: exit status 2 stays 2, and death by SIGKILL, signal 9, gives
    // 137.
    outcome.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace quenvar::testing
