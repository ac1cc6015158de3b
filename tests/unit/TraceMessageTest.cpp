// A reply in the walk's form: names lower case and fully qualified, the
// values of the records the walk reads taken from the decoded records, the
// OPT record's RCODE bits joined and the OPT and TSIG records left out; and
// the replies whose records the walk cannot use, each refused whole.

#include <gtest/gtest.h>

#include <string>

#include "Bytes.h"
#include "Exceptions.h"
#include "TraceMessage.h"

namespace quenvar {
namespace {

// Question "WWW.Sub.Test. A IN", header id 1234, QR, one question.
const std::string Question = "03575757 03537562 0454657374 00 0001 0001";

TEST(TraceMessageTest, TakesTheWalksFormFromTheDecodedRecords) {
    const TTraceMessage message = ReadTraceMessage(FromHex(
        "1234 8401 0001 0002 0002 0003" + Question +
        // WWW.Sub.Test. CNAME A.Sub.Test.
        "03575757 03537562 0454657374 00 0005 0001 0000012c 000c 0141 03537562 0454657374 00"
        // a.sub.test. AAAA 2001:db8::1
        "0161 03737562 0474657374 00 001c 0001 0000012c 0010 20010db8000000000000000000000001"
        // sub.test. SOA ns.sub.test. admin.sub.test. 2027010201 1 2 3 4
        "03737562 0474657374 00 0006 0001 0000012c 0031 026e73 03737562 0474657374 00"
        "0561646d696e 03737562 0474657374 00 78d1b899 00000001 00000002 00000003 00000004"
        // sub.test. DNAME Other.Test.
        "03737562 0474657374 00 0027 0001 0000012c 000c 054f74686572 0454657374 00"
        // ns.sub.test. A 192.0.2.1
        "026e73 03737562 0474657374 00 0001 0001 0000012c 0004 c0000201"
        // OPT, extended RCODE 1
        "00 0029 04d0 01000000 0000"
        // key.test. TSIG, its data beside the point here
        "036b6579 0474657374 00 00fa 00ff 00000000 0003 000000"));

    EXPECT_EQ(message.RCode, 17);  // the OPT record's 1, then the header's FORMERR
    EXPECT_TRUE(message.Authoritative);
    ASSERT_EQ(message.Question.size(), 1u);
    EXPECT_EQ(message.Question[0], (TTraceQuestion{"www.sub.test.", 1, 1}));
    ASSERT_EQ(message.Answer.size(), 2u);
    EXPECT_EQ(message.Answer[0].Owner, "www.sub.test.");
    EXPECT_EQ(message.Answer[0].Target, "a.sub.test.");
    EXPECT_EQ(message.Answer[1].Address, "2001:db8::1");
    EXPECT_EQ(message.Answer[1].Data.size(), 16u);
    ASSERT_EQ(message.Authority.size(), 2u);
    EXPECT_EQ(message.Authority[0].Serial, 2027010201u);
    EXPECT_EQ(message.Authority[1].Target, "other.test.");
    ASSERT_EQ(message.Additional.size(), 1u);
    EXPECT_EQ(message.Additional[0].Owner, "ns.sub.test.");
    EXPECT_EQ(message.Additional[0].Address, "192.0.2.1");
    EXPECT_EQ(message.Additional[0].TTL, 300u);
}

struct UnusableCase {
    const char* Name;
    std::string Hex;
};

const UnusableCase UnusableCases[] = {
    {"a header alone that counts entries", "1234 8400 0001 0001 0000 0000"},
    {"an A record of 5 bytes",
     "1234 8400 0001 0001 0000 0000" + Question + "03575757 03537562 0454657374 00 0001 0001 0000012c 0005 c000020100"},
    {"an AAAA record of 4 bytes",
     "1234 8400 0001 0001 0000 0000" + Question + "03575757 03537562 0454657374 00 001c 0001 0000012c 0004 c0000201"},
    {"an NS record with a byte behind its name",
     "1234 8000 0001 0000 0001 0000" + Question + "03737562 0474657374 00 0002 0001 0000012c 000a 026e73 0474657374 00 00"},
    {"an SOA record without its numbers",
     "1234 8400 0001 0000 0001 0000" + Question + "03737562 0474657374 00 0006 0001 0000012c 0002 00 00"},
    {"a record's data past the end of the reply",
     "1234 8400 0001 0001 0000 0000" + Question + "03575757 03537562 0454657374 00 0001 0001 0000012c 0004 c000"},
};

TEST(TraceMessageTest, RefusesAReplyWhoseRecordsTheWalkCannotUse) {
    for (const UnusableCase& unusable : UnusableCases) {
        SCOPED_TRACE(unusable.Name);
        EXPECT_THROW(ReadTraceMessage(FromHex(unusable.Hex)), EIdMalformedReply);
    }
}

}  // namespace
}  // namespace quenvar
