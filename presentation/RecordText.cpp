#include "RecordText.h"

#include <algorithm>

#include <cstdint>

#include "CompressedIPv6.h"
#include "TextEscapes.h"

namespace quenvar {

namespace {

constexpr std::uint16_t ClassIN = 1;

// Types whose data format is defined for class IN only (RFC 1035 3.4.1 and
// 3.4.2, RFC 3596): in another class the same bytes mean something else.
bool IsInternetOnlyType(std::uint16_t typeCode) {
    return typeCode == QueryTypeCode(qtA) || typeCode == QueryTypeCode(qtWKS) || typeCode == QueryTypeCode(qtAAAA);
}

// The ports whose bits are set, the first byte's high bit being port 0.
std::string ServicePorts(const TBytes& bitMap) {
    std::string ports;
    for (std::size_t byte = 0; byte < bitMap.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if ((bitMap[byte] & (0x80 >> bit)) == 0) continue;
            if (!ports.empty()) ports += ' ';
            ports += std::to_string(byte * 8 + static_cast<std::size_t>(bit));
        }
    }
    return ports;
}

std::string QuotedStrings(const std::vector<std::string>& texts) {
    std::string quoted;
    for (const std::string& text : texts) {
        if (!quoted.empty()) quoted += ' ';
        quoted += QuoteCharacterString(text);
    }
    return quoted;
}

std::string PresentField(const TRecordField& field) {
    switch (field.Kind) {
        case TFieldKind::DomainName: return PresentName(*field.Text);
        case TFieldKind::Number: return std::to_string(field.Number);
        case TFieldKind::CharacterString: return QuoteCharacterString(*field.Text);
        case TFieldKind::CharacterStrings: return QuotedStrings(*field.Texts);
        case TFieldKind::IPv4Address: return *field.Text;
        case TFieldKind::IPv6Address:
            return CompressedIPv6Text(std::span<const std::uint8_t, 16>(field.Bytes->data(), 16));
        case TFieldKind::ServiceBitMap: return ServicePorts(*field.Bytes);
    }
    return {};
}

// A field that the typed form cannot show: TXT data hold one string or more,
// so a record without any is shown as its bytes; an address needs its bytes.
bool CannotPresent(const TRecordField& field) {
    if (field.Kind == TFieldKind::CharacterStrings) return field.Texts->empty();
    if (field.Kind == TFieldKind::IPv6Address) return field.Bytes->size() < 16;
    return false;
}

std::string GenericData(const TBytes& data) {
    std::string text = "\\# " + std::to_string(data.size());
    if (!data.empty()) text += " " + ToHex(data);
    return text;
}

}  // namespace

std::optional<std::string> TypedData(const TResultRecord& record) {
    if (!record.HasDecodedData()) return std::nullopt;
    if (IsInternetOnlyType(record.TypeCode) && record.RecordClass != ClassIN) return std::nullopt;
    const std::vector<TRecordField> fields = record.Fields();
    if (fields.empty()) return std::nullopt;

    std::string data;
    for (const TRecordField& field : fields) {
        if (!field.InData) continue;
        if (CannotPresent(field)) return std::nullopt;
        const std::string text = PresentField(field);
        if (text.empty()) continue;  // a WKS bit map without ports
        if (!data.empty()) data += ' ';
        data += text;
    }
    return data;
}

std::string PresentData(const TResultRecord& record) {
    if (auto typed = TypedData(record)) return *std::move(typed);
    return GenericData(record.RData);
}

std::string PresentRecord(const TResultRecord& record) {
    const std::optional<std::string> typed = TypedData(record);
    const std::string type = typed ? TypeMnemonic(record.TypeCode) : "TYPE" + std::to_string(record.TypeCode);
    return PresentName(record.Name) + " " + std::to_string(record.TTL) + " " + ClassMnemonic(record.RecordClass) +
           " " + type + " " + (typed ? *typed : GenericData(record.RData));
}

bool IsCutShort(const TResultRecord& record) {
    return record.RData.size() < static_cast<std::size_t>(std::max(record.RDataLength, 0));
}

std::string CutShortText(const TResultRecord& record, const std::string& where) {
    return "the data of the " + TypeMnemonic(record.TypeCode) + " record of " + PresentName(record.Name) +
           " run past the end of " + where + " (RDLENGTH " + std::to_string(record.RDataLength) + ", " +
           std::to_string(record.RData.size()) + " bytes present)";
}

}  // namespace quenvar
