#pragma once
// Internationalized names (IDNA 2008 with the UTS 46 mapping, through
// libidn2). libidn2 is loaded only when a name needs it, so that an ASCII
// lookup starts as fast as before.

#include <string>

#include "Exceptions.h"

namespace quenvar::cli {

// A name that cannot be turned into A-labels; the message says why. Like a
// name that breaks the rules of DNS names, it is refused before anything is sent.
class EInvalidName : public EIdInputRefused {
public:
    using EIdInputRefused::EIdInputRefused;
};

// Whether the text holds a byte outside ASCII.
bool IsAscii(const std::string& text);

// The name as it goes into a query: ASCII names as they are; a name in
// Unicode (UTF-8) mapped by UTS 46 (non-transitional, as today's browsers and
// dig do) and written in A-labels: "bücher.example" gives
// "xn--bcher-kva.example". Raises EInvalidName for a name that IDNA refuses,
// an ASCII name among them whose A-label is not valid punycode, or when
// libidn2 cannot be loaded for a name in Unicode.
std::string NameToAscii(const std::string& name);

// The name (in presentation form) with each of its A-labels written in
// Unicode where IDNA 2008's lookup rules take the label: decoded, it must
// encode back to itself. Every other label stays as it is, so that no control
// character or bidi override that a server hides in punycode is written.
std::string UnicodeName(const std::string& name);

// The line with every word that is a name written by UnicodeName; the words of
// quoted strings stay as they are. Whitespace is kept as it is, so that tabbed
// columns stay. For lines without strings of records (questions, --short's
// names); a record's names are better taken from its fields.
std::string UnicodeNamesInLine(const std::string& line);

}  // namespace quenvar::cli
