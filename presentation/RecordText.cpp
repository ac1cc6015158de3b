/*
 * Writes a record's data in its type's own form where that is possible, and as counted hex where
 * it is not. TypedData makes that decision for the whole file: PresentData and PresentRecord fall
 * back to GenericData when it gives none, and GenericDataReason repeats its conditions one by one
 * to say which failed. A new condition in TypedData therefore needs a matching reason there.
 */
#include "RecordText.h"

#include <cstdint>

#include "FieldText.h"
#include "MalformedData.h"
#include "TextEscapes.h"
#include "TypeRegistry.h"

namespace quenvar {

namespace {

constexpr std::uint16_t ClassIN = 1;

// The fields in the order of the type's text, where that is not the wire's.
std::vector<TRecordField> InTextOrder(std::vector<TRecordField> fields, const TRecordType* type) {
    // TextOrder holds indexes into the layout, so it applies only when the record has exactly one
    // field per layout entry; otherwise the wire order stays.
    if (type == nullptr || type->TextOrder.empty() || fields.size() != type->Layout.size()) return fields;
    std::vector<TRecordField> ordered;
    for (const std::uint8_t field : type->TextOrder) ordered.push_back(fields[field]);
    return ordered;
}

std::string GenericData(const TBytes& data) {
    // Empty data give "\# 0" with no space after it.
    std::string text = "\\# " + std::to_string(data.size());
    if (!data.empty()) text += " " + ToHex(data);
    return text;
}

}  // namespace

std::optional<std::string> TypedData(const TResultRecord& record, const TNameForm& names) {
    if (!record.HasDecodedData()) return std::nullopt;
    const TRecordType* type = FindRecordType(record.TypeCode);
    if (type != nullptr && type->InternetOnly && record.RecordClass != ClassIN) return std::nullopt;
    const std::vector<TRecordField> fields = InTextOrder(record.Fields(), type);
    if (fields.empty()) return std::nullopt;

    std::string data;
    for (const TRecordField& field : fields) {
        if (!field.InData) continue;
        const std::optional<std::string> text = FieldText(field, names);
        // One field without text rejects the whole record, so a partly typed line is never
        // returned.
        if (!text) return std::nullopt;
        // Skipping the empty text before the separator is added avoids a doubled space. If every
        // field is empty, the result is an empty string, which still counts as typed data.
        if (text->empty()) continue;  // no ports, no types, no key
        if (!data.empty()) data += ' ';
        data += *text;
    }
    return data;
}

std::optional<std::string> GenericDataReason(const TResultRecord& record) {
    const TRecordType* type = FindRecordType(record.TypeCode);
    if (type == nullptr || type->Layout.empty() || TypedData(record)) return std::nullopt;
    const std::string mnemonic = TypeMnemonic(record.TypeCode);
    // This comes before the class and decoding checks, so malformed data get their specific
    // message rather than a more general one.
    if (HasMalformedData(record)) return MalformedDataText(record, "the reply");
    if (type->InternetOnly && record.RecordClass != ClassIN)
        return mnemonic + " data are defined for class IN only, not " + ClassMnemonic(record.RecordClass);
    if (!record.HasDecodedData())
        return "the data are not whole fields of " + mnemonic +
               ": cut short, bytes left over, or a value a field does not allow";
    for (const TRecordField& field : record.Fields())
        if (field.InData && !FieldText(field)) return std::string("the field ") + field.Name + " has no text form";
    // Reached when decoding succeeded but gave no fields, the one case of TypedData's refusals
    // that the checks above do not cover.
    return "the data have no text form of " + mnemonic;
}

std::string PresentData(const TResultRecord& record) {
    if (auto typed = TypedData(record)) return *std::move(typed);
    return GenericData(record.RData);
}

std::string PresentRecord(const TResultRecord& record) {
    const std::optional<std::string> typed = TypedData(record);
    // The type's spelling and the data's form both hang on the same typed value, so a mnemonic
    // never stands beside generic data.
    const std::string type = typed ? TypeMnemonic(record.TypeCode) : "TYPE" + std::to_string(record.TypeCode);
    return PresentName(record.Name) + " " + std::to_string(record.TTL) + " " + ClassMnemonic(record.RecordClass) +
           " " + type + " " + (typed ? *typed : GenericData(record.RData));
}

bool IsCutShort(const TResultRecord& record) { return HasMalformedData(record); }

std::string CutShortText(const TResultRecord& record, const std::string& where) {
    return MalformedDataText(record, where);
}

}  // namespace quenvar
