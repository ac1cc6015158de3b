/*
 * Reads one trust anchor file whole, within a size limit, and passes its text to the parser with a
 * name for error messages.
 */
#include "TrustAnchorFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Exceptions.h"
#include "TrustAnchors.h"

namespace quenvar::cli {

std::vector<TDnssecRecord> ReadTrustAnchorFile(const std::string& path) {
    std::string chosen = path;
    // A key file that exists but is unreadable also falls back to the DS file.
    if (chosen.empty()) chosen = ::access(SystemRootKeyFile, R_OK) == 0 ? SystemRootKeyFile : SystemRootDsFile;
    const std::string source = "trust anchor file " + chosen;
    std::error_code ignored;
    // The error_code overload does not throw, so a missing path reaches the open below and is
    // reported there.
    if (std::filesystem::is_directory(chosen, ignored)) throw EConvertError("cannot read " + source + ": a directory");
    std::ifstream file(chosen, std::ios::binary);
    if (!file) throw EConvertError("cannot read " + source + ": " + std::strerror(errno));
    // One byte more than allowed, to tell a full file from a bigger one.
    std::string text(MaxTrustAnchorFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, not badbit, so it passes here.
    if (file.bad()) throw EConvertError("cannot read " + source + ": " + std::strerror(errno));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > MaxTrustAnchorFileBytes)
        throw EConvertError(source + " is larger than " + std::to_string(MaxTrustAnchorFileBytes >> 10) + " KiB");
    return TrustAnchorsFromText(text, source);
}

}  // namespace quenvar::cli
