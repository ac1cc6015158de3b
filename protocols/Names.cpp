// Domain names and character-strings on the wire.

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

// The resolver's text for a name read outside the reply has always named the
// line of this file that found it; callers may match the text whole, so the
// lines stay as they were.
constexpr int NamePastReplyLine = 150;
constexpr int PointerPastReplyLine = 156;

[[noreturn]] void RaiseNameOutsideReply(int line, const char* fault) {
    throw EIdNameOutsideReply(ResolverErrorText(2, 2) + " (Names.cpp, line " + std::to_string(line) + ")", fault);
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

    // The root behind the labels, as a dot of its own.
    void AppendRootDot() {
        if (overflow_.empty() && used_ < sizeof buffer_) {
            buffer_[used_++] = '.';
            return;
        }
        if (overflow_.empty()) overflow_.assign(buffer_, used_);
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
    TNameWalk walk(reply, position, limit, TNameWalk::TEnd::ZeroOrMessage);
    TNameText name;
    TWireLabel label;
    while (walk.Next(label)) name.AppendLabel(label.Bytes, label.Length, walk.Readable(label));
    if (walk.EndedInPointerToRoot()) name.AppendRootDot();
    position = static_cast<std::int32_t>(walk.ResumeAt());
    name.TakeInto(result);
}

// The faults of the walk of names (WireReader.h).

void TNameWalk::RaiseOutside() const {
    if (end_ < size_ || pointersRefused_) TWireReader::RaisePastEnd(wire_faults::NamePastData);
    RaiseNameOutsideReply(NamePastReplyLine, wire_faults::NamePastReply);
}

void TNameWalk::RaiseLabelPastEnd() const {
    TWireReader::RaisePastEnd(end_ < size_ || pointersRefused_ ? wire_faults::LabelPastData
                                                              : wire_faults::LabelPastReply);
}

void TNameWalk::RaiseLabelType(std::uint8_t lengthByte) {
    throw EIdMalformedWire(ResolverErrorText(2, 3), LabelTypeFault(lengthByte));
}

void TNameWalk::RaiseTooLong() { TWireReader::RaisePastEnd(wire_faults::NameTooLong); }

void TNameWalk::RaiseRefusedPointer() { TWireReader::RaisePastEnd(wire_faults::PointerInPlainName); }

void TNameWalk::RaisePointerCut() { TWireReader::RaisePastEnd(wire_faults::PointerCut); }

void TNameWalk::RaisePointerPastMessage() {
    RaiseNameOutsideReply(PointerPastReplyLine, wire_faults::PointerPastReply);
}

void TNameWalk::RaiseBadPointer(std::int64_t at, std::int64_t target) {
    throw EIdMalformedWire(ResolverErrorText(2, 3), PointerFault(at, target));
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
