#pragma once
// The trust anchor of --validate: DS or DNSKEY records in zone-file form from
// the file the user names, or the system's root anchor.

#include <string>
#include <vector>

#include "DnssecRecord.h"

namespace quenvar::cli {

inline constexpr std::size_t MaxTrustAnchorFileBytes = 64 * 1024;

// The system's root anchor: the DNSKEY file first, the DS file where that one is missing.
inline constexpr const char* SystemRootKeyFile = "/usr/share/dns/root.key";
inline constexpr const char* SystemRootDsFile = "/usr/share/dns/root.ds";

// The anchor records of path, or of the system's files when path is empty.
// Raises EConvertError naming the file for one that cannot be read, is
// larger than the limit, or holds no anchor (TrustAnchorsFromText).
std::vector<TDnssecRecord> ReadTrustAnchorFile(const std::string& path);

}  // namespace quenvar::cli
