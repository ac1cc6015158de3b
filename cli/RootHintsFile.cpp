/*
 * Loads a root hints file into memory under a size limit and hands its text to the hints parser,
 * turning directories, read failures and oversized files into EConvertError.
 */
#include "RootHintsFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Exceptions.h"

namespace quenvar::cli {

std::vector<TRootServer> ReadRootHintsFile(const std::string& path) {
    const std::string source = "root hints file " + path;
    std::error_code ignored;
    // Opening a directory as a stream may succeed and fail only on reading, so it is refused by
    // name first. The error_code overload does not throw; a missing path falls through to the open
    // below.
    if (std::filesystem::is_directory(path, ignored)) throw EConvertError("cannot read " + source + ": a directory");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw EConvertError("cannot read " + source + ": " + std::strerror(errno));
    // Read one byte more than allowed, to tell a full file from a bigger one.
    std::string text(MaxRootHintsFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail bits, not the bad bit, so only bad()
    // means a read error.
    if (file.bad()) throw EConvertError("cannot read " + source + ": " + std::strerror(errno));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > MaxRootHintsFileBytes)
        throw EConvertError(source + " is larger than " + std::to_string(MaxRootHintsFileBytes >> 10) + " KiB");
    return RootHintsFromText(text, source);
}

}  // namespace quenvar::cli
