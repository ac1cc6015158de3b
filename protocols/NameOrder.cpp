/*
 * Orders, compares and cuts DNS names held as lists of labels, the root being the empty list. One
 * label comparison, blind to ASCII case, underlies the order, and equality and ancestry are
 * derived from it. The arguments are left unchanged, and functions that yield a name return a new
 * list.
 */
#include "NameOrder.h"

#include <algorithm>

#include "IdQuenvar.h"

namespace quenvar {

namespace {

unsigned char Lowered(char c) {
    // As a signed char, a byte above 127 would be negative and sort before the letters.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

int CompareLabels(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = Lowered(a[i]);
        const unsigned char y = Lowered(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CompareCanonically(const TNameLabels& a, const TNameLabels& b) {
    // Walks from the right: for z.a.test against b.test, "test" ties and "a" before "b" decides,
    // so "z" is not looked at.
    auto x = a.rbegin();
    auto y = b.rbegin();
    for (; x != a.rend() && y != b.rend(); ++x, ++y)
        if (const int order = CompareLabels(*x, *y); order != 0) return order;
    // All shared labels the same: the shorter name is the ancestor and comes first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameName(const TNameLabels& a, const TNameLabels& b) { return CompareCanonically(a, b) == 0; }

bool IsAtOrBelow(const TNameLabels& name, const TNameLabels& ancestor) {
    // Whole labels are compared, so myexample.test is not below example.test; an empty ancestor,
    // the root, matches every name.
    return name.size() >= ancestor.size() && SameName(Suffix(name, ancestor.size()), ancestor);
}

TNameLabels CommonAncestor(const TNameLabels& a, const TNameLabels& b) {
    std::size_t shared = 0;
    for (auto x = a.rbegin(), y = b.rbegin(); x != a.rend() && y != b.rend(); ++x, ++y) {
        if (CompareLabels(*x, *y) != 0) break;
        ++shared;
    }
    // The labels come from a and keep its letter case; with none shared the result is the root.
    return Suffix(a, shared);
}

TNameLabels Suffix(const TNameLabels& name, std::size_t count) {
    if (count >= name.size()) return name;
    return TNameLabels(name.end() - static_cast<std::ptrdiff_t>(count), name.end());
}

TNameLabels WildcardAt(const TNameLabels& parent) {
    TNameLabels wildcard{"*"};
    wildcard.insert(wildcard.end(), parent.begin(), parent.end());
    return wildcard;
}

std::string NameForMessages(const TNameLabels& name) { return name.empty() ? "." : DottedName(name) + "."; }

}  // namespace quenvar
