#pragma once
// Names and character-strings as text that shows every byte unambiguously:
// what a zone file (RFC 1035, 5.1) would have to escape is escaped, and every
// byte outside printable ASCII is written as \DDD (a backslash and the byte's
// value in three decimal digits). The results are plain ASCII.

#include <string>
#include <string_view>

namespace quenvar {

// A dotted name as the resolver gives it, in zone-file form with its trailing
// dot ("mx.example." ; the root is "."). Escaped: space and every byte outside
// printable ASCII as \DDD; '"', ';', '(', ')' and '\' with a backslash; '@'
// and '$' with a backslash where they begin the name (alone, "@" would mean
// the origin, and "$" at the start of a line a directive). A "." inside a
// label cannot be told from a separator in a dotted name and stays a dot.
std::string PresentName(std::string_view name);

// The contents of a character-string as they stand between the quotes of a
// zone file: '"' and '\' with a backslash, bytes outside printable ASCII
// (space is printable) as \DDD.
std::string EscapeCharacterString(std::string_view text);

// The same between double quotes: "v=spf1 -all".
std::string QuoteCharacterString(std::string_view text);

// Text for one line of the lookup window: every byte outside printable ASCII
// as \DDD, so that no control byte (a line break, say) can start a line of its
// own. Everything else, the backslash included, is kept as it is.
std::string EscapeForWindow(std::string_view text);

}  // namespace quenvar
