// When colour and columns apply, and what they do to zone-file lines.

#include <gtest/gtest.h>

#include <sstream>

#include "Colour.h"

namespace quenvar::cli {
namespace {

// Colour and columns are decided apart: NO_COLOR and --color=never take away the colour but leave
// a terminal its columns, while --color=always turns both on even in a pipe with NO_COLOR set.
TEST(Colour, WhenColourAndColumnsApply) {
    const struct {
        const char* Label;
        TColourChoice Choice;
        // In order: standard output is a terminal, standard error is one, NO_COLOR is set. The
        // rows fill these by position, so reordering the fields would silently change their
        // meaning.
        TTerminal Terminal;
        bool Colour;
        bool Columns;
    } cases[] = {
        {"a terminal", TColourChoice::Auto, {true, true, false}, true, true},
        {"a pipe", TColourChoice::Auto, {false, true, false}, false, false},
        {"a terminal with NO_COLOR", TColourChoice::Auto, {true, true, true}, false, true},
        {"a terminal with --color=never", TColourChoice::Never, {true, true, false}, false, true},
        {"a pipe with --color=always (a pager)", TColourChoice::Always, {false, false, true}, true, true},
    };
    for (const auto& c : cases) {
        const TTerminalStyle style = OutputStyle(c.Choice, c.Terminal);
        EXPECT_EQ(style.Colour, c.Colour) << c.Label;
        EXPECT_EQ(style.Columns, c.Columns) << c.Label;
    }
    // Errors go by the second flag, not the first: with output piped they are still coloured, and
    // with standard error redirected they are not.
    EXPECT_TRUE(ErrorsInColour(TColourChoice::Auto, {false, true, false}));
    EXPECT_FALSE(ErrorsInColour(TColourChoice::Auto, {true, false, false}));
    EXPECT_FALSE(ErrorsInColour(TColourChoice::Auto, {true, true, true}));
}

TEST(Colour, RecordLinesInColumnsOnATerminalAndTabbedInAPipe) {
    const std::vector<TRecordFields> records = {
        {"example.test.", "300", "IN", "SOA", "ns1.example.test. hostmaster.example.test. 1 2 3 4 5"},
        {"www.example.test.", "3600", "IN", "AAAA", "2001:db8::1"},
        {"x.", "86400", "CH", "TXT", "\"two words\""},
    };
    // Widths come from the widest entry of the whole list: 17 for the owner, 5 for the TTL
    // (86400), which is aligned right, so 300 ends at column 23 in its row.
    EXPECT_EQ(StyledRecords(records, {false, true}, {}),
              (std::vector<std::string>{
                  "example.test.       300 IN SOA  ns1.example.test. hostmaster.example.test. 1 2 3 4 5",
                  "www.example.test.  3600 IN AAAA 2001:db8::1",
                  "x.                86400 CH TXT  \"two words\"",
              }));
    // Into a pipe: dig's tab stops, one record at a time, whatever the others.
    EXPECT_EQ(StyledRecords(records, {false, false}, {}),
              (std::vector<std::string>{
                  "example.test.\t\t300\tIN\tSOA\tns1.example.test. hostmaster.example.test. 1 2 3 4 5",
                  "www.example.test.\t3600\tIN\tAAAA\t2001:db8::1",
                  "x.\t\t\t86400\tCH\tTXT\t\"two words\"",
              }));
    // A lone record needs no padding, and only its type is painted: 36 is cyan, 0 resets.
    const std::vector<TRecordFields> a = {{"x.", "1", "IN", "A", "192.0.2.1"}};
    EXPECT_EQ(StyledRecords(a, {true, true}, {})[0], "x. 1 IN \x1b[36mA\x1b[0m 192.0.2.1");
    // Columns left out are left out of the padding too.
    const std::vector<TRecordFields> bare = {{"x.", std::nullopt, std::nullopt, "A", "192.0.2.1"},
                                             {"y.", std::nullopt, std::nullopt, "NS", "z."}};
    EXPECT_EQ(StyledRecords(bare, {false, true}, {.Ttl = false, .Class = false}),
              (std::vector<std::string>{"x. A  192.0.2.1", "y. NS z."}));
}

TEST(Colour, PaintedLinesKeepTheirBreaks) {
    // The order of declaration matters: err writes through painter, and painter into target, so
    // each must outlive the next.
    std::ostringstream target;
    TPaintedLines painter(target);
    std::ostream err(&painter);
    err << "first\nsecond\n";
    // Each line gets its own colour and reset, with the reset before the line break. Nothing is
    // flushed before this check.
    EXPECT_EQ(target.str(), "\x1b[31mfirst\x1b[0m\n\x1b[31msecond\x1b[0m\n");
}

}  // namespace
}  // namespace quenvar::cli
