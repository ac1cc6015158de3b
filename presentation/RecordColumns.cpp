/*
 * Turns a record into its displayed fields and sets them out in dig's columns. RecordFields
 * settles what each field says, and TabbedRecordLine then places the fields with DigColumns and
 * DigIndent. Both steps need the same form, since it decides which fields exist as well as where
 * they start.
 */
#include "RecordColumns.h"

#include "MultilineText.h"
#include "QueryTypes.h"
#include "RecordText.h"
#include "TextEscapes.h"
#include "TsigPseudoSection.h"

namespace quenvar {

namespace {

constexpr std::size_t TabWidth = 8;

}  // namespace

TRecordFields RecordFields(const TResultRecord& record, const TRecordLineForm& form) {
    TRecordFields fields;
    fields.Owner = PresentName(record.Name);
    if (form.Names) fields.Owner = form.Names(fields.Owner);
    if (form.Ttl) fields.Ttl = std::to_string(record.TTL);
    if (form.Class) fields.Class = ClassMnemonic(record.RecordClass);
    if (record.TypeCode == TypeTSIG) {
        // No decoder reads TSIG data: a reply's signature is shown, not kept.
        if (auto tsig = TsigData(record.RData)) {
            // TSIG's class is ANY (RFC 8945), which dig writes by that name.
            constexpr std::uint16_t ClassANY = 255;
            if (form.Class && record.RecordClass == ClassANY) fields.Class = "ANY";
            fields.Type = "TSIG";
            fields.Data = *std::move(tsig);
            return fields;
        }
    }
    std::optional<std::string> typed = TypedData(record, form.Names);
    if (typed && form.Multiline) {
        // MultilineData gives none for types that stay on one line, and the text already in typed
        // is then kept.
        if (auto broken = MultilineData(record, form.Names)) typed = std::move(broken);
    }
    // The mnemonic is used only when typed data were found; otherwise the number is spelled out,
    // as in "TYPE65280".
    fields.Type = typed ? TypeMnemonic(record.TypeCode) : "TYPE" + std::to_string(record.TypeCode);
    fields.Data = typed ? *std::move(typed) : PresentData(record);
    return fields;
}

TDigColumns DigColumns(const TRecordLineForm& form) {
    // Columns of fields left out are never used by TabbedRecordLine. With neither TTL nor class,
    // the type starts at 24 and the data at 32.
    if (form.Multiline || (!form.Ttl && !form.Class)) return {24, 24, 24, 32};
    if (!form.Ttl || !form.Class) return {24, 24, 32, 40};
    return {};
}

std::string DigIndent(std::size_t& column, std::size_t target) {
    // At least one column of padding is kept. From column 30 with target 24 the field starts at 31
    // after a space; from 31 it starts at 32, a tab stop, after a tab.
    if (target < column + 1) target = column + 1;
    std::string padding;
    std::size_t from = column;
    if (target / TabWidth > from / TabWidth) {
        padding.assign(target / TabWidth - from / TabWidth, '\t');
        from = target / TabWidth * TabWidth;
    }
    padding.append(target - from, ' ');
    column = target;
    return padding;
}

std::string TabbedRecordLine(const TRecordFields& fields, const TRecordLineForm& form) {
    const TDigColumns columns = DigColumns(form);
    std::string line = fields.Owner;
    std::size_t column = line.size();
    // Keeps line and column in step: DigIndent accounts for the padding, and the field's length is
    // added here.
    const auto append = [&](const std::string& field, std::size_t target) {
        line += DigIndent(column, target);
        line += field;
        column += field.size();
    };
    if (fields.Ttl) append(*fields.Ttl, columns.Ttl);
    if (fields.Class) append(*fields.Class, columns.Class);
    append(fields.Type, columns.Type);
    append(fields.Data, columns.Data);
    return line;
}

}  // namespace quenvar
