// Where THttp2FrameSplitter finds the ends of HTTP/2 frames (RFC 9113, 4.1)
// in a server's bytes, whatever pieces they come in: the frames that the
// HTTP/2 session counts as carrying something or nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Http2Frames.h"

namespace quenvar::crypto {
namespace {

using ::testing::ElementsAreArray;

struct SplitCase {
    const char* Label;
    const char* Hex;          // the server's bytes
    std::size_t Piece;        // the size of the pieces they come in
    std::vector<std::string> Ended;  // each frame that ended: "type flags stream length", in hex and decimal
};

const SplitCase SplitCases[] = {
    {"SETTINGS and its acknowledgement in one piece", "000000 04 00 00000000  000000 04 01 00000000", 64,
     {"4 0 0 0", "4 1 0 0"}},
    {"a WINDOW_UPDATE byte by byte", "000004 08 00 00000000 00000001", 1, {"8 0 0 4"}},
    {"DATA cut inside its header and inside its payload", "000006 00 01 00000001 AABBCCDDEEFF  000000 06 00 00000000",
     5, {"0 1 1 6", "6 0 0 0"}},
    {"the stream's reserved bit left out", "000005 02 00 80000003 0000000010", 100, {"2 0 3 5"}},
    {"a frame longer than its pieces, of an unknown type", "000010 FA 00 00000000 00112233445566778899AABBCCDDEEFF",
     3, {"250 0 0 16"}},
    {"a header not yet whole ends nothing", "000004 00 00 0000", 2, {}},
    {"a payload not yet whole ends nothing", "000004 00 00 00000001 AABB", 64, {}},
};

TEST(Http2FrameSplitter, FindsEveryFrameEndWhateverThePieces) {
    for (const auto& c : SplitCases) {
        const TBytes bytes = FromHex(c.Hex);
        THttp2FrameSplitter splitter;
        std::vector<std::string> ended;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t piece = std::min(c.Piece, bytes.size() - at);
            const std::size_t taken = splitter.Take(bytes.data() + at, piece);
            ASSERT_GE(taken, 1u) << c.Label;
            ASSERT_LE(taken, piece) << c.Label;
            at += taken;
            if (!splitter.FrameEnded()) continue;
            const THttp2FrameHeader& h = splitter.Header();
            ended.push_back(std::to_string(h.Type) + " " + std::to_string(h.Flags) + " " + std::to_string(h.StreamId) +
                            " " + std::to_string(h.Length));
        }
        EXPECT_THAT(ended, ElementsAreArray(c.Ended)) << c.Label;
    }
}

}  // namespace
}  // namespace quenvar::crypto
