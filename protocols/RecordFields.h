#pragma once
// The fields of record data: the kinds that a type's data are made of, the
// list that describes one type's layout, and a decoded field as the outputs
// see it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar {

// How one field lies on the wire and what it means. A type's data are a list
// of these, read in order; "to the end" kinds take the rest of the data.
enum class TFieldKind : std::uint8_t {
    DomainName,        // a name; compression pointers allowed
    UncompressedName,  // a name that must be written out (RRSIG, NSEC, SVCB, IPSECKEY)
    UInt8,
    UInt16,
    UInt32,
    Time,              // 32-bit seconds since 1970, written YYYYMMDDHHmmSS
    TypeCode,          // a 16-bit TYPE, written as its mnemonic
    IPv4Address,       // 4 bytes
    IPv6Address,       // 16 bytes
    CharacterString,   // a length byte and that many bytes
    CharacterStrings,  // character-strings to the end of the data
    Tag,               // a character-string of letters and digits, written bare (CAA)
    TextToEnd,         // the rest of the data as one string, written quoted (CAA value, URI target)
    HexToEnd,          // the rest of the data, one byte at least, written as hex
    Base64ToEnd,       // the rest of the data, written as base64 (nothing when empty)
    Salt,              // a length byte and that many bytes, written as hex, "-" when empty
    HashedName,        // a length byte and that many bytes, written as base32hex
    TypeBitMaps,       // the windowed bit maps of NSEC, NSEC3 and CSYNC: the types present
    ServiceBitMap,     // WKS: bit n of the rest of the data set means port n
    SvcParams,         // SVCB and HTTPS: key=value pairs to the end of the data
    EUI48,             // 6 bytes, written xx-xx-xx-xx-xx-xx
    EUI64,             // 8 bytes
    Locator64,         // NID, L64: 8 bytes, written as four groups of four hex digits, xxxx:xxxx:xxxx:xxxx
    AddressPrefixes,   // APL: address prefixes to the end of the data, written [!]1:192.0.2.0/24
    VersionZero,       // one byte that must be 0 (LOC's version); not written
    LocPrecision,      // LOC size and precisions: mantissa and power of ten of centimetres
    LocLatitude,       // LOC: thousandths of an arc second, 2^31 at the equator
    LocLongitude,      // LOC: the same, 2^31 at the prime meridian
    LocAltitude,       // LOC: centimetres above 100,000 m below the reference spheroid
    IpsecGateway,      // IPSECKEY: none, an IPv4 or IPv6 address or a name, as the field before says
    KeyTag,            // DNSKEY: computed over the whole data (RFC 4034, appendix B); takes no bytes
                       // (the decoder leaves it to Fields(), so that reading a reply does not pay for it)
};

// One field of a type's layout: its member name in every output, and its kind.
struct TFieldSpec {
    const char* Name;
    TFieldKind Kind;
};

constexpr bool IsNameKind(TFieldKind kind) {
    return kind == TFieldKind::DomainName || kind == TFieldKind::UncompressedName;
}

// Whether a field of this kind stands for no bytes of its own in the data's
// text: it is left out there and shown in JSON only.
constexpr bool IsDerivedKind(TFieldKind kind) { return kind == TFieldKind::KeyTag || kind == TFieldKind::VersionZero; }

// One field as the decoder read it, as records without a class of their own
// keep it.
struct TFieldValue {
    std::uint32_t Number = 0;           // as TRecordField::Number
    std::uint16_t Offset = 0;           // the field's bytes: where they begin in the data,
    std::uint16_t Length = 0;           // and how many (after a length byte, without it)
    std::string Name;                   // the name kinds, and IpsecGateway's name
    std::vector<std::string> Strings;   // CharacterStrings
};

// A decoded field of a record, pointing into the record (valid while it lives).
struct TRecordField {
    const char* Name;  // the member's name ("Preference")
    TFieldKind Kind;
    // The numeric kinds (UInt8 to UInt32, Time, TypeCode, the LOC numbers,
    // KeyTag); for IpsecGateway its gateway type.
    std::uint32_t Number = 0;
    // Names (dotted, no trailing dot), and the text of a character-string, a
    // tag or a text to the end; for the address fields of the specified
    // classes, the address text that the class keeps.
    std::string_view Text = {};
    // CharacterStrings: the strings.
    const std::vector<std::string>* Texts = nullptr;
    // Every other kind: the field's bytes within the record's data.
    std::span<const std::uint8_t> Bytes = {};
    // Part of the record's data as a zone file writes it; false for a field
    // that repeats others (HINFO's Text holds CPU and OS again).
    bool InData = true;
};

}  // namespace quenvar
