#pragma once
// The name of a question as the user typed it, in zone-file text: "\." a dot
// inside a label, "\\" a backslash, "\DDD" a byte by its decimal value, as dig
// and kdig read it. The resolvers of the command line take names so
// (TIdQuenvar::ZoneFileNames).

#include <string>

namespace quenvar::cli {

// The typed name as it goes to the resolver: a name in Unicode with its
// labels in A-labels (NameToAscii). In a name that holds escapes, each label
// without one is converted on its own, and a label with one is sent as its
// escapes spell it, byte for byte: IDNA would read the backslash as part of
// the label. Raises EInvalidName as NameToAscii does.
std::string TypedNameToAscii(const std::string& typed);

}  // namespace quenvar::cli
