// The two integer helpers for wire integers and the byte-order conversions
// that go with them.

#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "IdGlobalProtocols.h"

namespace quenvar {
namespace {

// Pins the byte order of the two helpers: the first byte in the buffer or argument list is the
// least significant one, so wire order comes out only when they are combined with HostToNetwork or
// NetworkToHost.
TEST(StoreWordAt, StoresLowByteFirstAndTouchesNothingElse) {
    TBytes buffer = FromHex("AA BB CC DD");
    StoreWordAt(0x1234, buffer, 1);
    EXPECT_EQ(ToHex(buffer), "aa3412dd");
}

TEST(StoreWordAt, NetworkOrderValueLandsMostSignificantFirst) {
    TBytes buffer(2);
    StoreWordAt(HostToNetwork(std::uint16_t{0xABCD}), buffer, 0);
    EXPECT_EQ(ToHex(buffer), "abcd");
}

TEST(BytesToInt32, FirstByteIsTheLeastSignificant) {
    EXPECT_EQ(BytesToInt32(0x01, 0x02, 0x03, 0x04), 0x04030201u);
}

TEST(BytesToInt32, ThroughNetworkToHostGivesTheBigEndianValue) {
    struct Case {
        const char* name;
        const char* bytes;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"ttl 3600", "00 00 0E 10", 3600},
        {"address 192.168.0.1", "C0 A8 00 01", 0xC0A80001},
        {"all ones", "FF FF FF FF", 0xFFFFFFFF},
        {"zero", "00 00 00 00", 0},
    };
    for (const auto& c : cases) {
        const TBytes b = FromHex(c.bytes);
        // For 3600 the bytes 00 00 0E 10 combine to 0x100E0000, and the conversion swaps that to
        // 0x00000E10; without it the value would read byte-reversed.
        EXPECT_EQ(NetworkToHost(BytesToInt32(b[0], b[1], b[2], b[3])), c.value) << c.name;
        EXPECT_EQ(BytesToInt32(b[0], b[1], b[2], b[3]), HostToNetwork(c.value)) << c.name << ", the other way";
    }
}

}  // namespace
}  // namespace quenvar
