#pragma once
// The canonical order of DNS names (RFC 4034, 6.1), in which NSEC records
// chain a zone's names, and the ancestry of names. A name here is its labels,
// leftmost first (the root has none), as NameTextLabels gives them.

#include <string>
#include <vector>

namespace quenvar {

using TNameLabels = std::vector<std::string>;

// Below zero when a sorts before b, zero for the same name, above zero after:
// labels compared from the rightmost, each as unsigned bytes with ASCII
// letters in lower case, a label that is a prefix of another sorting first,
// and a name before every name below it.
int CompareCanonically(const TNameLabels& a, const TNameLabels& b);

bool SameName(const TNameLabels& a, const TNameLabels& b);

// Whether name is ancestor itself or lies below it.
bool IsAtOrBelow(const TNameLabels& name, const TNameLabels& ancestor);

// The longest name that both are at or below.
TNameLabels CommonAncestor(const TNameLabels& a, const TNameLabels& b);

// The name with its leftmost labels taken off until count are left.
TNameLabels Suffix(const TNameLabels& name, std::size_t count);

// "*" and the labels of parent.
TNameLabels WildcardAt(const TNameLabels& parent);

// The name as messages write it: dotted, with the trailing dot ("www.example.test.", ".").
std::string NameForMessages(const TNameLabels& name);

}  // namespace quenvar
