// +multiline's forms on hex fixtures: keys of each role and of an algorithm
// without a mnemonic, the chunks of a digest, the types written on one line
// anyway, and data that do not decode. (The knotd test holds the SOA and the
// other forms to dig's.)

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "IdQuenvar.h"
#include "MultilineText.h"

namespace quenvar {
namespace {

// A reply (ID 0x1234) with one answer of the given type and data, owned by
// host.example, class IN, TTL 3600.
std::unique_ptr<TIdQuenvar> ResolverWith(std::uint16_t type, const std::string& dataHex) {
    char fields[48];
    std::snprintf(fields, sizeof fields, "%04x 0001 00000e10 %04zx ", type, dataHex.size() / 2);
    auto resolver = std::make_unique<TIdQuenvar>();
    resolver->Header.ID = 0x1234;
    resolver->ProcessReply(FromHex("1234 8180 0000 0001 0000 0000 04686f7374 076578616d706c65 00 " +
                                   std::string(fields) + dataHex),
                           true, true);
    return resolver;
}

// A P-256 key: base64 in two chunks of dig's width. Its tags (2370 as a zone
// key, 2371 with the SEP bit) are KeyTag's, which the knotd test holds to dig's.
const std::string kKey =
    "99db2cc14cabdc33d6d77da63a2f15f71112584f234e8d1dc428e39e8a4a97e1aa271a555dc90701e17e2a4c4b6f120b7c32d44f4ac02b"
    "d894cf2d4be7778a19";
const std::string kKeyLines =
    "\n\t\t\t\tmdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+Gq"
    "\n\t\t\t\tJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ==";

TEST(MultilineText, EachTypeDigBreaksAcrossLines) {
    const struct {
        const char* Label;
        std::uint16_t Type;
        std::string Data;
        std::optional<std::string> Text;
    } cases[] = {
        {"a zone key (ZSK)", 48, "0100030d" + kKey,
         "256 3 13 (" + kKeyLines + "\n\t\t\t\t) ; ZSK; alg = ECDSAP256SHA256 ; key id = 2370"},
        {"a key signing key (KSK)", 48, "0101030d" + kKey,
         "257 3 13 (" + kKeyLines + "\n\t\t\t\t) ; KSK; alg = ECDSAP256SHA256 ; key id = 2371"},
        {"a KEY: no role", 25, "0100030d" + kKey,
         "256 3 13 (" + kKeyLines + "\n\t\t\t\t); alg = ECDSAP256SHA256 ; key id = 2370"},
        {"an algorithm without a mnemonic", 48, "010003fe" + kKey,
         "256 3 254 (" + kKeyLines + "\n\t\t\t\t) ; ZSK; alg = 254 ; key id = 2611"},
        {"DS: the digest in chunks of 44", 43, "303905020123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         "12345 5 2 (\n\t\t\t\t0123456789ABCDEF0123456789ABCDEF0123456789AB\n\t\t\t\tCDEF0123456789ABCDEF )"},
        {"OPENPGPKEY: the first chunk on the opening line", 61, kKey,
         "( mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+Gq\n\t\t\t\tJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ== )"},
        {"MX: one line anyway", 15, "000a 046d61696c 00", std::nullopt},
        {"TXT: one line anyway", 16, "0568656c6c6f", std::nullopt},
        {"DNSKEY without a key: one line", 48, "0100030d", std::nullopt},
        {"DS cut short: no typed form", 43, "3039", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto resolver = ResolverWith(c.Type, c.Data);
        ASSERT_EQ(resolver->Results.Count(), 1) << c.Label;
        EXPECT_EQ(MultilineData(resolver->Results.Items(0)), c.Text) << c.Label;
    }
}

TEST(MultilineText, DurationsInWords) {
    const struct {
        std::uint32_t Seconds;
        const char* Words;
    } cases[] = {
        {0, "0 seconds"},           {1, "1 second"},         {60, "1 minute"},
        {900, "15 minutes"},        {7200, "2 hours"},       {86400, "1 day"},
        {1209600, "2 weeks"},       {93784, "1 day 2 hours 3 minutes 4 seconds"},
        {4294967295u, "7101 weeks 3 days 6 hours 28 minutes 15 seconds"},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationWords(c.Seconds), c.Words) << c.Seconds;
}

}  // namespace
}  // namespace quenvar
