#include "WireReader.h"

#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "WireFault.h"

namespace quenvar {

void TWireReader::RaisePastEnd(const char* fault) { throw EIdMalformedWire(ResolverErrorText(2, 3), fault); }

void TWireCursor::RaiseTakenPastLimit() const {
    TWireReader::RaisePastEnd(position_ >= limit_ ? "the data end before it" : "it runs past the end of the data");
}

void TWireCursor::ReadName(std::string& name) {
    name.clear();
    std::int32_t at = static_cast<std::int32_t>(position_);
    TQueryResult::ReadDomainName(wire_.Message(), at, limit_, name);
    position_ = at;
}

void TWireCursor::ReadUncompressedName(std::string& name) {
    // Its labels must end in a zero byte before the limit, without a pointer;
    // the walk checks them all before the name is read as any other.
    TNameWalk walk(wire_.Message(), position_, limit_, TNameWalk::TEnd::ZeroByte, TNameWalk::TPointers::Refused);
    TWireLabel label;
    while (walk.Next(label)) {
    }
    ReadName(name);
}

void TWireCursor::ReadCharacterString(std::string& text) {
    const std::uint8_t length = Byte();
    const std::int64_t start = position_;
    // AppendText would cut silently at the message's end, so Take must raise first.
    Take(length);
    text.clear();
    wire_.AppendText(text, start, length);
}

}  // namespace quenvar
