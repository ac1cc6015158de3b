#pragma once
// JSON string literals for texts that may hold any byte (DNS names do).

#include <string>
#include <string_view>

namespace quenvar::cli {

// The bytes as a quoted JSON string. The rule: well-formed UTF-8 sequences
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF) are
// copied as they are; '"' and '\' are escaped with a backslash; every byte
// below 0x20, 0x7F, and every byte of 0x80 or more that is not part of a
// well-formed sequence is written as \u00XX with the byte's value. So a
// printable ASCII name reads as itself and no output is ever invalid JSON.
std::string JsonString(std::string_view bytes);

}  // namespace quenvar::cli
