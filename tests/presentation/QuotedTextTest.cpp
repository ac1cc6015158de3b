// A user's text inside a one-line message: escaped, quoted, and cut short.

#include <gtest/gtest.h>

#include <string>

#include "QuotedText.h"

namespace quenvar {
namespace {

// Checks how a text is escaped and shortened for a message, with quotes around it (QuotedText) and
// without (ShownText). At most 60 characters are shown, counted after escaping, and a cut text is
// followed by its full length in bytes.
struct QuoteCase {
    const char* Label;
    std::string Text;
    std::string Quoted;
};

// With 59 letters and a line break, the four characters of \010 would pass 60, so the escape is
// dropped whole. The NUL case passes its length, 6, because the string would otherwise end at the
// NUL.
const QuoteCase QuoteCases[] = {
    {"plain text", "host.lan", "'host.lan'"},
    {"empty", "", "''"},
    {"control bytes as \\DDD", std::string("a\nb\0c\x7f", 6), "'a\\010b\\000c\\127'"},
    {"bytes above ASCII, UTF-8 or not", "\xc3\xa9\xff", "'\\195\\169\\255'"},
    {"quote and backslash behind a backslash", "it's \\o/", "'it\\'s \\\\o/'"},
    {"space and double quote kept", "a \"b\"", "'a \"b\"'"},
    {"exactly as long as is shown", std::string(60, 'x'), "'" + std::string(60, 'x') + "'"},
    {"one byte more is cut", std::string(61, 'x'), "'" + std::string(60, 'x') + "'... (61 bytes)"},
    {"a 64,000-byte argument", std::string(64000, 'q'), "'" + std::string(60, 'q') + "'... (64000 bytes)"},
    {"an escape is never cut in half", std::string(59, 'x') + "\n", "'" + std::string(59, 'x') + "'... (60 bytes)"},
    {"long runs of control bytes", std::string(100, '\x01'), "'" + [] {
         // Fifteen escapes of four characters fill the 60 exactly.
         std::string shown;
         for (int i = 0; i < 15; ++i) shown += "\\001";
         return shown;
     }() + "'... (100 bytes)"},
};

TEST(QuotedText, TableOfTexts) {
    for (const auto& c : QuoteCases) EXPECT_EQ(QuotedText(c.Text), c.Quoted) << c.Label;
}

TEST(ShownText, SameEscapesAndCutWithoutQuotes) {
    EXPECT_EQ(ShownText("192.0.2.53"), "192.0.2.53");
    // An escape has three digits, so the last 1 is the text's own.
    EXPECT_EQ(ShownText("ns\n1"), "ns\\0101");
    EXPECT_EQ(ShownText(std::string(64000, 'q')), std::string(60, 'q') + "... (64000 bytes)");
}

}  // namespace
}  // namespace quenvar
