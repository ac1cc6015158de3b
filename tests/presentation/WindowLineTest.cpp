// The lookup window's line for a record, shared by the window and
// quenvar-cli --window. Each fixture is one record as it stands in a reply.

#include <gtest/gtest.h>

#include <string>

#include "IdQuenvar.h"
#include "WindowLine.h"

namespace quenvar {
namespace {

// A reply header without question and one answer: records start at 12.
const std::string kHeader = "1234 8180 0000 0001 0000 0000 ";
// The owner www.quenvar.test.
const std::string kWww = "03 777777 07 7175656e766172 04 74657374 00 ";
// TYPE A, CLASS IN, TTL 3600, then RDLENGTH and data.
const std::string kAIn = "0001 0001 00000e10 ";

struct LineCase {
    const char* Label;
    std::string Record;  // owner name and record fields, in hex
    const char* Line;    // empty when the window lists none
};

const LineCase LineCases[] = {
    {"an A record", kWww + kAIn + "0004 c0000250", "TARecord: www.quenvar.test resolves to IP address 192.0.2.80"},
    {"the root as owner", "00 " + kAIn + "0004 c0000250", "TARecord:  resolves to IP address 192.0.2.80"},
    // The name is written as the zone-file lines write it (without the final
    // dot): no byte of it can end the line or pass for the line's own words.
    {"a line break in the owner", "0d 610a54415265636f72643a2078 00 " + kAIn + "0004 c0000250",
     "TARecord: a\\010TARecord:\\032x resolves to IP address 192.0.2.80"},
    {"the four characters \\010 in the owner: another line than the line break",
     "10 615c30313054415265636f72643a2078 00 " + kAIn + "0004 c0000250",
     "TARecord: a\\\\010TARecord:\\032x resolves to IP address 192.0.2.80"},
    {"an owner that would forge the end of the line",
     "20 78207265736f6c76657320746f204950206164647265737320362e362e362e36 00 " + kAIn + "0004 c0000250",
     "TARecord: x\\032resolves\\032to\\032IP\\032address\\0326\\.6\\.6\\.6 resolves to IP address 192.0.2.80"},
    {"www.bank as one label", "08 7777772e62616e6b 04 74657374 00 " + kAIn + "0004 c0000250",
     "TARecord: www\\.bank.test resolves to IP address 192.0.2.80"},
    {"zone-file syntax and a byte above 0x7E", "04 403b22e9 00 " + kAIn + "0004 c0000250",
     "TARecord: \\@\\;\\\"\\233 resolves to IP address 192.0.2.80"},
    // Data of any other size than four bytes are no address.
    {"an A record of 5 bytes", kWww + kAIn + "0005 c000025001", ""},
    {"an A record of 3 bytes", kWww + kAIn + "0003 c00002", ""},
    {"an A record without data", kWww + kAIn + "0000", ""},
    {"an A record cut short by the end of the reply", kWww + kAIn + "0004 c000", ""},
    // The window lists A records only.
    {"an AAAA record", kWww + "001c 0001 00000e10 0010 20010db8000000000000000000000001", ""},
    {"a CNAME record", kWww + "0005 0001 00000e10 0002 c00c", ""},
};

TEST(WindowLine, TableOfRecords) {
    for (const auto& c : LineCases) {
        const TBytes reply = FromHex(kHeader + c.Record);
        TQueryResult results;
        std::int32_t position = 12;
        results.ParseRecord(reply, position);
        EXPECT_EQ(WindowLine(results.Items(0)), c.Line) << c.Label;
    }
}

// A record object made by hand, not read from a reply, is listed by its fields.
TEST(WindowLine, ARecordMadeByHand) {
    TARecord record;
    record.Name = "www.quenvar.test";
    record.IPAddress = "192.0.2.80";
    EXPECT_EQ(WindowLine(record), "TARecord: www.quenvar.test resolves to IP address 192.0.2.80");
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
