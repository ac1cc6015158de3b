/*
 * Turns the results of a finished lookup into text and returns it; nothing is written to a stream
 * here. PresentLookup picks the form: zone-file output goes record by record through
 * PresentRecord, short output through PresentData, while window lines and JSON come from helpers
 * in other headers. Both record functions ask TypedData first and fall back on the hex form when
 * it gives none. That choice covers the whole record: one field that cannot be shown discards the
 * text of the others.
 */
#include "Presentation.h"

#include <cstdint>

#include "CompressedIPv6.h"
#include "JsonOutput.h"
#include "MalformedData.h"
#include "Sections.h"
#include "TextEscapes.h"
#include "WindowLine.h"

namespace quenvar::cli {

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
            // Bit 0 is the byte's high bit, so the mask moves right: 0x40 in byte 3 matches at bit
            // 1 and gives port 3 * 8 + 1 = 25.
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
    // Kind decides which of Text, Texts, Bytes or Number is read, so the member that belongs to
    // the kind must be set.
    switch (field.Kind) {
        case TFieldKind::DomainName: return PresentName(*field.Text);
        case TFieldKind::Number: return std::to_string(field.Number);
        case TFieldKind::CharacterString: return QuoteCharacterString(*field.Text);
        case TFieldKind::CharacterStrings: return QuotedStrings(*field.Texts);
        case TFieldKind::IPv4Address: return *field.Text;
        case TFieldKind::IPv6Address:
            // The span has a fixed length of 16, so that many bytes must be present; TypedData
            // calls CannotPresent first to ensure it.
            return CompressedIPv6Text(std::span<const std::uint8_t, 16>(field.Bytes->data(), 16));
        case TFieldKind::ServiceBitMap: return ServicePorts(*field.Bytes);
    }
    // A kind without a case above gives empty text, which TypedData leaves out.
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
    // The length is written for empty data too, which gives "\# 0" with no space after it.
    std::string text = "\\# " + std::to_string(data.size());
    if (!data.empty()) text += " " + ToHex(data);
    return text;
}

std::string ZoneFileLines(const TIdQuenvar& resolver) {
    std::string text;
    // Holds no value at first, so the first record always gets a section comment. A section
    // without records gets none.
    std::optional<TSection> current;
    int index = 0;
    for (const auto& record : resolver.Results) {
        const TSection section = SectionOf(index++, resolver.Header);
        if (section != current) text += std::string(SectionComment(section)) + "\n";
        current = section;
        text += PresentRecord(*record) + "\n";
    }
    return text;
}

std::string AnswerDataLines(const TIdQuenvar& resolver) {
    std::string text;
    // The position in Results, not among the answers: it has to advance for skipped records too,
    // or SectionOf would place later ones wrongly.
    int index = 0;
    for (const auto& record : resolver.Results)
        if (SectionOf(index++, resolver.Header) == TSection::Answer) text += PresentData(*record) + "\n";
    return text;
}

std::string WindowLines(const TQueryResult& results) {
    std::string text;
    for (const auto& record : results) {
        const std::string line = WindowLine(*record);
        if (!line.empty()) text += line + "\n";
    }
    return text;
}

}  // namespace

std::optional<std::string> TypedData(const TResultRecord& record) {
    if (!record.HasDecodedData()) return std::nullopt;
    // An A record of class 3 stops here, and PresentRecord then writes it as TYPE1 with its bytes
    // in hex.
    if (IsInternetOnlyType(record.TypeCode) && record.RecordClass != ClassIN) return std::nullopt;
    const std::vector<TRecordField> fields = record.Fields();
    if (fields.empty()) return std::nullopt;

    std::string data;
    for (const TRecordField& field : fields) {
        // Fields outside the record data are passed over before the check below, so they cannot
        // force the hex form.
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
    // Asked once for both the type word and the data, so a mnemonic never stands beside the hex
    // form.
    const std::optional<std::string> typed = TypedData(record);
    const std::string type = typed ? TypeMnemonic(record.TypeCode) : "TYPE" + std::to_string(record.TypeCode);
    return PresentName(record.Name) + " " + std::to_string(record.TTL) + " " + ClassMnemonic(record.RecordClass) +
           " " + type + " " + (typed ? *typed : GenericData(record.RData));
}

std::string PresentLookup(const TIdQuenvar& resolver, TOutputFormat format) {
    switch (format) {
        case TOutputFormat::Json: return LookupJsonText(resolver) + "\n";
        case TOutputFormat::Short: return AnswerDataLines(resolver);
        case TOutputFormat::Window: return WindowLines(resolver.Results);
        // Leaves the switch for the return below, which also serves a value outside the
        // enumerators.
        case TOutputFormat::ZoneFile: break;
    }
    return ZoneFileLines(resolver);
}

bool IsCutShort(const TResultRecord& record) { return HasMalformedData(record); }

std::string CutShortText(const TResultRecord& record, const std::string& where) {
    return MalformedDataText(record, where);
}

std::string ErrorText(const std::string& message) {
    std::string text = DisplayText(message);
    // The search resumes after the inserted space, so two "\r\n" in a row become two spaces.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
        text.replace(at, 2, " ");
    return text;
}

}  // namespace quenvar::cli
