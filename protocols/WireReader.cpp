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
    name.clear();
    // Its labels must end in a zero byte before the limit, without a pointer.
    for (std::int64_t at = position_;;) {
        if (at >= limit_) TWireReader::RaisePastEnd(wire_faults::NamePastData);
        const std::uint8_t length = wire_.Byte(at);
        if (length >= 0xC0) TWireReader::RaisePastEnd(wire_faults::PointerInPlainName);
        if (at + 1 + length > limit_) TWireReader::RaisePastEnd(wire_faults::LabelPastData);
        if (length == 0) break;
        at += 1 + length;
    }
    ReadName(name);
}

void TWireCursor::ReadCharacterString(std::string& text) {
    const std::uint8_t length = Byte();
    const std::int64_t start = position_;
    Take(length);
    text.clear();
    wire_.AppendText(text, start, length);
}

}  // namespace quenvar
