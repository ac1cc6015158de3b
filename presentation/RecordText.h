#pragma once
// A record as text: its data in the type's presentation form, or the generic
// form for data that cannot be decoded whole, and the zone-file line.

#include <optional>
#include <string>

#include "FieldText.h"
#include "IdQuenvar.h"

namespace quenvar {

// The record's data in the record type's own presentation form ("10
// mx.example.", "\"v=spf1\" \"-all\"", "2001:db8::1"), built from its decoded
// fields; none when the record has no decoder, when its data were not wholly
// decoded (cut short, or bytes left over), or when its type's data are
// defined for class IN only (A, WKS, AAAA) and the record is of another class.
std::optional<std::string> TypedData(const TResultRecord& record, const TNameForm& names = {});

// Why a record of a type with a layout has no TypedData, so that its data
// are written in the generic form: malformed (MalformedDataText), of a class
// its type's data are not defined for, not read whole by the layout (cut
// short, or bytes left over), or holding a field that has no text (SVCB keys
// out of order, say). None when there is TypedData, or the type has no layout.
std::optional<std::string> GenericDataReason(const TResultRecord& record);

// TypedData where there is one, otherwise the generic form "\# len hex" (RFC
// 3597) over the data bytes present.
std::string PresentData(const TResultRecord& record);

// "owner. TTL CLASS TYPE DATA". The TYPE is the mnemonic beside typed data,
// and TYPEnnn beside the generic form.
std::string PresentRecord(const TResultRecord& record);

// Whether the record's data are malformed (HasMalformedData: cut short by the
// end of their message, or of a size their type does not allow), and what is
// wrong with them (MalformedDataText). The zone transfer writer still calls
// the check by its first name.
bool IsCutShort(const TResultRecord& record);
std::string CutShortText(const TResultRecord& record, const std::string& where);

}  // namespace quenvar
