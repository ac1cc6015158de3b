#include "WireReader.h"

#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"

namespace quenvar {

void TWireReader::RaisePastEnd() { throw EIdMalformedReply(ResolverErrorText(2, 3)); }

std::string TWireCursor::Name() {
    std::int32_t at = static_cast<std::int32_t>(position_);
    std::string name = TQueryResult::ReadDomainName(wire_.Message(), at, limit_);
    position_ = at;
    return name;
}

std::string TWireCursor::CharacterString() {
    const std::uint8_t length = Byte();
    const std::int64_t start = position_;
    Take(length);
    return wire_.Text(start, length);
}

}  // namespace quenvar
