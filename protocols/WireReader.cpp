#include "WireReader.h"

#include <algorithm>

#include "ByteOrder.h"
#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "IdGlobalProtocols.h"

namespace quenvar {

void TWireReader::RaisePastEnd() { throw EIdQuenvarError(ResolverErrorText(2, 3)); }

std::uint8_t TWireReader::Byte(std::int64_t position) const {
    Require(position, 1);
    return message_[static_cast<std::size_t>(position)];
}

std::uint16_t TWireReader::Word(std::int64_t position) const {
    Require(position, 2);
    const auto at = static_cast<std::size_t>(position);
    return static_cast<std::uint16_t>(message_[at] << 8 | message_[at + 1]);
}

std::uint32_t TWireReader::DWord(std::int64_t position) const {
    Require(position, 4);
    const auto at = static_cast<std::size_t>(position);
    return NetworkToHost(BytesToInt32(message_[at], message_[at + 1], message_[at + 2], message_[at + 3]));
}

TBytes TWireReader::Bytes(std::int64_t position, std::int64_t count) const {
    const std::int64_t from = std::clamp<std::int64_t>(position, 0, Size());
    const std::int64_t to = std::clamp<std::int64_t>(position + std::max<std::int64_t>(count, 0), from, Size());
    return TBytes(message_.begin() + from, message_.begin() + to);
}

std::string TWireReader::Text(std::int64_t position, std::int64_t count) const {
    TBytes bytes = Bytes(position, count);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace quenvar
