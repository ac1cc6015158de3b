#pragma once
// The one place that indexes a received message: every read is checked against
// the message's end, and a fixed-width field that would run past it raises
// EIdQuenvarError "Invalid Packet Size 3".

#include <cstdint>
#include <string>

#include "Bytes.h"

namespace quenvar {

class TWireReader {
public:
    explicit TWireReader(const TBytes& message) : message_(message) {}

    std::int64_t Size() const { return static_cast<std::int64_t>(message_.size()); }

    // Whether count bytes from position all lie within the message.
    bool Has(std::int64_t position, std::int64_t count) const {
        return position >= 0 && count >= 0 && position + count <= Size();
    }

    std::uint8_t Byte(std::int64_t position) const;
    std::uint16_t Word(std::int64_t position) const;    // big-endian
    std::uint32_t DWord(std::int64_t position) const;   // big-endian

    // Up to count bytes from position, cut at the end of the message (maybe none).
    TBytes Bytes(std::int64_t position, std::int64_t count) const;
    std::string Text(std::int64_t position, std::int64_t count) const;

    // Raises the failure for a field that runs past the end.
    [[noreturn]] static void RaisePastEnd();

private:
    void Require(std::int64_t position, std::int64_t count) const {
        if (!Has(position, count)) RaisePastEnd();
    }
    const TBytes& message_;
};

}  // namespace quenvar
