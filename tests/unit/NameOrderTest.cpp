// The canonical order of names (RFC 4034, 6.1) and their ancestry.

#include <gtest/gtest.h>

#include "IdQuenvar.h"
#include "NameOrder.h"

namespace quenvar {
namespace {

// Names are compared label by label from the right, without regard to case and with bytes as
// unsigned values. That is why \001, * (42) and \200 come in this order; as a signed char, 200
// would be negative and sort first.
TEST(CompareCanonically, SortsTheExampleOfRfc4034) {
    // Section 6.1's list, in its order.
    const char* sorted[] = {"example",       "a.example", "yljkjljk.a.example", "Z.a.example", "zABC.a.EXAMPLE",
                            "z.example",     "\\001.z.example", "*.z.example", "\\200.z.example"};
    // Nine names give eight neighbouring pairs. Each is compared both ways round, so a comparison
    // that answers "less" in both directions fails too.
    for (std::size_t i = 0; i + 1 < std::size(sorted); ++i) {
        EXPECT_LT(CompareCanonically(NameTextLabels(sorted[i]), NameTextLabels(sorted[i + 1])), 0)
            << sorted[i] << " before " << sorted[i + 1];
        EXPECT_GT(CompareCanonically(NameTextLabels(sorted[i + 1]), NameTextLabels(sorted[i])), 0)
            << sorted[i + 1] << " after " << sorted[i];
    }
}

TEST(CompareCanonically, NamesInAnotherCaseAreTheSame) {
    EXPECT_EQ(CompareCanonically(NameTextLabels("WWW.Example.TEST"), NameTextLabels("www.example.test")), 0);
    // An empty label list is the root, which is an ancestor of every name and so sorts before it.
    EXPECT_LT(CompareCanonically({}, NameTextLabels("test")), 0) << "the root comes first";
}

TEST(NameAncestry, AncestorsCommonAncestorsAndWildcards) {
    struct Case {
        const char* Name;
        const char* A;
        const char* B;
        const char* Common;
        // The relation has a direction: it holds when A equals B or lies beneath it, so swapping
        // the first row's names would make it false.
        bool AIsAtOrBelowB;
    };
    const Case cases[] = {
        {"a name and its parent", "www.example.test", "example.test", "example.test", true},
        {"the same name", "example.test", "Example.Test", "example.test", true},
        {"siblings", "a.example.test", "b.example.test", "example.test", false},
        {"a label that ends another is no parent", "xexample.test", "example.test", "test", false},
        {"nothing in common but the root", "a.test", "b.example", "", false},
        {"everything is below the root", "a.test", "", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAtOrBelow(NameTextLabels(c.A), NameTextLabels(c.B)), c.AIsAtOrBelowB) << c.Name;
        EXPECT_TRUE(SameName(CommonAncestor(NameTextLabels(c.A), NameTextLabels(c.B)), NameTextLabels(c.Common)))
            << c.Name;
    }
    // The text for messages ends in a dot, which leaves a lone dot for the root. An escaped dot
    // stays escaped, so the two labels a.b and test can't be read as three.
    EXPECT_EQ(NameForMessages(WildcardAt(NameTextLabels("example.test"))), "*.example.test.");
    EXPECT_EQ(NameForMessages({}), ".");
    EXPECT_EQ(NameForMessages(NameTextLabels("a\\.b.test")), "a\\.b.test.");
}

}  // namespace
}  // namespace quenvar
