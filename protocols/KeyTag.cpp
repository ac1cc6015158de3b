#include "KeyTag.h"

#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::uint8_t RsaMd5 = 1;
constexpr std::int64_t AlgorithmAt = 3;

}  // namespace

std::uint16_t KeyTag(std::span<const std::uint8_t> data) {
    const TWireReader wire(data);
    if (wire.Has(AlgorithmAt, 1) && wire.Byte(AlgorithmAt) == RsaMd5) {
        // The data end with the key's modulus; the tag is the middle two of its
        // last three bytes (appendix B.1).
        return wire.Size() >= 7 ? wire.Word(wire.Size() - 3) : 0;
    }
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < data.size(); ++at) sum += (at & 1) == 0 ? std::uint32_t{data[at]} << 8 : data[at];
    sum += sum >> 16 & 0xFFFF;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

}  // namespace quenvar
