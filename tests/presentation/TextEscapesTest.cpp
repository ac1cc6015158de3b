// Names and character-strings as text: what a zone file must escape, and every
// byte outside printable ASCII as \DDD.

#include <gtest/gtest.h>

#include <string>

#include "TextEscapes.h"

namespace quenvar {
namespace {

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
    {"zone-file syntax inside a label", "a\"b;c(d)e\\f", "a\\\"b\\;c\\(d\\)e\\\\f."},
    {"@ that would stand for the origin", "@", "\\@."},
    {"$ that would start a directive", "$INCLUDE.example", "\\$INCLUDE.example."},
    {"@ and $ later in the name are plain", "user@host.$x", "user@host.$x."},
    {"a dot inside a label cannot be told apart", "a.b", "a.b."},
};

TEST(PresentName, TableOfNames) {
    for (const auto& c : NameCases) EXPECT_EQ(PresentName(c.Bytes), c.Text) << c.Label;
}

const EscapeCase StringCases[] = {
    {"empty", "", ""},
    {"printable ASCII and the space", "v=spf1 -all", "v=spf1 -all"},
    {"quote and backslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
    {"syntax that quotes make plain", ";()@$", ";()@$"},
    {"control bytes and NUL", std::string("\t\r\n\0", 4), "\\009\\013\\010\\000"},
    {"bytes of 0x7F and above", "\x7f\x80\xc3\xa9", "\\127\\128\\195\\169"},
    {"digits after an escape stay apart", "\x01" "23", "\\00123"},
};

TEST(EscapeCharacterString, TableOfStrings) {
    for (const auto& c : StringCases) {
        EXPECT_EQ(EscapeCharacterString(c.Bytes), c.Text) << c.Label;
        EXPECT_EQ(QuoteCharacterString(c.Bytes), std::string("\"") + c.Text + "\"") << c.Label;
    }
}

const EscapeCase WindowCases[] = {
    {"plain name", "www.quenvar.test", "www.quenvar.test"},
    {"a line break cannot start a line", "evil\nTARecord: forged", "evil\\010TARecord: forged"},
    {"carriage return, tab and NUL", std::string("a\r\t\0b", 5), "a\\013\\009\\000b"},
    {"space and zone-file syntax kept", "a b;\"c\\", "a b;\"c\\"},
    {"bytes of 0x7F and above", "\x7f\xe9", "\\127\\233"},
};

TEST(EscapeForWindow, TableOfTexts) {
    for (const auto& c : WindowCases) EXPECT_EQ(EscapeForWindow(c.Bytes), c.Text) << c.Label;
}

}  // namespace
}  // namespace quenvar
