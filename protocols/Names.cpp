// Domain names and character-strings on the wire.

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "IdQuenvar.h"
#include "WireFault.h"
#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::uint8_t PointerMark = 0xC0;
// Length bytes above 63 and below the pointer mark are the extended (01) and
// reserved (10) label types (RFC 1035, 4.1.4; RFC 6891, 5): no label length,
// and no name that this reader can follow.
constexpr std::uint8_t MaxLabelLength = 63;
constexpr std::int64_t MaxNameLength = 255;

[[noreturn]] void RaiseNameOutsideReply(int line, const char* fault) {
    throw EIdNameOutsideReply(ResolverErrorText(2, 2) + " (Names.cpp, line " + std::to_string(line) + ")", fault);
}

// The faults whose texts are made from the bytes, out of the reading's way:
// every label of every name passes the checks that lead here.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseBadPointer(std::int64_t at, std::int64_t target) {
    throw EIdMalformedWire(ResolverErrorText(2, 3), PointerFault(at, target));
}

[[noreturn, gnu::cold, gnu::noinline]] void RaiseLabelType(std::uint8_t lengthByte) {
    throw EIdMalformedWire(ResolverErrorText(2, 3), LabelTypeFault(lengthByte));
}

// Whether a label holds a byte that the dotted text must escape: a dot,
// which would read as the end of the label, or the backslash that escapes it.
bool NeedsEscapes(const std::uint8_t* label, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (label[i] == '.' || label[i] == '\\') return true;
    return false;
}

#if defined(__SSE2__)
// The same for the first length (up to 16) of sixteen bytes loaded at once.
bool NeedsEscapes(__m128i bytes, std::size_t length) {
    const __m128i found =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    return (static_cast<unsigned>(_mm_movemask_epi8(found)) & ((1u << length) - 1)) != 0;
}
#endif

// The dotted text of a name as its labels are read: on the stack while it is
// short (nearly every name is), so that the result is allocated once. A "."
// or "\" inside a label is written "\." or "\\" (RFC 1035, 5.1), so that the
// text keeps the labels apart; every other byte is copied as it is.
class TNameText {
public:
    // readable: how many bytes of the message lie from label on.
    void AppendLabel(const std::uint8_t* label, std::size_t length, std::size_t readable) {
#if defined(__SSE2__)
        // Every label of every name passes here, and nearly all are short and
        // need no escapes: a label of up to 16 bytes, where the message holds
        // 16 from it on, is loaded once, tested, and stored as it is. The
        // bytes stored past the label are written over by what follows.
        if (length <= 16 && readable >= 16 && overflow_.empty() && used_ + 16 <= sizeof buffer_) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(label));
            if (!NeedsEscapes(bytes, length)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer_ + used_), bytes);
                used_ += length;
                buffer_[used_++] = '.';
                return;
            }
        }
#else
        (void)readable;
#endif
        if (NeedsEscapes(label, length)) return AppendEscapedLabel(label, length);
        if (overflow_.empty() && used_ + length + 1 <= sizeof buffer_) {
            std::memcpy(buffer_ + used_, label, length);
            used_ += length;
            buffer_[used_++] = '.';
            return;
        }
        if (overflow_.empty()) overflow_.assign(buffer_, used_);
        overflow_.append(reinterpret_cast<const char*>(label), length);
        overflow_ += '.';
    }

    // The text without the last label's dot: "ab.cde.fg"; the root gives "".
    void TakeInto(std::string& out) {
        if (!overflow_.empty()) {
            overflow_.pop_back();
            out = std::move(overflow_);
            return;
        }
        // Cleared and appended to: the same as assign, in fewer steps.
        out.clear();
        out.append(buffer_, used_ > 0 ? used_ - 1 : 0);
    }

private:
    // Rare: such a label may double in length, so it goes to the string.
    void AppendEscapedLabel(const std::uint8_t* label, std::size_t length) {
        if (overflow_.empty()) overflow_.assign(buffer_, used_);
        for (std::size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(label[i]);
            if (c == '.' || c == '\\') overflow_ += '\\';
            overflow_ += c;
        }
        overflow_ += '.';
    }

    char buffer_[256];
    std::size_t used_ = 0;
    std::string overflow_;
};

}  // namespace

std::string TQueryResult::ReadDomainName(const TBytes& reply, std::int32_t& position) {
    return ReadDomainName(reply, position, static_cast<std::int64_t>(reply.size()));
}

std::string TQueryResult::ReadDomainName(const TBytes& reply, std::int32_t& position, std::int64_t limit) {
    std::string name;
    ReadDomainName(reply, position, limit, name);
    return name;
}

void TQueryResult::ReadDomainName(const TBytes& reply, std::int32_t& position, std::int64_t limit,
                                  std::string& result) {
    const std::int64_t size = static_cast<std::int64_t>(reply.size());
    const std::uint8_t* bytes = reply.data();
    TNameText name;
    std::int64_t at = position;
    // The bytes read at the name's own place must lie before the limit (a
    // record's end); behind a pointer, anywhere in the reply.
    std::int64_t end = std::min(limit, size);
    std::int64_t resumeAt = -1;        // just behind the first pointer, once one was followed
    std::int64_t lowestTarget = size;  // each pointer must point before the last one's target
    std::int64_t wireLength = 1;       // the name's length as a wire name: labels, length bytes, the end
    for (;;) {
        if (at < 0 || at >= end) {
            if (end < size) TWireReader::RaisePastEnd(wire_faults::NamePastData);
            RaiseNameOutsideReply(__LINE__, wire_faults::NamePastReply);
        }
        const std::uint8_t length = bytes[at];
        if (length >= PointerMark) {
            if (at + 2 > end) TWireReader::RaisePastEnd(wire_faults::PointerCut);
            const std::int64_t target = (length & 0x3F) << 8 | bytes[at + 1];
            if (target >= size) RaiseNameOutsideReply(__LINE__, wire_faults::PointerPastReply);
            // Targets that only ever move backwards cannot form a loop.
            if (target >= std::min(lowestTarget, at)) RaiseBadPointer(at, target);
            if (resumeAt < 0) resumeAt = at + 2;
            lowestTarget = target;
            at = target;
            end = size;
            continue;
        }
        if (length > MaxLabelLength) RaiseLabelType(length);
        if (at + 1 + length > end)
            TWireReader::RaisePastEnd(end < size ? wire_faults::LabelPastData : wire_faults::LabelPastReply);
        // No name is longer than 255 bytes (RFC 1035, 3.1). A longer one is no
        // name, and many records pointing at one would cost time and memory
        // out of all proportion to the reply's size.
        wireLength += length + 1;
        if (wireLength > MaxNameLength) TWireReader::RaisePastEnd(wire_faults::NameTooLong);
        name.AppendLabel(bytes + at + 1, length, static_cast<std::size_t>(size - (at + 1)));
        // A zero length here (the root, or a pointer to it) ends the name.
        if (length == 0) break;
        at += length + 1;
        if (at >= end) {
            // A name may end with the reply itself, but not with a record's data.
            if (end < size) TWireReader::RaisePastEnd(wire_faults::NamePastData);
            break;
        }
        if (bytes[at] == 0) break;
    }
    position = static_cast<std::int32_t>(resumeAt >= 0 ? resumeAt : at + 1);
    name.TakeInto(result);
}

std::string TQueryResult::ReadCharacterString(const TBytes& reply, std::int32_t& position) {
    const TWireReader wire(reply);
    if (position < 0 || position >= wire.Size()) return {};
    const std::uint8_t length = wire.Byte(position);
    ++position;
    if (length == 0) return {};
    if (position >= wire.Size()) throw EIdMalformedReply("Index out of bounds.");
    std::string text;
    wire.AppendText(text, position, length);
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
