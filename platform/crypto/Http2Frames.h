#pragma once
// Where the frames end in what a server sends on an HTTP/2 connection
// (RFC 9113, 4.1): every frame opens with nine bytes that give the length of
// its payload, so the bytes can be cut at each frame's end, in whatever
// pieces they arrive. Bytes in, frame ends out; no I/O, no HTTP/2 library.

#include <cstddef>
#include <cstdint>

namespace quenvar::crypto {

struct THttp2FrameHeader {
    std::uint32_t Length = 0;  // of the payload, 24 bits
    std::uint8_t Type = 0;
    std::uint8_t Flags = 0;
    std::uint32_t StreamId = 0;  // 31 bits, the reserved bit left out
};

class THttp2FrameSplitter {
public:
    static constexpr std::size_t HeaderSize = 9;

    // Takes the next bytes of the connection up to the end of the frame
    // under way, at most size of them: how many it took (1 at least when
    // size is not 0). FrameEnded then says whether they ended a frame.
    std::size_t Take(const std::uint8_t* bytes, std::size_t size);

    // Whether the bytes of the last Take ended a frame (Header's).
    bool FrameEnded() const { return ended_; }
    // The header of the frame under way, or of the one that just ended;
    // whole once its nine bytes are in.
    const THttp2FrameHeader& Header() const { return header_; }

private:
    std::uint8_t headerBytes_[HeaderSize] = {};
    std::size_t headerHeld_ = 0;      // of the frame under way
    std::uint32_t payloadLeft_ = 0;   // once its header is whole
    bool ended_ = false;
    THttp2FrameHeader header_;
};

}  // namespace quenvar::crypto
