#pragma once
// Shared hex fixtures and small helpers of the unit tests.

#include <string>

#include "Bytes.h"

namespace quenvar::test {

// A reply to an A query for ab.cde.fg with identifier 0x1A2B: the question at
// offset 12 (labels ab, cde, fg; QTYPE 1, QCLASS 1) and one answer at offset 27
// whose owner is a pointer to offset 12, TTL 3600, address 192.168.0.1.
inline const std::string kReplyHeader = "1A2B 8180 0001 0001 0000 0000";
inline const std::string kQuestionAbCdeFg = "02 6162 03 636465 02 6667 00  0001 0001";
inline const std::string kAnswerA = "C00C 0001 0001 00000E10 0004 C0A80001";
inline const std::string kWorkedReply = kReplyHeader + kQuestionAbCdeFg + kAnswerA;

// n bytes 'a' (0x61) as hex.
inline std::string HexRun(int n, const std::string& byte = "61") {
    std::string hex;
    for (int i = 0; i < n; ++i) hex += byte;
    return hex;
}

inline std::string Text(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace quenvar::test
