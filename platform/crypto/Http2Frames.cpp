/*
 * Finds HTTP/2 frame ends by collecting the nine header bytes across calls, then counting the
 * payload down without storing it.
 */
#include "Http2Frames.h"

#include <algorithm>

namespace quenvar::crypto {

std::size_t THttp2FrameSplitter::Take(const std::uint8_t* bytes, std::size_t size) {
    ended_ = false;
    std::size_t taken = 0;
    if (headerHeld_ < HeaderSize) {
        const std::size_t part = std::min(size, HeaderSize - headerHeld_);
        std::copy_n(bytes, part, headerBytes_ + headerHeld_);
        headerHeld_ += part;
        taken = part;
        // Returning here keeps the zero payloadLeft_ of the previous frame from passing as an end.
        if (headerHeld_ < HeaderSize) return taken;
        const std::uint8_t* h = headerBytes_;
        header_.Length = static_cast<std::uint32_t>(h[0] << 16 | h[1] << 8 | h[2]);
        header_.Type = h[3];
        header_.Flags = h[4];
        header_.StreamId = static_cast<std::uint32_t>((h[5] & 0x7F) << 24 | h[6] << 16 | h[7] << 8 | h[8]);
        payloadLeft_ = header_.Length;
    }
    // With 20 bytes and Length 5, this takes 9 + 5 = 14; the other 6 wait for the next call.
    const std::size_t part = std::min<std::size_t>(size - taken, payloadLeft_);
    payloadLeft_ -= static_cast<std::uint32_t>(part);
    taken += part;
    if (payloadLeft_ == 0) {
        ended_ = true;
        headerHeld_ = 0;
    }
    return taken;
}

}  // namespace quenvar::crypto
