#pragma once
// The specified record classes keep their fields in members of their own.
// These helpers read the members by the field reader and describe them as
// fields, both by the type's layout, so that a class names its members once
// (its Members()) and the layout says the rest.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "FieldDecoder.h"
#include "FieldReader.h"
#include "RecordFields.h"

namespace quenvar {

// "192.168.0.1" from (up to) four bytes, without leading zeros, into text.
void AssignDottedQuad(std::string& text, std::span<const std::uint8_t> bytes);

// ":2001:0DB8:..." from sixteen bytes, every group four upper-case digits,
// into text; empty for fewer bytes.
void AssignFullIPv6Text(std::string& text, std::span<const std::uint8_t> bytes);

// A member that holds strings lends their list to the value that the reader
// fills, and takes it back when the value is stored: a record used again
// reads its strings into the list it has from the last reply.
inline void LendBuffer(std::vector<std::string>& member, TFieldValue& value) { value.Strings.swap(member); }
template <typename Member>
void LendBuffer(Member&, TFieldValue&) {}

// One member from the value the decoder read for it (and the buffer it lent
// taken back); data are the record's data bytes, where the value's bytes lie.
void StoreField(std::string& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(std::uint16_t& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(std::uint32_t& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(TBytes& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(std::vector<std::string>& member, TFieldKind kind, TFieldValue& value,
                std::span<const std::uint8_t> data);

// A member as a record of no data holds it: empty, or 0.
inline void ResetMember(std::string& member) { member.clear(); }
inline void ResetMember(std::uint16_t& member) { member = 0; }
inline void ResetMember(std::uint32_t& member) { member = 0; }
inline void ResetMember(TBytes& member) { member.clear(); }
inline void ResetMember(std::vector<std::string>& member) { member.clear(); }

// One member as a field. The specified classes hold their address at the
// start of the data: an address member that is set shows those bytes.
TRecordField DescribeField(const TFieldSpec& spec, const std::string& member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, std::uint16_t member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, std::uint32_t member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, const TBytes& member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, const std::vector<std::string>& member, const TBytes& data);

// Reads one field of kind Kind at the reader's cursor into member; data are
// the record's data bytes. A field that fails is stored with what it held
// then (the strings read before one that runs past the end; nothing for the
// other kinds), and the failure passed on.
template <TFieldKind Kind, typename Member>
void ReadMember(TFieldReader& reader, Member& member, std::span<const std::uint8_t> data) {
    // Names and numbers are read straight into the member.
    if constexpr (IsNameKind(Kind)) {
        reader.ReadName(Kind, member);
    } else if constexpr (field_reading::IsPlainNumberKind(Kind)) {
        ResetMember(member);
        member = static_cast<Member>(reader.ReadNumber(Kind));
    } else {
        TFieldValue value;
        LendBuffer(member, value);
        try {
            reader.Read(Kind, value, {});
        } catch (...) {
            StoreField(member, Kind, value, data);
            throw;
        }
        StoreField(member, Kind, value, data);
    }
}

// Decodes the data at position (ending at end) into members, one member per
// field of Layout, whose kinds are known when compiled: the reader shrinks
// to the reading of each. The fields read before a failure are stored, and
// the one that failed as ReadMember stores it; every member after it is
// reset, so that a record used again holds nothing of its earlier data.
template <const auto& Layout, typename... Members>
TDecodeOutcome DecodeInto(std::tuple<Members&...> members, const TBytes& reply, std::int32_t position,
                          std::int64_t end) {
    static_assert(std::size(Layout) == sizeof...(Members), "one member for each field of the layout");
    TDecodeOutcome outcome;
    TWireCursor cursor(reply, position, end);
    TFieldReader reader(reply, position, cursor);
    const std::span<const std::uint8_t> data = std::span<const std::uint8_t>(reply).subspan(
        std::min(static_cast<std::size_t>(std::max(position, 0)), reply.size()));
    [&]<std::size_t... Field>(std::index_sequence<Field...>) {
        try {
            ((ReadMember<Layout[Field].Kind>(reader, std::get<Field>(members), data), ++outcome.Read), ...);
        } catch (...) {
            outcome.Failure = std::current_exception();
        }
        ((Field > outcome.Read ? ResetMember(std::get<Field>(members)) : void()), ...);
    }(std::index_sequence_for<Members...>{});
    outcome.Whole = !outcome.Failure && cursor.Position() == end;
    return outcome;
}

// The members as the fields of layout; data are the record's data bytes.
template <typename... Members>
std::vector<TRecordField> DescribeMembers(std::tuple<const Members&...> members, std::span<const TFieldSpec> layout,
                                          const TBytes& data) {
    if (layout.size() != sizeof...(Members)) return {};
    return [&]<std::size_t... Field>(std::index_sequence<Field...>) {
        return std::vector<TRecordField>{DescribeField(layout[Field], std::get<Field>(members), data)...};
    }(std::index_sequence_for<Members...>{});
}

}  // namespace quenvar
