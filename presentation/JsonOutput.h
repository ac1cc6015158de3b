#pragma once
// A lookup as JSON: the reply's header, question and records under the member
// names of RFC 8427 (as kdig +json writes them), and beside each record its
// section, its class name and every field its class decodes.
//
// Only the JSON library's declarations are included here: its full header
// costs seconds in every file that includes it. Writing output needs the
// ...JsonText functions only; a file that works on the documents themselves
// includes <nlohmann/json.hpp> as well.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "IdQuenvar.h"
#include "Sections.h"

namespace quenvar {

// Members keep the order in which they are written.
using TJson = nlohmann::ordered_json;

// One record as the member of a section's list ("answerRRs" ...).
TJson RecordAsJson(const TResultRecord& record, TSection section);

// The document for a resolver that has run one lookup and received a reply.
// The reply's OPT record is the member "EDNS" (OptAsJson), not a record of
// "additionalRRs". A lookup asked again after a BADCOOKIE answer says so in
// "retriedAfterBadCookie": true (the member is absent otherwise). Every text in it is ASCII: names in zone-file form and character-strings as
// between a zone file's quotes (TextEscapes.h), so any byte reads back
// unambiguously, UTF-8 or not.
TJson LookupAsJson(const TIdQuenvar& resolver);

// The same documents as compact text on one line, without a line break.
std::string RecordJsonText(const TResultRecord& record, TSection section);
std::string LookupJsonText(const TIdQuenvar& resolver);

// The lookup's document with the time its exchange took ("queryTimeMs") last.
std::string LookupJsonText(const TIdQuenvar& resolver, long long queryTimeMs);

// A text as a JSON string, quotes and escapes included; bytes that are not
// UTF-8 as \DDD (ValidUtf8Text), so that no text, whatever a user typed,
// makes a document that is not JSON.
std::string JsonStringText(const std::string& text);

}  // namespace quenvar
