// IPv6 addresses in the text form of RFC 5952, from their sixteen bytes.

#include <gtest/gtest.h>

#include "Bytes.h"
#include "CompressedIPv6.h"

namespace quenvar {
namespace {

// Turns sixteen address bytes, written as hex, into text with CompressedIPv6Text and compares the
// result with the expected spelling. The table covers which run of zero groups becomes "::", how
// single groups are written, and when the last four bytes appear as a dotted quad.
struct AddressCase {
    const char* Label;
    const char* Hex;  // the sixteen address bytes
    const char* Text;
};

// In the longest-run case the groups are 2001,0,0,1,0,0,0,1: the run of three wins over the
// earlier run of two, giving 2001:0:0:1::1.
const AddressCase AddressCases[] = {
    {"documentation address", "20010db8 00000000 00000000 00000001", "2001:db8::1"},
    {"unspecified", "00000000 00000000 00000000 00000000", "::"},
    {"loopback", "00000000 00000000 00000000 00000001", "::1"},
    {"zeros at the end", "20010db8 00000000 00000000 00000000", "2001:db8::"},
    {"no zero group: leading zeros dropped, lower case", "20010DB8 0A0B00C0 0D000E0F 1000ABCD",
     "2001:db8:a0b:c0:d00:e0f:1000:abcd"},
    {"a single zero group is written as 0", "20010db8 00000001 00010001 00010001", "2001:db8:0:1:1:1:1:1"},
    {"the longest run is shortened", "20010000 00000001 00000000 00000001", "2001:0:0:1::1"},
    {"the first of equal runs is shortened", "20010db8 00000000 00010000 00000001", "2001:db8::1:0:0:1"},
    {"IPv4-mapped as a dotted quad", "00000000 00000000 0000ffff c0000201", "::ffff:192.0.2.1"},
    {"IPv4-compatible is not mixed", "00000000 00000000 00000000 c0000201", "::c000:201"},
    {"link-local", "fe800000 00000000 00000000 00000001", "fe80::1"},
};

TEST(CompressedIPv6Text, TableOfAddresses) {
    for (const auto& c : AddressCases) {
        const TBytes bytes = FromHex(c.Hex);
        // The fixed-size span below needs exactly sixteen bytes, so a mistyped row must end the
        // test here and not merely be reported.
        ASSERT_EQ(bytes.size(), 16u) << c.Label;
        EXPECT_EQ(CompressedIPv6Text(std::span<const std::uint8_t, 16>(bytes.data(), 16)), c.Text) << c.Label;
    }
}

}  // namespace
}  // namespace quenvar
