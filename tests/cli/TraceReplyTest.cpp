// A trace's stored reply read for showing: its records section by section,
// the OPT record left out and its RCODE bits joined; a reply whose records
// cannot all be read shows none of them, and says why.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"
#include "TraceReply.h"

namespace quenvar::cli {
namespace {

using ::testing::HasSubstr;

// The question www.clean.test. A at offset 12; "clean" begins at 16 (0xC010).
const std::string WwwCleanA = "03777777 05636c65616e 0474657374 00 0001 0001 ";

TEST(TraceReplyTest, ShowsEachSectionsRecordsWithoutTheOptRecord) {
    // NXDOMAIN (3) with the extended RCODE 1 (BADVERS, 19 in all): the SOA in
    // authority, ns1's glue and the OPT record in additional.
    const TShownReply reply = ReadShownReply(FromHex(
        "0000 8403 0001 0000 0001 0002 " + WwwCleanA +
        "C010 0006 0001 0000012c 001c 036e7331 C010 C010 00000001 00000e10 00000384 00127500 0000012c "
        "036e7331 C010 0001 0001 00000e10 0004 7f000006 "
        "00 0029 04d0 01000000 0000"));
    EXPECT_EQ(reply.Unreadable, "");
    EXPECT_EQ(reply.RCode, 19);
    EXPECT_THAT(SectionRecords(reply, TSection::Answer), ::testing::IsEmpty());
    const std::vector<const TResultRecord*> authority = SectionRecords(reply, TSection::Authority);
    ASSERT_EQ(authority.size(), 1u);
    EXPECT_EQ(authority[0]->TypeCode, 6);
    const std::vector<const TResultRecord*> additional = SectionRecords(reply, TSection::Additional);
    ASSERT_EQ(additional.size(), 1u);
    EXPECT_EQ(additional[0]->Name, "ns1.clean.test");
}

struct UnreadableCase {
    const char* Name;
    std::string Hex;
    const char* Why;  // a part of the words that say why no record is shown
};

const UnreadableCase UnreadableCases[] = {
    {"an A record of 5 bytes, the answer before it whole",
     "0000 8400 0001 0002 0000 0000 " + WwwCleanA + "C00C 0001 0001 00000e10 0004 c0000201 " +
         "C00C 0001 0001 00000e10 0005 c000020100",
     "5 bytes long"},
    {"a reply that ends inside its second answer",
     "0000 8400 0001 0002 0000 0000 " + WwwCleanA + "C00C 0001 0001 00000e10 0004 c0000201 C00C 0001", "answer"},
    {"an NXDOMAIN whose SOA runs past the reply",
     "0000 8403 0001 0000 0001 0000 " + WwwCleanA + "C010 0006 0001 0000012c 001c 036e7331 C010", "SOA"},
};

TEST(TraceReplyTest, ShowsNoRecordOfAReplyThatCannotBeReadWhole) {
    for (const UnreadableCase& unreadable : UnreadableCases) {
        SCOPED_TRACE(unreadable.Name);
        const TShownReply reply = ReadShownReply(FromHex(unreadable.Hex));
        EXPECT_THAT(reply.Unreadable, HasSubstr(unreadable.Why));
        for (const TSection section : {TSection::Answer, TSection::Authority, TSection::Additional})
            EXPECT_THAT(SectionRecords(reply, section), ::testing::IsEmpty());
        EXPECT_TRUE(reply.Message->Header.HasFlag(TDNSHeader::FlagAuthoritative));
    }
}

}  // namespace
}  // namespace quenvar::cli
