// Names and character-strings as text: what a zone file must escape, and every
// byte outside printable ASCII as \DDD. Names come as the library writes them,
// a dot inside a label as "\." and a backslash as "\\".

#include <gtest/gtest.h>

#include <string>

#include "TextEscapes.h"

namespace quenvar {
namespace {

// Bytes is a std::string because a name may hold NUL, which needs the constructor with a length.
// Text can be a plain C string, since a NUL byte is expected as the four characters \000.
struct EscapeCase {
    const char* Label;
    std::string Bytes;
    const char* Text;
};

const EscapeCase NameCases[] = {
    {"the root", "", "."},
    {"plain labels get the trailing dot", "mx.example.test", "mx.example.test."},
    {"letter case, digits, hyphen, underscore and star kept", "*._Srv-1.Example", "*._Srv-1.Example."},
    {"space and control bytes", std::string("a b\n\0c", 6), "a\\032b\\010\\000c."},
    {"DEL and bytes above it, UTF-8 or not", "\x7f\xc3\xa9\xff", "\\127\\195\\169\\255."},
    {"zone-file syntax inside a label", "a\"b;c(d)e\\\\f", "a\\\"b\\;c\\(d\\)e\\\\f."},
    {"@ that would stand for the origin", "@", "\\@."},
    {"$ that would start a directive", "$INCLUDE.example", "\\$INCLUDE.example."},
    {"@ and $ later in the name are plain", "user@host.$x", "user@host.$x."},
    {"dots between labels", "a.b", "a.b."},
    {"a dot inside a label, escaped by the library, kept", "www\\.bank.example.test", "www\\.bank.example.test."},
    {"a backslash inside a label, escaped by the library, not escaped again", "a\\\\b", "a\\\\b."},
    {"the four characters \\010, escaped by the library", "\\\\010", "\\\\010."},
    {"byte 0x0A, which the library leaves as it is", "\n", "\\010."},
    {"a backslash before a dot, both inside a label", "\\\\\\.", "\\\\\\.."},
    {"a label of one dot", "\\..a", "\\..a."},
    {"an escaped @ at the start is no leading @", "\\.@", "\\.@."},
    // Text that the library does not give: a backslash that escapes neither a
    // dot nor a backslash stands for itself.
    {"a backslash before another byte", "a\\b", "a\\\\b."},
    {"a backslash at the end", "a\\", "a\\\\."},
    {"a backslash before a space", "a\\ b", "a\\\\\\032b."},
};

TEST(PresentName, TableOfNames) {
    for (const auto& c : NameCases) EXPECT_EQ(PresentName(c.Bytes), c.Text) << c.Label;
}

// Strings follow other rules than names. A backslash in the input is plain data and is doubled
// each time, and the space and ;()@$ stay as they are because the quotes protect them. In the last
// row the literal is split, since "\x0123" would be read as one hex escape; \00123 is still clear,
// because an escape has exactly three digits.
const EscapeCase StringCases[] = {
    {"empty", "", ""},
    {"printable ASCII and the space", "v=spf1 -all", "v=spf1 -all"},
    {"quote and backslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
    {"syntax that quotes make plain", ";()@$", ";()@$"},
    {"control bytes and NUL", std::string("\t\r\n\0", 4), "\\009\\013\\010\\000"},
    {"bytes of 0x7F and above", "\x7f\x80\xc3\xa9", "\\127\\128\\195\\169"},
    {"digits after an escape stay apart", "\x01" "23", "\\00123"},
};

// Both functions are held to one expected text, so the quoted form must be the escaped form
// between two quotes and nothing else. An empty string gives just the two quotes.
TEST(EscapeCharacterString, TableOfStrings) {
    for (const auto& c : StringCases) {
        EXPECT_EQ(EscapeCharacterString(c.Bytes), c.Text) << c.Label;
        EXPECT_EQ(QuoteCharacterString(c.Bytes), std::string("\"") + c.Text + "\"") << c.Label;
    }
}

// The window's form of a name: the zone-file escapes without the final dot.
const EscapeCase WindowNameCases[] = {
    {"plain name", "www.quenvar.test", "www.quenvar.test"},
    {"the root is empty", "", ""},
    {"a line break cannot start a line", "evil\nTARecord: forged", "evil\\010TARecord:\\032forged"},
    {"the four characters \\010 are not a line break", "evil\\\\010TARecord: forged",
     "evil\\\\010TARecord:\\032forged"},
    {"carriage return, tab and NUL", std::string("a\r\t\0b", 5), "a\\013\\009\\000b"},
    {"a label that would forge the rest of the line", "x resolves to IP address 6\\.6\\.6\\.6",
     "x\\032resolves\\032to\\032IP\\032address\\0326\\.6\\.6\\.6"},
    {"bytes of 0x7F and above", "\x7f\xe9", "\\127\\233"},
};

// A real line break comes out as \010, while the four characters \010 arrive with their backslash
// escaped and stay \\010. Two different names therefore never share a line in these rows.
TEST(EscapeName, TableOfWindowNames) {
    for (const auto& c : WindowNameCases) EXPECT_EQ(EscapeName(c.Bytes), c.Text) << c.Label;
}

// Runs the rows of NameCases through both functions, so that a change to the escaping rules of one
// without the other shows up here.
TEST(EscapeName, IsPresentNameWithoutTheFinalDot) {
    for (const auto& c : NameCases) {
        // The root is left to the two tables, which give its forms outright: "." from PresentName
        // and an empty text from EscapeName.
        if (c.Bytes.empty()) continue;
        EXPECT_EQ(EscapeName(c.Bytes) + ".", PresentName(c.Bytes)) << c.Label;
    }
}


// Text for a JSON document: UTF-8 as it is, any other byte as \DDD.
const EscapeCase Utf8Cases[] = {
    {"ASCII, quotes and backslashes as they are", "a \"b\" \\c", "a \"b\" \\c"},
    {"two-, three- and four-byte sequences kept", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x92\xa9",
     "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x92\xa9"},
    {"a Latin-1 byte", "/tmp/caf\xe9.pem", "/tmp/caf\\233.pem"},
    {"a sequence cut short by the end", "a\xe2\x80", "a\\226\\128"},
    {"a sequence cut short by ASCII", "\xc3z", "\\195z"},
    {"a continuation byte alone", "\x80", "\\128"},
    {"an overlong slash", "\xc0\xaf", "\\192\\175"},
    {"an overlong three-byte form", "\xe0\x80\xaf", "\\224\\128\\175"},
    {"a surrogate (U+D800)", "\xed\xa0\x80", "\\237\\160\\128"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\244\\144\\128\\128"},
    {"bytes that never begin UTF-8", "\xfe\xff", "\\254\\255"},
};

// A malformed sequence is escaped byte by byte, not dropped or replaced: the surrogate ED A0 80
// becomes \237\160\128. Structure alone does not make a sequence valid, as F4 90 80 80 is well
// formed but stands for U+110000, one past the limit. Backslashes pass unchanged, so the result,
// unlike that of EscapeName, does not tell an escaped byte from the same characters in the input.
TEST(ValidUtf8Text, TableOfTexts) {
    for (const auto& c : Utf8Cases) EXPECT_EQ(ValidUtf8Text(c.Bytes), c.Text) << c.Label;
}

}  // namespace
}  // namespace quenvar
