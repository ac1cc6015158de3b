#pragma once
// The root hints file that a walk from the root starts at: Debian's
// dns-root-data unless the user names another.

#include <cstddef>
#include <string>
#include <vector>

#include "RootHints.h"

namespace quenvar::cli {

inline constexpr const char* DefaultRootHintsPath = "/usr/share/dns/root.hints";

// Root hints are a few kilobytes; a bigger file is no hints file.
inline constexpr std::size_t MaxRootHintsFileBytes = 1 << 20;

// The root servers that the file names (RootHintsFromText). Raises
// EConvertError starting "root hints file PATH" for a file that cannot be
// read, one over MaxRootHintsFileBytes, or hints that are refused.
std::vector<TRootServer> ReadRootHintsFile(const std::string& path);

}  // namespace quenvar::cli
