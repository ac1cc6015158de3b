// Domain names and character-strings on the wire.

#include <algorithm>
#include <string>

#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::uint8_t PointerMark = 0xC0;

[[noreturn]] void RaiseNameOutsideReply(int line) {
    throw EAssertionFailed(ResolverErrorText(2, 2) + " (Names.cpp, line " + std::to_string(line) + ")");
}

}  // namespace

std::string TQueryResult::ReadDomainName(const TBytes& reply, std::int32_t& position) {
    const TWireReader wire(reply);
    std::string name;
    std::int64_t at = position;
    std::int64_t resumeAt = -1;            // just behind the first pointer, once one was followed
    std::int64_t lowestTarget = wire.Size();  // each pointer must point before the last one's target
    for (;;) {
        if (at < 0 || at >= wire.Size()) RaiseNameOutsideReply(__LINE__);
        const std::uint8_t length = wire.Byte(at);
        if (length >= PointerMark) {
            if (!wire.Has(at, 2)) TWireReader::RaisePastEnd();
            const std::int64_t target = (length & 0x3F) << 8 | wire.Byte(at + 1);
            if (target >= wire.Size()) RaiseNameOutsideReply(__LINE__);
            // Targets that only ever move backwards cannot form a loop.
            if (target >= std::min(lowestTarget, at)) TWireReader::RaisePastEnd();
            if (resumeAt < 0) resumeAt = at + 2;
            lowestTarget = target;
            at = target;
            continue;
        }
        if (length > 0 && !wire.Has(at + 1, length)) TWireReader::RaisePastEnd();
        name += wire.Text(at + 1, length);
        name += '.';
        if (length > 0) at += length + 1;
        if (at >= wire.Size() || wire.Byte(at) == 0) break;
    }
    name.pop_back();
    position = static_cast<std::int32_t>(resumeAt >= 0 ? resumeAt : at + 1);
    return name;
}

std::string TQueryResult::ReadCharacterString(const TBytes& reply, std::int32_t& position) {
    const TWireReader wire(reply);
    if (position < 0 || position >= wire.Size()) return {};
    const std::uint8_t length = wire.Byte(position);
    ++position;
    if (length == 0) return {};
    if (position >= wire.Size()) throw EIdException("Index out of bounds.");
    std::string text = wire.Text(position, length);
    position += length;
    return text;
}

TBytes EncodeDomainName(const std::string& name) {
    TBytes encoded;
    std::string rest = name;
    while (!rest.empty()) {
        const auto dot = rest.find('.');
        const std::string label = rest.substr(0, dot);
        rest.erase(0, dot == std::string::npos ? rest.size() : dot + 1);
        encoded.push_back(static_cast<std::uint8_t>(label.size() & 0xFF));
        encoded.insert(encoded.end(), label.begin(), label.end());
    }
    return encoded;
}

}  // namespace quenvar
