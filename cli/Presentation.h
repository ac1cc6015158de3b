#pragma once
// The records of a lookup as text: zone-file lines under section comments,
// the answers' data only, the lookup window's lines, or a JSON document.

#include <optional>
#include <string>

#include "IdQuenvar.h"
#include "Options.h"

namespace quenvar::cli {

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

// Everything written to standard output for a lookup in the given format:
// zone-file lines under a comment line per section; the answers' data only;
// the window's lines; or the JSON document on one line.
std::string PresentLookup(const TIdQuenvar& resolver, TOutputFormat format);

// Whether the record's data are malformed (HasMalformedData: cut short by the
// end of their message, or of a size their type does not allow), and what is
// wrong with them (MalformedDataText). The zone transfer writer still calls
// the check by its first name.
bool IsCutShort(const TResultRecord& record);
std::string CutShortText(const TResultRecord& record, const std::string& where);

// An error message as the window's error box shows it (a "." appended by the
// same rule), on one line: the "\r\n" of socket errors becomes a space.
std::string ErrorText(const std::string& message);

}  // namespace quenvar::cli
