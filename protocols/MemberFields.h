#pragma once
// The specified record classes keep their fields in members of their own.
// These helpers fill the members from the decoder's values and describe them
// as fields, both by the type's layout, so that a class names its members
// once (its Members()) and the layout says the rest.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "FieldDecoder.h"
#include "RecordFields.h"

namespace quenvar {

// "192.168.0.1" from (up to) four bytes, without leading zeros, into text.
void AssignDottedQuad(std::string& text, std::span<const std::uint8_t> bytes);

// ":2001:0DB8:..." from sixteen bytes, every group four upper-case digits,
// into text; empty for fewer bytes.
void AssignFullIPv6Text(std::string& text, std::span<const std::uint8_t> bytes);

// A member that holds a name or strings lends its buffers to the value that
// the decoder reads them into, and takes them back when it is stored or
// reset: a record used again reads its names into the memory it has from the
// last reply, without a new string for each.
inline void LendBuffer(std::string& member, TFieldKind kind, TFieldValue& value) {
    if (IsNameKind(kind)) value.Name.swap(member);
}
inline void LendBuffer(std::vector<std::string>& member, TFieldKind, TFieldValue& value) {
    value.Strings.swap(member);
}
inline void LendBuffer(std::uint16_t&, TFieldKind, TFieldValue&) {}
inline void LendBuffer(std::uint32_t&, TFieldKind, TFieldValue&) {}
inline void LendBuffer(TBytes&, TFieldKind, TFieldValue&) {}

// One member from the value the decoder read for it (its buffer taken back);
// data are the record's data bytes, where the value's bytes lie.
void StoreField(std::string& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(std::uint16_t& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(std::uint32_t& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(TBytes& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data);
void StoreField(std::vector<std::string>& member, TFieldKind kind, TFieldValue& value,
                std::span<const std::uint8_t> data);

// A member as a record of no data holds it, empty or 0, its buffer taken back.
inline void ResetMember(std::string& member, TFieldKind kind, TFieldValue& value) {
    if (IsNameKind(kind)) member.swap(value.Name);
    member.clear();
}
inline void ResetMember(std::uint16_t& member, TFieldKind, TFieldValue&) { member = 0; }
inline void ResetMember(std::uint32_t& member, TFieldKind, TFieldValue&) { member = 0; }
inline void ResetMember(TBytes& member, TFieldKind, TFieldValue&) { member.clear(); }
inline void ResetMember(std::vector<std::string>& member, TFieldKind, TFieldValue& value) {
    member.swap(value.Strings);
    member.clear();
}

// One member as a field. The specified classes hold their address at the
// start of the data: an address member that is set shows those bytes.
TRecordField DescribeField(const TFieldSpec& spec, const std::string& member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, std::uint16_t member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, std::uint32_t member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, const TBytes& member, const TBytes& data);
TRecordField DescribeField(const TFieldSpec& spec, const std::vector<std::string>& member, const TBytes& data);

// Decodes the data at position (ending at end) by layout into members, one
// member per field. The fields read before a failure are stored, and the one
// that failed with what it held then (the strings read before one that runs
// past the end; nothing for the other kinds). Every other member is reset, so
// that a record used again holds nothing of its earlier data.
template <typename... Members>
TDecodeOutcome DecodeInto(std::tuple<Members&...> members, std::span<const TFieldSpec> layout, const TBytes& reply,
                          std::int32_t position, std::int64_t end) {
    if (layout.size() != sizeof...(Members)) return {};
    std::array<TFieldValue, sizeof...(Members)> values;
    return [&]<std::size_t... Field>(std::index_sequence<Field...>) {
        (LendBuffer(std::get<Field>(members), layout[Field].Kind, values[Field]), ...);
        const TDecodeOutcome outcome = DecodeFields(reply, position, end, layout.first(sizeof...(Members)), values);
        const std::span<const std::uint8_t> data = std::span<const std::uint8_t>(reply).subspan(
            std::min(static_cast<std::size_t>(std::max(position, 0)), reply.size()));
        const std::size_t stored = outcome.Failure ? outcome.Read + 1 : outcome.Read;
        ((Field < stored ? StoreField(std::get<Field>(members), layout[Field].Kind, values[Field], data)
                         : ResetMember(std::get<Field>(members), layout[Field].Kind, values[Field])),
         ...);
        return outcome;
    }(std::index_sequence_for<Members...>{});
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
