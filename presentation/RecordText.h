#pragma once
// A record as text: its data in the type's presentation form, or the generic
// form for data that cannot be decoded whole, and the zone-file line.

#include <optional>
#include <string>

#include "IdQuenvar.h"

namespace quenvar {

// The record's data in the record type's own presentation form ("10
// mx.example.", "\"v=spf1\" \"-all\"", "2001:db8::1"), built from its decoded
// fields; none when the record has no decoder, when its data were not wholly
// decoded (cut short, or bytes left over), or when its type's data are
// defined for class IN only (A, WKS, AAAA) and the record is of another class.
std::optional<std::string> TypedData(const TResultRecord& record);

// TypedData where there is one, otherwise the generic form "\# len hex" (RFC
// 3597) over the data bytes present.
std::string PresentData(const TResultRecord& record);

// "owner. TTL CLASS TYPE DATA". The TYPE is the mnemonic beside typed data,
// and TYPEnnn beside the generic form.
std::string PresentRecord(const TResultRecord& record);

// Whether the record's data run past the end of the message it came in
// (RDLENGTH larger than the bytes present): its data cannot be shown as whole.
bool IsCutShort(const TResultRecord& record);

// What is wrong with such a record: "the data of the MX record of a.example.
// run past the end of <where> (RDLENGTH 100, 2 bytes present)".
std::string CutShortText(const TResultRecord& record, const std::string& where);

}  // namespace quenvar
