#pragma once
// The system's default name server, as the resolver configuration file names it.

#include <istream>
#include <optional>
#include <string>

namespace quenvar::cli {

inline constexpr const char* SystemResolvConf = "/etc/resolv.conf";

// The address of the first "nameserver" line that names one. Text from "#" or
// ";" to the end of a line is a comment; the keyword may be indented.
std::optional<std::string> FirstNameserver(std::istream& configuration);

// The same for the file at path; none when it cannot be read.
std::optional<std::string> FirstNameserverInFile(const std::string& path);

}  // namespace quenvar::cli
