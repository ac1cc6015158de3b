/*
 * Finds, reads and splits a user's file of default option words. The caller first gets a path from
 * OptionsFilePath and passes it to ReadOptionsFile, which loads the whole text before
 * SplitOptionsText cuts it into words. An absent file gives an empty list, while other failures
 * raise EOptionsFileError. There is no quoting, so a word cannot contain a blank.
 */
#include "OptionsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenvar::cli {

namespace {

bool IsAbsoluteDirectory(const char* path) { return path != nullptr && path[0] == '/'; }

// A fixed set keeps the split independent of the locale, and bytes above 127 may be passed, which
// std::isspace does not allow where char is signed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsCommentLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\v\f\r");
    return first != std::string_view::npos && line[first] == '#';
}

void AppendWords(std::string_view line, std::vector<std::string>& words) {
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at])) ++at;
        // Trailing blanks leave at equal to start, and no empty word is added.
        if (at > start) words.emplace_back(line.substr(start, at - start));
    }
}

// The error comes in as a value because building the message could change errno.
[[noreturn]] void RaiseUnreadable(const std::string& path, int error) {
    throw EOptionsFileError("cannot read the options file " + path + ": " + std::strerror(error));
}

// Closes the descriptor however reading ends.
struct TFileDescriptor {
    // Owned by one object only: a copy would close the same descriptor twice.
    int Fd;
    ~TFileDescriptor() { ::close(Fd); }
};

}  // namespace

std::optional<std::string> OptionsFilePath(const char* xdgConfigHome, const char* home) {
    if (IsAbsoluteDirectory(xdgConfigHome)) return std::string(xdgConfigHome) + "/quenvar/options";
    if (IsAbsoluteDirectory(home)) return std::string(home) + "/.config/quenvar/options";
    return std::nullopt;
}

std::vector<std::string> SplitOptionsText(std::string_view text) {
    std::vector<std::string> words;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!IsCommentLine(line)) AppendWords(line, words);
        // Without the npos case, end + 1 would wrap to 0 on a last line lacking '\n', and the loop
        // would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return words;
}

std::vector<std::string> ReadOptionsFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file, or no directory where one would hold it: nothing to apply.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        RaiseUnreadable(path, errno);
    }
    const TFileDescriptor file{fd};
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file.Fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseUnreadable(path, errno);
        }
        text.append(chunk, static_cast<std::size_t>(got));
        // Checked after each chunk, so the text never grows more than 4096 bytes past the limit; a
        // file of exactly 65536 bytes passes.
        if (text.size() > MaxOptionsFileBytes)
            throw EOptionsFileError("cannot read the options file " + path + ": longer than " +
                                    std::to_string(MaxOptionsFileBytes) + " bytes");
    }
    return SplitOptionsText(text);
}

}  // namespace quenvar::cli
