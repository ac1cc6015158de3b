// ReadCharacterString: a length byte of 0 to 255 and that many bytes, cut at
// the end of the reply.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::HexRun;

// The 255 byte values 00 to FE, to show that every byte is copied unchanged.
std::string EveryByteHex() {
    TBytes bytes;
    // Stopping at FE makes the run exactly 255 bytes long, the largest count that the length byte
    // FF can announce.
    for (int b = 0; b < 255; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
    return ToHex(bytes);
}

// The same 255 bytes as the text expected back. std::string keeps its own length, so the 00 at the
// front does not end it and the comparison covers every byte behind it.
std::string EveryByteText() {
    std::string text;
    for (int b = 0; b < 255; ++b) text += static_cast<char>(b);
    return text;
}

TEST(ReadCharacterString, ReadsTheLengthAndThatManyBytes) {
    struct Case {
        const char* name;
        std::string reply;
        std::int32_t start;
        std::string expected;
        std::int32_t end;
    };
    // The end is the start plus one plus the announced length, even when fewer bytes are left: 0A
    // with three bytes behind it gives "abc" but moves the position to 11 in a reply of 4 bytes. A
    // start at or past the end reads nothing and leaves the position alone.
    const Case cases[] = {
        {"length 0", "00 41", 0, "", 1},
        {"length 0 as the last byte", "41 00", 1, "", 2},
        {"length 5", "05 68656C6C6F", 0, "hello", 6},
        {"length 5, more bytes behind", "05 68656C6C6F 03 616263", 0, "hello", 6},
        {"at a position inside the reply", "05 68656C6C6F 03 616263", 6, "abc", 10},
        {"length 63", "3F" + HexRun(63), 0, std::string(63, 'a'), 64},
        {"length 64", "40" + HexRun(64), 0, std::string(64, 'a'), 65},
        {"length 192", "C0" + HexRun(192), 0, std::string(192, 'a'), 193},
        {"length 255, every byte value", "FF" + EveryByteHex(), 0, EveryByteText(), 256},
        {"cut at the end: 10 with 3 left", "0A 616263", 0, "abc", 11},
        {"cut at the end: 200 with 1 left", "C8 61", 0, "a", 201},
        {"position at the end", "05 6162", 3, "", 3},
        {"position past the end", "05 6162", 9, "", 9},
    };
    for (const auto& c : cases) {
        std::int32_t position = c.start;
        EXPECT_EQ(TQueryResult::ReadCharacterString(FromHex(c.reply), position), c.expected) << c.name;
        EXPECT_EQ(position, c.end) << c.name;
    }
}

// A last byte of 0 is an empty string, but these lengths announce bytes of which not one is there,
// and that throws instead of being cut. A single byte behind the length is enough for a cut
// string, as C8 61 shows above.
TEST(ReadCharacterString, LengthByteAsTheLastByteIsOutOfBounds) {
    for (const char* reply : {"41 42 03", "41 42 01", "41 42 40", "41 42 FF"}) {
        std::int32_t position = 2;
        EXPECT_THAT([&] { TQueryResult::ReadCharacterString(FromHex(reply), position); },
                    ThrowsMessage<EIdException>(StrEq("Index out of bounds.")))
            << reply;
    }
}

}  // namespace
}  // namespace quenvar
