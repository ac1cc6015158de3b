/*
 * Carries record fields between the reader's values and the typed members of a record class, in
 * both directions. When a record is decoded, the StoreField overload for the member's type takes
 * names, numbers and string lists from the value itself, and cuts addresses, other text and raw
 * bytes out of the record's data by the value's offset and length. When it is shown, the
 * DescribeField overload for the same type builds the field again, and a set address member brings
 * its raw bytes from the start of the data. The functions share no state but a constant table of
 * digits.
 */
#include "MemberFields.h"

#include <cstring>

#include "Bytes.h"
#include "WireReader.h"

namespace quenvar {

namespace {

using enum TFieldKind;

// The decimal digits of each byte value, without leading zeros: an address
// is written by copying four of these rather than dividing.
struct TDecimalByte {
    // Not null-terminated: only the first Length characters count, and the rest stay zero.
    char Digits[3];
    std::uint8_t Length;
};

constexpr std::array<TDecimalByte, 256> DecimalBytes = [] {
    std::array<TDecimalByte, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Length starts at zero and doubles as the write index. For 105 the steps write '1', then
        // 105 / 10 % 10 = '0', then '5', and leave Length at 3; for 7 only the last step runs.
        TDecimalByte& decimal = table[byte];
        if (byte >= 100) decimal.Digits[decimal.Length++] = static_cast<char>('0' + byte / 100);
        if (byte >= 10) decimal.Digits[decimal.Length++] = static_cast<char>('0' + byte / 10 % 10);
        decimal.Digits[decimal.Length++] = static_cast<char>('0' + byte % 10);
    }
    return table;
}();

std::span<const std::uint8_t> ValueBytes(const TFieldValue& value, std::span<const std::uint8_t> data) {
    return TWireReader(data).Bytes(value.Offset, value.Length);
}

// The address bytes at the start of the data, when the member holds one.
std::span<const std::uint8_t> AddressBytes(TFieldKind kind, const std::string& member, const TBytes& data) {
    const std::size_t size = kind == IPv4Address ? 4 : kind == IPv6Address ? 16 : 0;
    // An empty member was reset or never filled, so whatever bytes the data hold are not passed
    // off as its address.
    if (size == 0 || member.empty() || data.size() < size) return {};
    return std::span<const std::uint8_t>(data).first(size);
}

}  // namespace

void AssignDottedQuad(std::string& text, std::span<const std::uint8_t> bytes) {
    // Room for "255.255.255.255" and the last copy's two spare digits.
    char written[18];
    char* out = written;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        if (i > 0) *out++ = '.';
        const TDecimalByte& decimal = DecimalBytes[bytes[i]];
        // Copies three characters whatever the number's length; out then moves by Length alone, so
        // the next dot overwrites the spare ones.
        std::memcpy(out, decimal.Digits, sizeof decimal.Digits);
        out += decimal.Length;
    }
    // Cleared and appended to: the same as assign, in fewer steps.
    text.clear();
    text.append(written, static_cast<std::size_t>(out - written));
}

void AssignFullIPv6Text(std::string& text, std::span<const std::uint8_t> bytes) {
    constexpr THexCase Upper = THexCase::Upper;
    if (bytes.size() < 16) return text.clear();
    // The fill supplies every colon, as the loop writes only the four digits behind each. Group 1
    // starts at 1 * 5 + 1 = 6, which leaves the colon at 5 standing.
    text.assign(40, ':');
    for (int group = 0; group < 8; ++group) {
        char* out = text.data() + group * 5 + 1;
        const std::uint8_t high = bytes[2 * group];
        const std::uint8_t low = bytes[2 * group + 1];
        out[0] = HexDigit(high >> 4, Upper);
        out[1] = HexDigit(high, Upper);
        out[2] = HexDigit(low >> 4, Upper);
        out[3] = HexDigit(low, Upper);
    }
}

void StoreField(std::string& member, TFieldKind kind, TFieldValue& value, std::span<const std::uint8_t> data) {
    switch (kind) {
        case DomainName:
        case UncompressedName: member = std::move(value.Name); return;
        case IPv4Address: return AssignDottedQuad(member, ValueBytes(value, data));
        case IPv6Address: return AssignFullIPv6Text(member, ValueBytes(value, data));
        default: {
            // Other kinds are copied byte for byte, with no decoding or escaping, so the text may
            // hold zero bytes.
            const std::span<const std::uint8_t> bytes = ValueBytes(value, data);
            member.assign(bytes.begin(), bytes.end());
            return;
        }
    }
}

void StoreField(std::uint16_t& member, TFieldKind, TFieldValue& value, std::span<const std::uint8_t>) {
    member = static_cast<std::uint16_t>(value.Number);
}

void StoreField(std::uint32_t& member, TFieldKind, TFieldValue& value, std::span<const std::uint8_t>) {
    member = value.Number;
}

void StoreField(TBytes& member, TFieldKind, TFieldValue& value, std::span<const std::uint8_t> data) {
    const std::span<const std::uint8_t> bytes = ValueBytes(value, data);
    member.assign(bytes.begin(), bytes.end());
}

void StoreField(std::vector<std::string>& member, TFieldKind, TFieldValue& value, std::span<const std::uint8_t>) {
    // Undoes the swap made by LendBuffer. It must also run after a failed read, or the member
    // would lose its list along with the strings read so far.
    member.swap(value.Strings);
}

TRecordField DescribeField(const TFieldSpec& spec, const std::string& member, const TBytes& data) {
    return {.Name = spec.Name, .Kind = spec.Kind, .Text = member, .Bytes = AddressBytes(spec.Kind, member, data)};
}

TRecordField DescribeField(const TFieldSpec& spec, std::uint16_t member, const TBytes&) {
    return {.Name = spec.Name, .Kind = spec.Kind, .Number = member};
}

TRecordField DescribeField(const TFieldSpec& spec, std::uint32_t member, const TBytes&) {
    return {.Name = spec.Name, .Kind = spec.Kind, .Number = member};
}

TRecordField DescribeField(const TFieldSpec& spec, const TBytes& member, const TBytes&) {
    return {.Name = spec.Name, .Kind = spec.Kind, .Bytes = member};
}

TRecordField DescribeField(const TFieldSpec& spec, const std::vector<std::string>& member, const TBytes&) {
    // Texts points at the member itself, so the field must not be used once the record is gone.
    return {.Name = spec.Name, .Kind = spec.Kind, .Texts = &member};
}

}  // namespace quenvar
