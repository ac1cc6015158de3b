#pragma once
// The records of a lookup as text: zone-file lines, record data only, the
// lookup window's lines, or one JSON document.

#include <string>

#include "IdQuenvar.h"
#include "Options.h"

namespace quenvar::cli {

// An owner name in zone-file form: the name as the resolver gives it, every
// byte outside printable ASCII (space included, since it separates fields) as
// \DDD and a backslash as \\, then a trailing dot; the root is ".". A "."
// inside a label cannot be told from a separator in the resolver's dotted
// names and is printed as it is.
std::string PresentOwner(const std::string& name);

// The record's data in presentation form: the dotted quad of an IN A record
// with four data bytes; for every other record the generic form "\# len hex"
// (RFC 3597) over the data bytes present.
std::string PresentData(const TResultRecord& record);

// "owner. TTL CLASS TYPE DATA". The TYPE is the mnemonic where the data are
// given in that type's own form, and TYPEnnn beside the generic form.
std::string PresentRecord(const TResultRecord& record);

// The lookup window's line for an A record ("TARecord: <name> resolves to IP
// address <address>"), with control bytes of the name written as \DDD; empty
// for any other record, which the window does not list.
std::string WindowLine(const TResultRecord& record);

// One record as a JSON object, every field that the resolver decoded.
std::string JsonRecord(const TResultRecord& record);

// The header, question and records of a resolver that has run one lookup, as
// one JSON document (see JsonString for the escaping of texts). The question
// is null when the resolver did not read one: a reply without records, or one
// with several questions.
std::string LookupAsJson(const TIdQuenvar& resolver);

// Everything written to standard output for a lookup in the given format, one
// line per record in the order of the reply (the JSON document as a whole).
std::string PresentLookup(const TIdQuenvar& resolver, TOutputFormat format);

// An error message as the window's error box shows it (a "." appended by the
// same rule), with the "\r\n" of socket errors made a plain line break.
std::string ErrorText(const std::string& message);

}  // namespace quenvar::cli
