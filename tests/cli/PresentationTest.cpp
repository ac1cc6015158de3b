// Records of a reply as zone-file lines, record data, window lines and JSON.
// Each fixture is a reply as the server sends it, taken in by the resolver.

#include <gtest/gtest.h>

#include <string>

#include "Presentation.h"
#include "ReplyFixture.h"

namespace quenvar::cli {
namespace {

using testing::ResolverAfterReply;

// Header of a reply with no question and one answer record (ID 0x1234).
constexpr const char* OneRecordHeader = "1234 8180 0000 0001 0000 0000 ";
// host.example as uncompressed labels.
constexpr const char* HostExample = "04 686f7374 07 6578616d706c65 00 ";
// TYPE A, CLASS IN, TTL 3600, RDLENGTH 4, 192.0.2.1.
constexpr const char* ARecordFields = "0001 0001 00000e10 0004 c0000201";

struct RecordCase {
    const char* Label;
    std::string Record;      // owner name and record fields, in hex
    const char* ZoneFile;    // the default line
    const char* Short;       // the --short line
    const char* Window;      // the --window line; empty when the window lists none
};

const RecordCase RecordCases[] = {
    {"A record", std::string(HostExample) + ARecordFields,
     "host.example. 3600 IN A 192.0.2.1", "192.0.2.1", "TARecord: host.example resolves to IP address 192.0.2.1"},
    {"A record with three data bytes", std::string(HostExample) + "0001 0001 00000e10 0003 c00002",
     "host.example. 3600 IN TYPE1 \\# 3 c00002", "\\# 3 c00002", "TARecord: host.example resolves to IP address "},
    {"A record with five data bytes", std::string(HostExample) + "0001 0001 00000e10 0005 c000020101",
     "host.example. 3600 IN TYPE1 \\# 5 c000020101", "\\# 5 c000020101",
     "TARecord: host.example resolves to IP address 192.0.2.1"},
    {"A record of class CH is not an IN address", std::string(HostExample) + "0001 0003 00000e10 0004 c0000201",
     "host.example. 3600 CH TYPE1 \\# 4 c0000201", "\\# 4 c0000201",
     "TARecord: host.example resolves to IP address 192.0.2.1"},
    {"MX record in the generic form", std::string(HostExample) + "000f 0001 0000012c 0008 000a 046d61696c 00",
     "host.example. 300 IN TYPE15 \\# 8 000a046d61696c00", "\\# 8 000a046d61696c00", ""},
    {"unknown type and class", std::string(HostExample) + "0063 0005 00000000 0001 ff",
     "host.example. 0 CLASS5 TYPE99 \\# 1 ff", "\\# 1 ff", ""},
    {"empty data", std::string(HostExample) + "000a 0001 00000e10 0000",
     "host.example. 3600 IN TYPE10 \\# 0", "\\# 0", ""},
    {"largest TTL", std::string(HostExample) + "0010 0001 ffffffff 0002 0161",
     "host.example. 4294967295 IN TYPE16 \\# 2 0161", "\\# 2 0161", ""},
    {"data cut short by the end of the reply: the bytes present", std::string(HostExample) + "0001 0001 00000e10 0004 c000",
     "host.example. 3600 IN TYPE1 \\# 2 c000", "\\# 2 c000", "TARecord: host.example resolves to IP address "},
    {"root owner", std::string("00 ") + ARecordFields,
     ". 3600 IN A 192.0.2.1", "192.0.2.1", "TARecord:  resolves to IP address 192.0.2.1"},
    {"control byte, space and a byte above 0x7E in the owner", std::string("05 61012062c3 00 ") + ARecordFields,
     "a\\001\\032b\\195. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: a\\001 b\\195 resolves to IP address 192.0.2.1"},
    {"backslash, DEL and dot inside a label", std::string("03 5c7f2e 00 ") + ARecordFields,
     "\\\\\\127.. 3600 IN A 192.0.2.1", "192.0.2.1", "TARecord: \\\\127. resolves to IP address 192.0.2.1"},
};

TEST(PresentRecord, TableOfRecords) {
    for (const auto& c : RecordCases) {
        const auto resolver = ResolverAfterReply(OneRecordHeader + c.Record);
        ASSERT_EQ(resolver->Results.Count(), 1) << c.Label;
        const TResultRecord& record = resolver->Results.Items(0);
        EXPECT_EQ(PresentRecord(record), c.ZoneFile) << c.Label;
        EXPECT_EQ(PresentData(record), c.Short) << c.Label;
        EXPECT_EQ(WindowLine(record), c.Window) << c.Label;
    }
}

// Two answers, an authority NS record and an additional A record for the NS,
// names compressed against the question (offset 17 is "example").
constexpr const char* FullReply =
    "abcd 8180 0001 0002 0001 0001 "
    "04686f7374 076578616d706c65 00 0001 0001 "  // question host.example A IN
    "c00c 0001 0001 00000e10 0004 c0000201 "     // host.example A 192.0.2.1
    "c00c 0001 0001 00000e10 0004 c0000202 "     // host.example A 192.0.2.2
    "c011 0002 0001 00015180 0006 036e7331c011 " // example NS ns1.example
    "036e7331c011 0001 0001 00015180 0004 c0000235";  // ns1.example A 192.0.2.53

TEST(PresentLookup, EveryFormatListsTheRecordsInReplyOrder) {
    const auto resolver = ResolverAfterReply(FullReply);
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::ZoneFile),
              "host.example. 3600 IN A 192.0.2.1\n"
              "host.example. 3600 IN A 192.0.2.2\n"
              "example. 86400 IN TYPE2 \\# 6 036e7331c011\n"
              "ns1.example. 86400 IN A 192.0.2.53\n");
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::Short),
              "192.0.2.1\n192.0.2.2\n\\# 6 036e7331c011\n192.0.2.53\n");
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::Window),
              "TARecord: host.example resolves to IP address 192.0.2.1\n"
              "TARecord: host.example resolves to IP address 192.0.2.2\n"
              "TARecord: ns1.example resolves to IP address 192.0.2.53\n");
}

TEST(PresentLookup, AReplyWithoutRecordsPrintsNothing) {
    const auto resolver = ResolverAfterReply("abcd 8180 0001 0000 0000 0000 04686f7374076578616d706c6500 0001 0001");
    for (auto format : {TOutputFormat::ZoneFile, TOutputFormat::Short, TOutputFormat::Window})
        EXPECT_EQ(PresentLookup(*resolver, format), "");
}

TEST(LookupAsJson, HeaderQuestionAndEveryFieldOfEveryRecord) {
    const auto resolver = ResolverAfterReply(
        "abcd 8580 0001 0003 0000 0000 "
        "04686f7374 076578616d706c65 00 0001 0001 "  // question host.example A IN
        "c00c 0001 0001 00000e10 0004 c0000201 "     // host.example A 192.0.2.1
        "c00c 0001 0001 00000e10 0003 c00002 "       // host.example A, three bytes only
        "04 6101e922 c00c 0063 0001 0000003c 0002 beef",  // "a\x01\xe9\"".host.example TYPE99
        "ns.example", 5353);
    EXPECT_EQ(LookupAsJson(*resolver), R"({
  "server": "ns.example",
  "port": 5353,
  "header": {"id": 43981, "flags": 34176, "rcode": 0, "qdCount": 1, "anCount": 3, "nsCount": 0, "arCount": 0},
  "question": {"name": "host.example", "typeCode": 1, "type": "A", "classCode": 1, "class": "IN"},
  "records": [
    {"className": "TARecord", "name": "host.example", "typeCode": 1, "type": "A", "recordType": "qtA", "classCode": 1, "class": "IN", "ttl": 3600, "rdataLength": 4, "rdata": "c0000201", "ipAddress": "192.0.2.1"},
    {"className": "TARecord", "name": "host.example", "typeCode": 1, "type": "A", "recordType": "qtA", "classCode": 1, "class": "IN", "ttl": 3600, "rdataLength": 3, "rdata": "c00002", "ipAddress": ""},
    {"className": "TResultRecord", "name": "a\u0001\u00e9\".host.example", "typeCode": 99, "type": "TYPE99", "recordType": "qtA", "classCode": 1, "class": "IN", "ttl": 60, "rdataLength": 2, "rdata": "beef"}
  ]
}
)");
}

TEST(LookupAsJson, AReplyWithoutRecordsHasNoQuestionAndAnEmptyList) {
    const auto resolver = ResolverAfterReply("abcd 8180 0001 0000 0000 0000 04686f7374076578616d706c6500 0001 0001");
    EXPECT_EQ(LookupAsJson(*resolver), R"({
  "server": "192.0.2.53",
  "port": 53,
  "header": {"id": 43981, "flags": 33152, "rcode": 0, "qdCount": 1, "anCount": 0, "nsCount": 0, "arCount": 0},
  "question": null,
  "records": []
}
)");
}

struct ErrorCase {
    const char* Label;
    const char* Message;
    const char* Shown;
};

const ErrorCase ErrorCases[] = {
    {"a letter at the end gets a dot", "DNS Server Reports Query Name Error", "DNS Server Reports Query Name Error."},
    {"a digit at the end gets a dot", "Invalid Packet Size 3", "Invalid Packet Size 3."},
    {"a dot at the end stays alone", "Connect timed out.", "Connect timed out."},
    {"a closing parenthesis gets none", "List index out of bounds (7)", "List index out of bounds (7)"},
    {"a socket error's CR LF becomes a line break", "Socket Error # 111\r\nConnection refused",
     "Socket Error # 111\nConnection refused."},
    {"an empty message stays empty", "", ""},
};

TEST(ErrorText, AsTheErrorBoxShowsIt) {
    for (const auto& c : ErrorCases) EXPECT_EQ(ErrorText(c.Message), c.Shown) << c.Label;
}

}  // namespace
}  // namespace quenvar::cli
