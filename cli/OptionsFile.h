#pragma once
// The options file: words a user wants on every command line, read before the
// command line's own words so that those override them. Only this tool's own
// file is read; a dig file may hold options that this tool lacks.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::cli {

// A file that is there but cannot be read whole; what() names the file.
class EOptionsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the file lives: $XDG_CONFIG_HOME/quenvar/options, or
// $HOME/.config/quenvar/options when XDG_CONFIG_HOME is unset, empty or
// relative (the base directory rules ignore a relative one). Nothing when
// neither gives an absolute directory. Either argument may be null.
std::optional<std::string> OptionsFilePath(const char* xdgConfigHome, const char* home);

// The words of the file's text, split on white space; a line whose first
// character other than a blank is '#' is a comment. A '#' inside a line
// belongs to its word, as in SERVER#PORT.
std::vector<std::string> SplitOptionsText(std::string_view text);

// Far more than any line of options; a file this long is not one.
inline constexpr std::size_t MaxOptionsFileBytes = 64 * 1024;

// The words of the file at path; none when no file is there. A file that is
// there but cannot be read, or is longer than MaxOptionsFileBytes, raises
// EOptionsFileError.
std::vector<std::string> ReadOptionsFile(const std::string& path);

}  // namespace quenvar::cli
