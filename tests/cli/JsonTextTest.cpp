// JSON string literals for names that may hold any byte.

#include <gtest/gtest.h>

#include "JsonText.h"

namespace quenvar::cli {
namespace {

struct JsonCase {
    const char* Label;
    // A std::string because a NUL may stand inside: that row passes the length 6, as the pointer
    // alone would stop at the NUL.
    std::string Bytes;
    const char* Json;
};

// Bad sequences are escaped byte by byte: F0 9F 98 gives three escapes, not one.
const JsonCase JsonCases[] = {
    {"empty", "", R"("")"},
    {"printable ASCII as it is", "host.example", R"("host.example")"},
    {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
    {"control bytes, DEL and a NUL", std::string("\x01\n\x1f\x7f\0z", 6), R"("\u0001\u000a\u001f\u007f\u0000z")"},
    {"two-, three- and four-byte UTF-8 as it is", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
     "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
    {"the largest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
    {"a lone continuation byte", "a\x80z", R"("a\u0080z")"},
    {"a lead byte cut by the end", "caf\xc3", R"("caf\u00c3")"},
    {"a lead byte before ASCII", "\xc3" "a", R"("\u00c3a")"},
    {"a Latin-1 byte between letters", "\xe9t\xe9", R"("\u00e9t\u00e9")"},
    {"an overlong two-byte form", "\xc0\xaf", R"("\u00c0\u00af")"},
    {"an overlong three-byte form", "\xe0\x80\xaf", R"("\u00e0\u0080\u00af")"},
    {"a surrogate", "\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
    {"bytes that never start a sequence", "\xf5\xff", R"("\u00f5\u00ff")"},
    {"a four-byte sequence missing its last byte", "\xf0\x9f\x98", R"("\u00f0\u009f\u0098")"},
};

TEST(JsonString, TableOfByteStrings) {
    for (const auto& c : JsonCases) EXPECT_EQ(JsonString(c.Bytes), c.Json) << c.Label;
}

}  // namespace
}  // namespace quenvar::cli
