// Record objects: each decodes its data by its type's layout, keeps what it
// read, and shows it as fields. The specified classes fill their own members
// and keep their own rules for short data; every other laid-out type keeps the
// decoder's values.

#include "Records.h"

#include <string>

#include "Exceptions.h"
#include "IdQuenvar.h"
#include "KeyTag.h"
#include "MemberFields.h"
#include "RecordMemory.h"
#include "SpecifiedLayouts.h"
#include "TypeRegistry.h"
#include "WireFault.h"
#include "WireReader.h"

namespace quenvar {

namespace {

// The specified classes that read names and strings from the reply pass on
// what stopped their decoding, as their readers always did, and say in which
// of the layout's fields it stopped.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseInField(const TDecodeOutcome& outcome,
                                                        std::span<const TFieldSpec> layout) {
    try {
        std::rethrow_exception(outcome.Failure);
    } catch (TWireFault& fault) {
        if (outcome.Read < layout.size()) fault.Within(std::string("in field ") + layout[outcome.Read].Name);
        throw;
    }
}

void RaiseFailure(const TDecodeOutcome& outcome, std::span<const TFieldSpec> layout) {
    if (outcome.Failure) RaiseInField(outcome, layout);
}

}  // namespace

void TResultRecord::ParseRData(const TBytes&, std::int32_t) {}

void TResultRecord::Assign(const TResultRecord& source) {
    throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
}

std::optional<TRecordField> TResultRecord::Field(std::string_view name) const {
    for (const TRecordField& field : Fields())
        if (name == field.Name) return field;
    return std::nullopt;
}

void TRDATARecord::ParseRData(const TBytes& reply, std::int32_t position) {
    // Fewer than four bytes give no address, and no failure.
    SetDecoded(DecodeInto<layouts::AddressLayout>(Members(*this), reply, position, DataEnd(position)).Whole);
}

void TRDATARecord::Assign(const TResultRecord& source) {
    if (auto* address = dynamic_cast<const TARecord*>(&source)) {
        IPAddress = address->IPAddress;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TRDATARecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::AddressLayout, RData);
}

void TNAMERecord::ParseRData(const TBytes& reply, std::int32_t position) {
    const TDecodeOutcome outcome =
        DecodeInto<layouts::HostNameLayout>(Members(*this), reply, position, DataEnd(position));
    SetDecoded(outcome.Whole);
    RaiseFailure(outcome, layouts::HostNameLayout);
}

void TNAMERecord::Assign(const TResultRecord& source) {
    if (auto* named = dynamic_cast<const TNAMERecord*>(&source)) {
        HostName = named->HostName;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TNAMERecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::HostNameLayout, RData);
}

void TMXRecord::ParseRData(const TBytes& reply, std::int32_t position) {
    const TDecodeOutcome outcome = DecodeInto<layouts::MxLayout>(Members(*this), reply, position, DataEnd(position));
    SetDecoded(outcome.Whole);
    RaiseFailure(outcome, layouts::MxLayout);
}

void TMXRecord::Assign(const TResultRecord& source) {
    if (auto* exchange = dynamic_cast<const TMXRecord*>(&source)) {
        ExchangeServer = exchange->ExchangeServer;
        Preference = exchange->Preference;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TMXRecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::MxLayout, RData);
}

void TTextRecord::ParseRData(const TBytes& reply, std::int32_t position) {
    const TDecodeOutcome outcome = DecodeInto<layouts::TextLayout>(Members(*this), reply, position, DataEnd(position));
    SetDecoded(outcome.Whole);
    RaiseFailure(outcome, layouts::TextLayout);
}

std::vector<TRecordField> TTextRecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::TextLayout, RData);
}

void THINFORecord::ParseRData(const TBytes& reply, std::int32_t position) {
    // Text holds the strings too, as a text record's would.
    TTextRecord::ParseRData(reply, position);
    SetDecoded(false);
    const TDecodeOutcome outcome =
        DecodeInto<layouts::HinfoLayout>(Members(*this), reply, position, DataEnd(position));
    SetDecoded(outcome.Whole);
    RaiseFailure(outcome, layouts::HinfoLayout);
}

std::vector<TRecordField> THINFORecord::Fields() const {
    std::vector<TRecordField> fields = DescribeMembers(Members(*this), layouts::HinfoLayout, RData);
    for (TRecordField& text : TTextRecord::Fields()) {
        text.InData = false;
        fields.push_back(text);
    }
    return fields;
}

void TMINFORecord::ParseRData(const TBytes& reply, std::int32_t position) {
    const TDecodeOutcome outcome =
        DecodeInto<layouts::MinfoLayout>(Members(*this), reply, position, DataEnd(position));
    SetDecoded(outcome.Whole);
    RaiseFailure(outcome, layouts::MinfoLayout);
}

std::vector<TRecordField> TMINFORecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::MinfoLayout, RData);
}

void TSOARecord::ParseRData(const TBytes& reply, std::int32_t position) {
    const TDecodeOutcome outcome = DecodeInto<layouts::SoaLayout>(Members(*this), reply, position, DataEnd(position));
    SetDecoded(outcome.Whole);
    RaiseFailure(outcome, layouts::SoaLayout);
}

std::vector<TRecordField> TSOARecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::SoaLayout, RData);
}

void TWKSRecord::ParseRData(const TBytes& reply, std::int32_t position) {
    // Address and protocol need five bytes; fewer leave both empty, and fail nothing.
    const TDecodeOutcome outcome = DecodeInto<layouts::WksLayout>(Members(*this), reply, position, DataEnd(position));
    if (outcome.Read < 2) IPAddress.clear();
    // A bit map longer than 8192 bytes would name ports past 65535: kept, but
    // the data do not say what a WKS record can say.
    SetDecoded(outcome.Whole && BitMap.size() <= LongestBitMap);
}

std::vector<TRecordField> TWKSRecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::WksLayout, RData);
}

void TAAAARecord::ParseRData(const TBytes& reply, std::int32_t position) {
    // Sixteen bytes make the address; fewer give none, and no failure.
    SetDecoded(DecodeInto<layouts::Ipv6Layout>(Members(*this), reply, position, DataEnd(position)).Whole);
}

void TAAAARecord::Assign(const TResultRecord& source) {
    if (auto* address = dynamic_cast<const TAAAARecord*>(&source)) {
        IPv6Address = address->IPv6Address;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TAAAARecord::Fields() const {
    return DescribeMembers(Members(*this), layouts::Ipv6Layout, RData);
}

TGenericRecord::~TGenericRecord() { KeepValueBuffer(std::move(values_)); }

void TGenericRecord::ParseRData(const TBytes& reply, std::int32_t position) {
    // Data that do not fit the layout are kept as bytes: the record stays,
    // not decoded, and the rest of the reply is read on.
    const std::span<const TFieldSpec> layout = LayoutOf(TypeCode);
    if (values_.capacity() == 0) values_ = TakeValueBuffer();
    // A record used again starts from fresh values, in the old ones' buffers.
    values_.resize(layout.size());
    ClearValues(values_);
    const TDecodeOutcome outcome = DecodeFields(reply, position, DataEnd(position), layout, values_);
    values_.resize(outcome.Read);
    SetDecoded(outcome.Whole);
}

std::vector<TRecordField> TGenericRecord::Fields() const {
    const std::span<const TFieldSpec> layout = LayoutOf(TypeCode);
    const TWireReader data(RData);
    std::vector<TRecordField> fields;
    fields.reserve(values_.size());
    for (std::size_t i = 0; i < values_.size() && i < layout.size(); ++i) {
        const TFieldValue& value = values_[i];
        TRecordField field{.Name = layout[i].Name, .Kind = layout[i].Kind, .Number = value.Number};
        if (!value.Name.empty() || IsNameKind(layout[i].Kind)) field.Text = value.Name;
        field.Texts = &value.Strings;
        if (data.Has(value.Offset, value.Length)) field.Bytes = data.Bytes(value.Offset, value.Length);
        if (layout[i].Kind == TFieldKind::CharacterString || layout[i].Kind == TFieldKind::Tag ||
            layout[i].Kind == TFieldKind::TextToEnd)
            field.Text = std::string_view(reinterpret_cast<const char*>(field.Bytes.data()), field.Bytes.size());
        if (layout[i].Kind == TFieldKind::KeyTag) field.Number = KeyTag(RData);
        field.InData = !IsDerivedKind(layout[i].Kind);
        fields.push_back(field);
    }
    return fields;
}

}  // namespace quenvar
