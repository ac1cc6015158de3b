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
    if (form.Ttl) fields.Ttl = std::to_string(record.TTL);
    if (form.Class) fields.Class = ClassMnemonic(record.RecordClass);
    if (record.TypeCode == TypeTSIG) {
        // No decoder reads TSIG data: a reply's signature is shown, not kept.
        if (auto tsig = TsigData(record.RData)) {
            fields.Type = "TSIG";
            fields.Data = *std::move(tsig);
            return fields;
        }
    }
    std::optional<std::string> typed = TypedData(record);
    if (typed && form.Multiline) {
        if (auto broken = MultilineData(record)) typed = std::move(broken);
    }
    fields.Type = typed ? TypeMnemonic(record.TypeCode) : "TYPE" + std::to_string(record.TypeCode);
    fields.Data = typed ? *std::move(typed) : PresentData(record);
    return fields;
}

std::vector<std::string> ShownFields(const TRecordFields& fields) {
    std::vector<std::string> shown{fields.Owner};
    if (fields.Ttl) shown.push_back(*fields.Ttl);
    if (fields.Class) shown.push_back(*fields.Class);
    shown.push_back(fields.Type);
    shown.push_back(fields.Data);
    return shown;
}

std::vector<std::size_t> DigColumns(const TRecordLineForm& form) {
    const int left = (form.Ttl ? 1 : 0) + (form.Class ? 1 : 0);
    if (form.Multiline) {
        if (left == 2) return {24, 24, 32, 32};
        if (left == 1) return {24, 24, 32};
        return {24, 32};
    }
    if (left == 2) return {24, 32, 40, 48};
    if (left == 1) return {24, 32, 40};
    return {24, 32};
}

std::string DigIndent(std::size_t& column, std::size_t target) {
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
    const std::vector<std::string> shown = ShownFields(fields);
    const std::vector<std::size_t> columns = DigColumns(form);
    std::string line = shown.front();
    std::size_t column = line.size();
    for (std::size_t i = 1; i < shown.size(); ++i) {
        line += DigIndent(column, columns[i - 1]);
        line += shown[i];
        column += shown[i].size();
    }
    return line;
}

}  // namespace quenvar
