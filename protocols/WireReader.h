#pragma once
// The one place that indexes a received message: every read is checked against
// the message's end (or a record's end), and a fixed-width field that would run
// past it raises EIdMalformedReply "Invalid Packet Size 3", with what was
// wrong beside it (WireFault.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Bytes.h"

namespace quenvar {

class TWireReader {
public:
    explicit TWireReader(const TBytes& message) : message_(message), whole_(&message) {}
    // Bytes that are no whole message, such as one decoded field of a
    // record's data: everything but names can be read from them.
    explicit TWireReader(std::span<const std::uint8_t> bytes) : message_(bytes) {}

    std::int64_t Size() const { return static_cast<std::int64_t>(message_.size()); }
    // The whole message, which names need for their compression pointers;
    // raises for a reader over bytes that are none.
    const TBytes& Message() const {
        if (whole_ == nullptr) RaisePastEnd("a name in bytes that are no whole message");
        return *whole_;
    }

    // Whether count bytes from position all lie within the message.
    bool Has(std::int64_t position, std::int64_t count) const {
        return position >= 0 && count >= 0 && position + count <= Size();
    }

    std::uint8_t Byte(std::int64_t position) const {
        Require(position, 1);
        return message_[static_cast<std::size_t>(position)];
    }

    // Big-endian 16- and 32-bit fields.
    std::uint16_t Word(std::int64_t position) const {
        Require(position, 2);
        const std::uint8_t* at = message_.data() + position;
        return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
    }

    std::uint32_t DWord(std::int64_t position) const {
        Require(position, 4);
        const std::uint8_t* at = message_.data() + position;
        return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
    }

    // Up to count bytes from position, cut at the end of the message (maybe
    // none), into out, whose buffer is used again when large enough.
    void AssignBytes(TBytes& out, std::int64_t position, std::int64_t count) const {
        const auto [from, to] = Clamp(position, count);
        out.assign(message_.begin() + from, message_.begin() + to);
    }

    // The same bytes as text, appended to out without an intermediate copy.
    void AppendText(std::string& out, std::int64_t position, std::int64_t count) const {
        const auto [from, to] = Clamp(position, count);
        out.append(reinterpret_cast<const char*>(message_.data()) + from, static_cast<std::size_t>(to - from));
    }

    // The count bytes at position, which must all lie within the message.
    std::span<const std::uint8_t> Bytes(std::int64_t position, std::int64_t count) const {
        Require(position, count);
        return message_.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
    }

    // Raises the failure for a field that runs past the end, or for any
    // bytes that the message's rules do not allow: fault says which.
    [[noreturn]] static void RaisePastEnd(const char* fault);

private:
    void Require(std::int64_t position, std::int64_t count) const {
        if (!Has(position, count)) RaisePastEnd("a field runs past the end of the reply");
    }

    std::pair<std::int64_t, std::int64_t> Clamp(std::int64_t position, std::int64_t count) const {
        const std::int64_t from = std::clamp<std::int64_t>(position, 0, Size());
        const std::int64_t to = std::clamp<std::int64_t>(position + std::max<std::int64_t>(count, 0), from, Size());
        return {from, to};
    }

    std::span<const std::uint8_t> message_;
    const TBytes* whole_ = nullptr;
};

// One label of a name, where the message holds its bytes.
struct TWireLabel {
    const std::uint8_t* Bytes = nullptr;
    std::size_t Length = 0;
};

// The one reading of a possibly compressed name's labels, and the rules every
// reader of names keeps through it: pointers are followed only backwards,
// each before the previous one's target, so that no loop can form; a length
// byte above 63 and below the pointer mark is an extended or reserved label
// type (RFC 1035, 4.1.4; RFC 6891, 5), no label this walk can read; no name is
// longer than 255 bytes (RFC 1035, 3.1), since many records pointing at a
// longer one would cost time and memory out of all proportion to the
// message's size. The bytes read at the name's own place must lie before the
// limit (a record's end); behind a pointer, anywhere in the message. A fault
// raises EIdMalformedWire, or EIdNameOutsideReply for a name read past the
// message or a pointer past it (WireFault.h).
class TNameWalk {
public:
    enum class TEnd {
        ZeroByte,        // the name must end in its zero byte
        ZeroOrMessage,   // the last label may also end with the message itself, not with a record's data
    };
    enum class TPointers { Followed, Refused };

    TNameWalk(const TBytes& message, std::int64_t at, std::int64_t limit, TEnd end = TEnd::ZeroByte,
              TPointers pointers = TPointers::Followed)
        : bytes_(message.data()),
          size_(static_cast<std::int64_t>(message.size())),
          at_(at),
          end_(std::min(limit, size_)),
          lowestTarget_(size_),
          mayEndWithMessage_(end == TEnd::ZeroOrMessage),
          pointersRefused_(pointers == TPointers::Refused) {}

    // The next label into label; false once the name has ended (its closing
    // zero byte is no label).
    bool Next(TWireLabel& label) {
        for (;;) {
            if (at_ < 0 || at_ >= end_) {
                // A name may end with the message itself, but not with a record's data.
                if (at_ >= 0 && wireLength_ > 1 && end_ == size_ && mayEndWithMessage_) return false;
                RaiseOutside();
            }
            const std::uint8_t length = bytes_[at_];
            // A zero length (the root, or a pointer to it) ends the name.
            if (length == 0) return false;
            if (length >= PointerMark) {
                FollowPointer();
                continue;
            }
            if (length > MaxLabelLength) RaiseLabelType(length);
            if (at_ + 1 + length > end_) RaiseLabelPastEnd();
            wireLength_ += length + 1;
            if (wireLength_ > MaxNameLength) RaiseTooLong();
            label.Bytes = bytes_ + at_ + 1;
            label.Length = length;
            at_ += length + 1;
            return true;
        }
    }

    // Where the bytes behind the name begin at its own place, once it has ended.
    std::int64_t ResumeAt() const { return resumeAt_ >= 0 ? resumeAt_ : at_ + 1; }

    // Whether the name, once it has ended, ended in a pointer straight to a
    // zero byte: after labels, the record reader writes that root as a dot of
    // its own ("ab." for "ab" and a pointer to the root).
    bool EndedInPointerToRoot() const { return resumeAt_ >= 0 && at_ == lowestTarget_; }

    // How many bytes of the message lie from label's first byte on.
    std::size_t Readable(const TWireLabel& label) const {
        return static_cast<std::size_t>(bytes_ + size_ - label.Bytes);
    }

private:
    static constexpr std::uint8_t PointerMark = 0xC0;
    static constexpr std::uint8_t MaxLabelLength = 63;
    static constexpr std::int64_t MaxNameLength = 255;  // on the wire, length bytes and closing zero included

    void FollowPointer() {
        if (pointersRefused_) RaiseRefusedPointer();
        if (at_ + 2 > end_) RaisePointerCut();
        const std::int64_t target = (bytes_[at_] & 0x3F) << 8 | bytes_[at_ + 1];
        if (target >= size_) RaisePointerPastMessage();
        // Targets that only ever move backwards cannot form a loop.
        if (target >= std::min(lowestTarget_, at_)) RaiseBadPointer(at_, target);
        if (resumeAt_ < 0) resumeAt_ = at_ + 2;
        lowestTarget_ = target;
        at_ = target;
        end_ = size_;
    }

    // The faults, out of the reading's way (WireReader.cpp).
    [[noreturn, gnu::cold, gnu::noinline]] void RaiseOutside() const;
    [[noreturn, gnu::cold, gnu::noinline]] void RaiseLabelPastEnd() const;
    [[noreturn, gnu::cold, gnu::noinline]] static void RaiseLabelType(std::uint8_t lengthByte);
    [[noreturn, gnu::cold, gnu::noinline]] static void RaiseTooLong();
    [[noreturn, gnu::cold, gnu::noinline]] static void RaiseRefusedPointer();
    [[noreturn, gnu::cold, gnu::noinline]] static void RaisePointerCut();
    [[noreturn, gnu::cold, gnu::noinline]] static void RaisePointerPastMessage();
    [[noreturn, gnu::cold, gnu::noinline]] static void RaiseBadPointer(std::int64_t at, std::int64_t target);

    const std::uint8_t* bytes_;
    std::int64_t size_;
    std::int64_t at_;
    std::int64_t end_;
    std::int64_t resumeAt_ = -1;  // just behind the first pointer, once one was followed
    std::int64_t lowestTarget_;   // each pointer must point before the last one's target
    std::int64_t wireLength_ = 1; // the name's length as a wire name: labels, length bytes, the end
    bool mayEndWithMessage_;
    bool pointersRefused_;
};

// A read position that moves forward through one record's data and may not
// pass the record's end (RDLENGTH, or the message's end when that comes
// first). Names may point back into the rest of the message, as compression
// allows; only their bytes at the position must lie before the limit.
class TWireCursor {
public:
    TWireCursor(const TBytes& message, std::int64_t position, std::int64_t limit)
        : wire_(message), position_(position), limit_(std::min<std::int64_t>(limit, wire_.Size())) {}
    // Over bytes that are no whole message (a decoded field), from the first to the last.
    explicit TWireCursor(std::span<const std::uint8_t> bytes)
        : wire_(bytes), position_(0), limit_(wire_.Size()) {}

    std::int64_t Position() const { return position_; }
    bool AtEnd() const { return position_ >= limit_; }
    // The bytes between the position and the limit.
    std::int64_t Remaining() const { return std::max<std::int64_t>(limit_ - position_, 0); }

    std::uint8_t Byte() {
        Take(1);
        return wire_.Byte(position_ - 1);
    }
    std::uint16_t Word() {
        Take(2);
        return wire_.Word(position_ - 2);
    }
    std::uint32_t DWord() {
        Take(4);
        return wire_.DWord(position_ - 4);
    }

    // Moves over the next count bytes, which must lie before the limit.
    void Skip(std::int64_t count) { Take(count); }

    // The next count bytes, which must lie before the limit.
    std::span<const std::uint8_t> Bytes(std::int64_t count) {
        Take(count);
        return wire_.Bytes(position_ - count, count);
    }

    // A possibly compressed domain name, dotted, without a trailing dot, into
    // name (whose buffer is used again); a name that fails leaves it empty.
    void ReadName(std::string& name);

    // The same for a name written out in full: a compression pointer in it raises.
    void ReadUncompressedName(std::string& name);

    // One length-prefixed character-string, into text (whose buffer is used
    // again); its bytes must lie before the limit.
    void ReadCharacterString(std::string& text);

private:
    void Take(std::int64_t count) {
        if (position_ < 0 || position_ + count > limit_) RaiseTakenPastLimit();
        position_ += count;
    }
    [[noreturn]] void RaiseTakenPastLimit() const;

    TWireReader wire_;
    std::int64_t position_;
    std::int64_t limit_;
};

}  // namespace quenvar
