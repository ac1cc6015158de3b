#pragma once
// Reads one field of a record's data by its kind: the one reader of every
// kind. The decoder of any layout (DecodeFields) runs it field by field; the
// specified classes (DecodeInto) run it with each kind known when compiled,
// so that it shrinks to the reading of that kind.

#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "AddressPrefixes.h"
#include "Bytes.h"
#include "RecordFields.h"
#include "SvcParams.h"
#include "TypeBitMaps.h"
#include "WireReader.h"

namespace quenvar {

namespace field_reading {

using enum TFieldKind;

inline constexpr std::uint32_t Equator = 0x80000000u;           // LOC: latitude and longitude 0
inline constexpr std::uint32_t MostLatitude = 90u * 3600 * 1000;  // thousandths of an arc second
inline constexpr std::uint32_t MostLongitude = 180u * 3600 * 1000;

// A field whose bytes are there but say what its kind does not allow.
[[noreturn]] inline void RaiseMalformed() { TWireReader::RaisePastEnd("a value that the field does not allow"); }

inline void Require(bool condition) {
    if (!condition) RaiseMalformed();
}

// The distance of a LOC coordinate from its zero, either side.
inline std::uint32_t FromZero(std::uint32_t value) { return value >= Equator ? value - Equator : Equator - value; }

// A CAA tag: letters and digits only (RFC 8659, 4.1).
inline bool IsAlphanumeric(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes)
        if (!std::isalnum(byte)) return false;
    return true;
}

// The kinds that are a number read as it is, without a check of its own.
constexpr bool IsPlainNumberKind(TFieldKind kind) {
    return kind == UInt8 || kind == UInt16 || kind == UInt32 || kind == Time || kind == TypeCode ||
           kind == LocAltitude;
}

// Reads one field at the cursor into value. The bytes a field covers are
// noted by the caller from where the cursor stood before and after, except
// where a length byte comes first (then the bytes after it).
class TFieldReader {
public:
    TFieldReader(const TBytes& reply, std::int32_t position, TWireCursor& data)
        : reply_(reply), position_(position), data_(data) {}

    // Inlined wherever it runs: in the decoder of any layout's loop, and as
    // the few instructions of one kind where the kind is known.
    [[gnu::always_inline]] void Read(TFieldKind kind, TFieldValue& value, std::span<const TFieldValue> before) {
        switch (kind) {
            case DomainName:
            case UncompressedName: return ReadName(kind, value.Name);
            case UInt8:
            case UInt16:
            case TypeCode:
            case UInt32:
            case Time:
            case LocAltitude: value.Number = ReadNumber(kind); return;
            case IPv4Address: return Cover(value, 4);
            case IPv6Address: return Cover(value, 16);
            case EUI48: return Cover(value, 6);
            case EUI64:
            case Locator64: return Cover(value, 8);
            case CharacterString:
            case Salt: return CoverCounted(value);
            case Tag: {
                CoverCounted(value);
                Require(value.Length > 0 && IsAlphanumeric(FieldBytes(value)));
                return;
            }
            case HashedName: {
                CoverCounted(value);
                Require(value.Length > 0);
                return;
            }
            case CharacterStrings: return ReadCharacterStrings(value.Strings);
            case TextToEnd:
            case Base64ToEnd:
            case ServiceBitMap: return Cover(value, data_.Remaining());
            case HexToEnd: {
                Require(data_.Remaining() > 0);
                return Cover(value, data_.Remaining());
            }
            case AddressPrefixes: {
                Cover(value, data_.Remaining());
                Require(AreValidAddressPrefixes(FieldBytes(value)));
                return;
            }
            case TypeBitMaps: {
                Cover(value, data_.Remaining());
                Require(AreValidTypeBitMaps(FieldBytes(value)));
                return;
            }
            case SvcParams: {
                Cover(value, data_.Remaining());
                Require(AreValidSvcParams(FieldBytes(value)));
                return;
            }
            case VersionZero: {
                Require(data_.Byte() == 0);
                return;
            }
            case LocPrecision: {
                // Mantissa and power of ten, each a decimal digit (RFC 1876, 2).
                const std::uint8_t precision = data_.Byte();
                Require(precision >> 4 <= 9 && (precision & 0xF) <= 9);
                value.Number = precision;
                return;
            }
            case LocLatitude: {
                value.Number = data_.DWord();
                Require(FromZero(value.Number) <= MostLatitude);
                return;
            }
            case LocLongitude: {
                value.Number = data_.DWord();
                Require(FromZero(value.Number) <= MostLongitude);
                return;
            }
            case IpsecGateway: return ReadGateway(value, before);
            case KeyTag: return;  // computed from the data when the fields are asked for
        }
    }

    // A field of a name kind, into name (whose buffer is used again; empty
    // when the name fails).
    void ReadName(TFieldKind kind, std::string& name) {
        if (kind == UncompressedName) return data_.ReadUncompressedName(name);
        data_.ReadName(name);
    }

    // A field of a plain number kind.
    [[gnu::always_inline]] std::uint32_t ReadNumber(TFieldKind kind) {
        switch (kind) {
            case UInt8: return data_.Byte();
            case UInt16:
            case TypeCode: return data_.Word();
            default: return data_.DWord();
        }
    }

private:
    // Character-strings to the end, written over the strings in the list (a
    // record used again keeps their buffers); the list keeps only those read,
    // also when one runs past the end.
    void ReadCharacterStrings(std::vector<std::string>& strings) {
        std::size_t count = 0;
        try {
            for (; !data_.AtEnd(); ++count) {
                if (count == strings.size()) strings.emplace_back();
                data_.ReadCharacterString(strings[count]);
            }
        } catch (...) {
            strings.resize(count);
            throw;
        }
        strings.resize(count);
    }

    // IPSECKEY (RFC 4025, 2.3): the gateway type two fields before says what follows.
    void ReadGateway(TFieldValue& value, std::span<const TFieldValue> before) {
        Require(before.size() >= 2);
        value.Number = before[before.size() - 2].Number;
        switch (value.Number) {
            case 0: return;
            case 1: return Cover(value, 4);
            case 2: return Cover(value, 16);
            case 3: return data_.ReadUncompressedName(value.Name);
            default: RaiseMalformed();
        }
    }

    void Cover(TFieldValue& value, std::int64_t count) {
        value.Offset = Offset(data_.Position());
        data_.Skip(count);
        value.Length = static_cast<std::uint16_t>(count);
    }

    // A length byte, then that many bytes.
    void CoverCounted(TFieldValue& value) { Cover(value, data_.Byte()); }

    std::span<const std::uint8_t> FieldBytes(const TFieldValue& value) const {
        return TWireReader(reply_).Bytes(position_ + value.Offset, value.Length);
    }

    std::uint16_t Offset(std::int64_t at) const { return static_cast<std::uint16_t>(at - position_); }

    const TBytes& reply_;
    std::int32_t position_;
    TWireCursor& data_;
};

}  // namespace field_reading

using field_reading::TFieldReader;

}  // namespace quenvar
