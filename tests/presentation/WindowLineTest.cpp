// The lookup window's line for a record, shared by the window and
// quenvar-cli --window.

#include <gtest/gtest.h>

#include "WindowLine.h"

namespace quenvar {
namespace {

TEST(WindowLine, AnARecordGivesItsLine) {
    TARecord record;
    record.Name = "www.quenvar.test";
    record.IPAddress = "192.0.2.80";
    EXPECT_EQ(WindowLine(record), "TARecord: www.quenvar.test resolves to IP address 192.0.2.80");
}

TEST(WindowLine, ALineBreakInTheNameStaysOnTheLine) {
    TARecord record;
    record.Name = "a\nTARecord: forged.quenvar.test";
    record.IPAddress = "192.0.2.80";
    EXPECT_EQ(WindowLine(record), "TARecord: a\\010TARecord: forged.quenvar.test resolves to IP address 192.0.2.80");
}

TEST(WindowLine, OtherRecordsAreNotListed) {
    TRDATARecord plainAddress;  // an address record that is no TARecord
    plainAddress.IPAddress = "192.0.2.80";
    EXPECT_EQ(WindowLine(TAAAARecord()), "");
    EXPECT_EQ(WindowLine(TResultRecord()), "");
    EXPECT_EQ(WindowLine(plainAddress), "");
}

}  // namespace
}  // namespace quenvar
