#include "Presentation.h"

#include <cstdint>

#include "JsonText.h"

namespace quenvar::cli {

namespace {

constexpr std::uint16_t TypeA = 1;
constexpr std::uint16_t ClassIN = 1;

// dig's escape for a byte that must not reach the terminal raw: \ and three
// decimal digits.
std::string DecimalEscape(std::uint8_t byte) {
    std::string digits = std::to_string(byte);
    return "\\" + std::string(3 - digits.size(), '0') + digits;
}

// Where a name is written: a zone-file field, or a line of the window.
enum class TNameField { ZoneFile, WindowLine };

// Bytes outside printable ASCII become \DDD. A zone-file field also escapes
// the space, which would end the field, and the backslash, which the
// resolver never inserts itself and so is always a byte of a label.
std::string EscapeName(const std::string& name, TNameField field) {
    const std::uint8_t firstPlain = field == TNameField::ZoneFile ? 0x21 : 0x20;
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (field == TNameField::ZoneFile && c == '\\') out += "\\\\";
        else if (byte >= firstPlain && byte < 0x7F) out += c;
        else out += DecimalEscape(byte);
    }
    return out;
}

// An A record is shown as an address only where its data are one: class IN
// (other classes define A data of their own) and exactly four bytes.
const TRDATARecord* AddressRecord(const TResultRecord& record) {
    if (record.TypeCode != TypeA || record.RecordClass != ClassIN || record.RData.size() != 4) return nullptr;
    return dynamic_cast<const TRDATARecord*>(&record);
}

std::string GenericData(const TBytes& data) {
    std::string text = "\\# " + std::to_string(data.size());
    if (!data.empty()) text += " " + ToHex(data);
    return text;
}

std::string JsonHeader(const TDNSHeader& header) {
    return "{\"id\": " + std::to_string(header.ID) + ", \"flags\": " + std::to_string(header.Flags) +
           ", \"rcode\": " + std::to_string(header.RCode()) + ", \"qdCount\": " + std::to_string(header.QDCount) +
           ", \"anCount\": " + std::to_string(header.ANCount) + ", \"nsCount\": " + std::to_string(header.NSCount) +
           ", \"arCount\": " + std::to_string(header.ARCount) + "}";
}

// The resolver reads the question only while collecting records, and only
// from a reply that holds exactly one.
std::string JsonQuestion(const TDNSHeader& header, const TQueryResult& results) {
    if (header.QDCount != 1 || results.Count() == 0) return "null";
    return "{\"name\": " + JsonString(results.QuestionName) +
           ", \"typeCode\": " + std::to_string(results.QuestionType) +
           ", \"type\": " + JsonString(TypeMnemonic(results.QuestionType)) +
           ", \"classCode\": " + std::to_string(results.QuestionClass) +
           ", \"class\": " + JsonString(ClassMnemonic(results.QuestionClass)) + "}";
}

}  // namespace

std::string JsonRecord(const TResultRecord& record) {
    std::string json = "{\"className\": " + JsonString(record.ClassName()) +
                       ", \"name\": " + JsonString(record.Name) +
                       ", \"typeCode\": " + std::to_string(record.TypeCode) +
                       ", \"type\": " + JsonString(TypeMnemonic(record.TypeCode)) +
                       ", \"recordType\": " + JsonString(QueryTypeIdentifier(record.RecordType)) +
                       ", \"classCode\": " + std::to_string(record.RecordClass) +
                       ", \"class\": " + JsonString(ClassMnemonic(record.RecordClass)) +
                       ", \"ttl\": " + std::to_string(record.TTL) +
                       ", \"rdataLength\": " + std::to_string(record.RDataLength) +
                       ", \"rdata\": " + JsonString(ToHex(record.RData));
    if (const auto* address = dynamic_cast<const TRDATARecord*>(&record))
        json += ", \"ipAddress\": " + JsonString(address->IPAddress);
    return json + "}";
}

namespace {

std::string JoinLines(const TQueryResult& results, std::string (*line)(const TResultRecord&)) {
    std::string text;
    for (const auto& record : results) {
        std::string one = line(*record);
        if (!one.empty()) text += one + "\n";
    }
    return text;
}

}  // namespace

std::string PresentOwner(const std::string& name) {
    if (name.empty()) return ".";
    return EscapeName(name, TNameField::ZoneFile) + ".";
}

std::string PresentData(const TResultRecord& record) {
    if (const auto* address = AddressRecord(record)) return address->IPAddress;
    return GenericData(record.RData);
}

std::string PresentRecord(const TResultRecord& record) {
    const std::string type = AddressRecord(record) ? TypeMnemonic(record.TypeCode)
                                                   : "TYPE" + std::to_string(record.TypeCode);
    return PresentOwner(record.Name) + " " + std::to_string(record.TTL) + " " + ClassMnemonic(record.RecordClass) +
           " " + type + " " + PresentData(record);
}

std::string WindowLine(const TResultRecord& record) {
    const auto* address = dynamic_cast<const TARecord*>(&record);
    if (!address) return {};
    return std::string(address->ClassName()) + ": " + EscapeName(address->Name, TNameField::WindowLine) +
           " resolves to IP address " + address->IPAddress;
}

std::string LookupAsJson(const TIdQuenvar& resolver) {
    std::string json = "{\n";
    json += "  \"server\": " + JsonString(resolver.Host) + ",\n";
    json += "  \"port\": " + std::to_string(resolver.Port) + ",\n";
    json += "  \"header\": " + JsonHeader(resolver.Header) + ",\n";
    json += "  \"question\": " + JsonQuestion(resolver.Header, resolver.Results) + ",\n";
    json += "  \"records\": [";
    const char* separator = "\n    ";
    for (const auto& record : resolver.Results) {
        json += separator + JsonRecord(*record);
        separator = ",\n    ";
    }
    json += resolver.Results.Count() > 0 ? "\n  ]\n" : "]\n";
    return json + "}\n";
}

std::string PresentLookup(const TIdQuenvar& resolver, TOutputFormat format) {
    switch (format) {
        case TOutputFormat::Json: return LookupAsJson(resolver);
        case TOutputFormat::Short: return JoinLines(resolver.Results, PresentData);
        case TOutputFormat::Window: return JoinLines(resolver.Results, WindowLine);
        case TOutputFormat::ZoneFile: break;
    }
    return JoinLines(resolver.Results, PresentRecord);
}

std::string ErrorText(const std::string& message) {
    std::string text = DisplayText(message);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
        text.replace(at, 2, "\n");
    return text;
}

}  // namespace quenvar::cli
