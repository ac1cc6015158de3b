// What a validating lookup reads from a resolver's replies: an RRset with only
// the RRSIGs over its own type, the zone that signed it, and whether its
// signature says that a wildcard was expanded.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ChainFetch.h"

namespace quenvar {
namespace {

TBytes FromHex(const std::string& hex) {
    TBytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TWireName Name(const std::string& text) { return *WireNameFromText(text); }

// RRSIG data: type covered, algorithm 13, the labels count, TTL 3600, expiry
// and inception, key tag 0x1234, the signer, a one-byte signature.
TDnssecRecord Rrsig(const std::string& owner, const std::string& coveredHex, const std::string& labelsHex,
                    const std::string& signerHex) {
    return {Name(owner), RrsigType, 1, 3600,
            FromHex(coveredHex + "0D" + labelsHex + "00000E10" + "6B607862" + "6B3799E2" + "1234" + signerHex + "AA")};
}

constexpr const char* ExampleTest = "076578616D706C650474657374" "00";  // example.test.
constexpr const char* Test = "0474657374" "00";                          // test.

const std::vector<TDnssecRecord> Reply = {
    {Name("www.example.test."), 1, 1, 3600, FromHex("C0000201")},
    Rrsig("www.example.test.", "0001", "03", ExampleTest),
    Rrsig("www.example.test.", "000F", "03", Test),  // over MX: no part of the A RRset
    {Name("other.example.test."), 1, 1, 3600, FromHex("C0000202")},
    {Name("x.wild.example.test."), 1, 1, 3600, FromHex("C0000203")},
    Rrsig("x.wild.example.test.", "0001", "02", ExampleTest),  // two labels: expanded from *.example.test.
};

TEST(ChainFetch, AnRRsetTakesOnlyTheSignaturesOverItsType) {
    struct Case {
        const char* Label;
        const char* Owner;
        std::uint16_t Type;
        std::size_t Records, Signatures;
        const char* Signer;  // "" for none
    };
    const Case cases[] = {
        {"the A RRset and its one RRSIG", "WWW.Example.test.", 1, 1, 1, "example.test."},
        {"an RRSIG over MX alone is no RRset", "www.example.test.", 15, 0, 1, "test."},
        {"an unsigned RRset", "other.example.test.", 1, 1, 0, ""},
        {"no records of the type", "www.example.test.", 28, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const TSignedRRset rrset = RRsetOf(Reply, Name(c.Owner), c.Type);
        EXPECT_EQ(rrset.Records.size(), c.Records) << c.Label;
        EXPECT_EQ(rrset.Signatures.size(), c.Signatures) << c.Label;
        const TWireName signer = SignerOf(rrset.Signatures, c.Type);
        EXPECT_EQ(signer.empty() ? std::string() : WireNameText(signer), c.Signer) << c.Label;
    }
}

TEST(ChainFetch, AWildcardAnswerIsToldByItsSignaturesLabels) {
    EXPECT_EQ(WildcardLabels(RRsetOf(Reply, Name("www.example.test."), 1)), std::nullopt);
    EXPECT_EQ(WildcardLabels(RRsetOf(Reply, Name("x.wild.example.test."), 1)), std::optional<std::size_t>(2));
    EXPECT_EQ(WildcardLabels(RRsetOf(Reply, Name("other.example.test."), 1)), std::nullopt) << "unsigned";
}

}  // namespace
}  // namespace quenvar
