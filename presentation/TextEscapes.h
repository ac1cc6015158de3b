#pragma once
// Names and character-strings as text that shows every byte unambiguously:
// what a zone file (RFC 1035, 5.1) would have to escape is escaped, and every
// byte outside printable ASCII is written as \DDD (a backslash and the byte's
// value in three decimal digits). The results are plain ASCII.

#include <string>
#include <string_view>

namespace quenvar {

// A dotted name as the resolver gives it, in zone-file form with its trailing
// dot ("mx.example." ; the root is "."). The resolver writes a "." inside a
// label as "\." and a backslash as "\\"; these stay as they are, so that each
// wire name has a text of its own (a backslash before any other byte, which
// the resolver does not write, is taken as a backslash byte). Escaped: space
// and every byte outside printable ASCII as \DDD; '"', ';', '(', ')' and '\'
// with a backslash; '@' and '$' with a backslash where they begin the name
// (alone, "@" would mean the origin, and "$" at the start of a line a
// directive). So a label holding byte 0x0A gives "\010", one holding the four
// characters "\010" gives "\\010".
std::string PresentName(std::string_view name);

// The same escapes without the trailing dot; the root gives "". The lookup
// window writes its names so.
std::string EscapeName(std::string_view name);

// The contents of a character-string as they stand between the quotes of a
// zone file: '"' and '\' with a backslash, bytes outside printable ASCII
// (space is printable) as \DDD.
std::string EscapeCharacterString(std::string_view text);

// The same between double quotes: "v=spf1 -all".
std::string QuoteCharacterString(std::string_view text);

// Any text as valid UTF-8, for a document that must be UTF-8 (JSON): well-formed
// UTF-8 sequences (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF) stay as they are, and every other byte is written as \DDD. An
// error text that holds a user's file name in Latin-1 so stays readable.
std::string ValidUtf8Text(std::string_view text);

}  // namespace quenvar
