/*
 * Turns one decoded record field into zone-file text. FieldText is the switch at the centre: it
 * picks a writer by the field's kind, and the writer reads whichever of Number, Text, Bytes or
 * Texts carries that kind's value. An empty string and nullopt are different results: the first
 * adds nothing to the record's text, the second says that the field cannot be written. The name
 * formatter reaches only NameText, directly or through GatewayText. No state is kept between
 * calls, but a time field depends on the system clock.
 */
#include "FieldText.h"

#include <ctime>

#include "AddressPrefixes.h"
#include "Base64.h"
#include "BinaryText.h"
#include "Bytes.h"
#include "CompressedIPv6.h"
#include "LocationText.h"
#include "SvcParamsText.h"
#include "TextEscapes.h"
#include "TypeBitMaps.h"
#include "TypeRegistry.h"

namespace quenvar {

namespace {

using enum TFieldKind;

// Indexes four bytes without a check, so the caller must guarantee them: IPv4Text tests the size,
// and AddressPrefixTexts passes a span of exactly four.
std::string DottedQuadText(std::span<const std::uint8_t> bytes) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

std::optional<std::string> IPv4Text(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 4) return std::nullopt;
    return DottedQuadText(bytes);
}

std::optional<std::string> IPv6Text(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 16) return std::nullopt;
    return CompressedIPv6Text(bytes.first<16>());
}

std::string QuotedStrings(const std::vector<std::string>& texts) {
    std::string quoted;
    for (const std::string& text : texts) {
        if (!quoted.empty()) quoted += ' ';
        quoted += QuoteCharacterString(text);
    }
    return quoted;
}

// The name is put in presentation form before the formatter sees it. The test is needed because
// calling an empty std::function throws.
std::string NameText(std::string_view name, const TNameForm& names) {
    std::string text = PresentName(name);
    return names ? names(text) : text;
}

// IPSECKEY's gateway by its type: none ("."), an address, or a name.
std::optional<std::string> GatewayText(const TRecordField& field, const TNameForm& names) {
    // Number holds the gateway type here. Types 1 and 2 also give nullopt when the byte count does
    // not fit the address.
    switch (field.Number) {
        case 0: return ".";
        case 1: return IPv4Text(field.Bytes);
        case 2: return IPv6Text(field.Bytes);
        case 3: return NameText(field.Text, names);
        default: return std::nullopt;
    }
}

}  // namespace

std::string TimeText(std::uint32_t seconds) { return TimeText(seconds, std::time(nullptr)); }

std::string TimeText(std::uint32_t seconds, std::int64_t now) {
    // Serial arithmetic: the signed distance from now's low 32 bits.
    const auto distance = static_cast<std::int32_t>(seconds - static_cast<std::uint32_t>(now));
    // Adding the signed distance to the full 64-bit now carries the result across a wrap: with now
    // 4294967290 and seconds 5, the distance is 11 and the time 4294967301, not 5.
    const std::time_t time = static_cast<std::time_t>(now + distance);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

std::string EuiText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += '-';
        AppendHexByte(text, byte);
    }
    return text;
}

std::string Locator64Text(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // A colon goes before every second byte except the first, so eight bytes give four groups.
        // Leading zeros stay, unlike in IPv6 text.
        if (at > 0 && at % 2 == 0) text += ':';
        AppendHexByte(text, bytes[at]);
    }
    return text;
}

std::vector<std::string> AddressPrefixTexts(std::span<const std::uint8_t> items) {
    std::vector<std::string> texts;
    for (const TAddressPrefix& item : AddressPrefixesOf(items)) {
        const std::span<const std::uint8_t> address(item.Address);
        // The family alone picks the form: 1 is written as a dotted quad, any other as IPv6.
        const std::string text = item.Family == 1 ? DottedQuadText(address.first<4>())
                                                  : CompressedIPv6Text(address.first<16>());
        texts.push_back((item.Negated ? "!" : "") + std::to_string(item.Family) + ":" + text + "/" +
                        std::to_string(item.Length));
    }
    return texts;
}

std::string ServicePortsText(std::span<const std::uint8_t> bitMap) {
    std::string ports;
    for (std::size_t byte = 0; byte < bitMap.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // Bit 0 is the most significant one, so 0x40 in byte 3 is port 3 * 8 + 1 = 25.
            if ((bitMap[byte] & (0x80 >> bit)) == 0) continue;
            if (!ports.empty()) ports += ' ';
            ports += std::to_string(byte * 8 + static_cast<std::size_t>(bit));
        }
    }
    return ports;
}

std::string TypeBitMapsText(std::span<const std::uint8_t> bitMaps) {
    std::string text;
    for (const std::uint16_t type : TypesInBitMaps(bitMaps)) {
        if (!text.empty()) text += ' ';
        text += TypeMnemonic(type);
    }
    return text;
}

// The empty form makes NameText return names unchanged.
std::optional<std::string> FieldText(const TRecordField& field) { return FieldText(field, TNameForm{}); }

std::optional<std::string> FieldText(const TRecordField& field, const TNameForm& names) {
    switch (field.Kind) {
        case DomainName:
        case UncompressedName: return NameText(field.Text, names);
        case UInt8:
        case UInt16:
        case UInt32: return std::to_string(field.Number);
        // Read against the current clock, so the same 32 bits can give another date once now has
        // moved far enough.
        case Time: return TimeText(field.Number);
        case TypeCode: return TypeMnemonic(static_cast<std::uint16_t>(field.Number));
        case IPv4Address: return IPv4Text(field.Bytes);
        case IPv6Address: return IPv6Text(field.Bytes);
        case CharacterString:
        case TextToEnd: return QuoteCharacterString(field.Text);
        case CharacterStrings:
            // TXT data hold one string or more: a record without any is shown as its bytes.
            if (field.Texts == nullptr || field.Texts->empty()) return std::nullopt;
            return QuotedStrings(*field.Texts);
        case Tag: return std::string(field.Text);
        case HexToEnd:
            // Without bytes there is no hex to write, so the result is nullopt. An empty salt
            // differs: it is valid and has its own text, "-".
            if (field.Bytes.empty()) return std::nullopt;
            return ToHex(field.Bytes, THexCase::Upper);
        case Base64ToEnd: return Base64Encode(field.Bytes);
        case Salt: return field.Bytes.empty() ? "-" : ToHex(field.Bytes, THexCase::Upper);
        case HashedName: return Base32HexText(field.Bytes);
        case TypeBitMaps: return TypeBitMapsText(field.Bytes);
        case ServiceBitMap: return ServicePortsText(field.Bytes);
        case SvcParams: return SvcParamsText(field.Bytes);
        case EUI48:
        case EUI64: return EuiText(field.Bytes);
        case Locator64: return Locator64Text(field.Bytes);
        case AddressPrefixes: {
            std::string text;
            // The space is added only once text holds an item, so an empty list gives an empty
            // string rather than nullopt.
            for (const std::string& item : AddressPrefixTexts(field.Bytes)) text += (text.empty() ? "" : " ") + item;
            return text;
        }
        case LocPrecision: return PrecisionText(static_cast<std::uint8_t>(field.Number));
        case LocLatitude: return LatitudeText(field.Number);
        case LocLongitude: return LongitudeText(field.Number);
        case LocAltitude: return AltitudeText(field.Number);
        case IpsecGateway: return GatewayText(field, names);
        // These kinds succeed with empty text, so they add nothing to the record and do not make
        // it unwritable.
        case VersionZero:
        case KeyTag: return std::string();
    }
    // Reached only by a kind that no case names. With no default label, compilers can warn when an
    // enumerator is left out of the switch.
    return std::nullopt;
}

}  // namespace quenvar
