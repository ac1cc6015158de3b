// Records of a reply as zone-file lines, record data, window lines and JSON.
// Each fixture is a reply as the server sends it, taken in by the resolver.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "JsonOutput.h"
#include "LookupText.h"
#include "RecordText.h"
#include "ReplyFixture.h"
#include "WindowLine.h"

namespace quenvar::cli {
namespace {

using testing::ResolverAfterReply;

// Header of a reply with no question and one answer record (ID 0x1234).
constexpr const char* OneRecordHeader = "1234 8180 0000 0001 0000 0000 ";
// host.example as uncompressed labels at offset 12; "example" is at 17.
constexpr const char* HostExample = "04 686f7374 07 6578616d706c65 00 ";
// TYPE A, CLASS IN, TTL 3600, RDLENGTH 4, 192.0.2.1.
constexpr const char* ARecordFields = "0001 0001 00000e10 0004 c0000201";

// One row of a presentation table: the wire form of a single answer record and the three texts
// expected of it. ExpectPresented puts OneRecordHeader before the record, takes the bytes in as a
// reply and compares all three texts. A row that leaves Window out still checks something: the
// default "" says that the window must list no line for that record.
struct RecordCase {
    const char* Label;
    // The record starts at offset 12, right after the 12-byte header, and the pointers in the rows
    // count on that: c00c points to offset 12, the owner name, and c011 to offset 17. A longer
    // header or a question in front would make them point elsewhere.
    std::string Record;      // owner name and record fields, in hex
    const char* ZoneFile;    // the default line
    const char* Short;       // the --short line
    const char* Window = "";  // the --window line; empty when the window lists none
};

// Puts the 14 bytes of host.example before TYPE, CLASS, TTL, RDLENGTH and the data. RDLENGTH is
// written by hand and not worked out from the data, so a row whose data change needs a new length
// too, unless the mismatch is what it tests.
std::string HostRecord(const char* fields) { return std::string(HostExample) + fields; }

// A and AAAA data are written as an address only when the length is exactly 4 or 16 bytes and the
// class is IN; otherwise the line falls back to the type number, \#, the byte count and the hex.
// The count is of the bytes present: a record that announces 4 but holds 2 gives \# 2. The window
// line asks for four bytes but not for class IN, so the CH record still gets one. In the WKS bit
// map the highest bit of a byte is its lowest port: 0x40 in byte 3 is 3*8+1 = 25, and 0x80 in byte
// 10 is port 80.
const RecordCase AddressCases[] = {
    {"A record", HostRecord(ARecordFields), "host.example. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: host.example resolves to IP address 192.0.2.1"},
    // Data of the wrong size are no address: the window lists no line for them.
    {"A record with three data bytes", HostRecord("0001 0001 00000e10 0003 c00002"),
     "host.example. 3600 IN TYPE1 \\# 3 c00002", "\\# 3 c00002"},
    {"A record with five data bytes", HostRecord("0001 0001 00000e10 0005 c000020101"),
     "host.example. 3600 IN TYPE1 \\# 5 c000020101", "\\# 5 c000020101"},
    {"A record without data", HostRecord("0001 0001 00000e10 0000"), "host.example. 3600 IN TYPE1 \\# 0", "\\# 0"},
    {"A record of class CH is not an IN address", HostRecord("0001 0003 00000e10 0004 c0000201"),
     "host.example. 3600 CH TYPE1 \\# 4 c0000201", "\\# 4 c0000201",
     "TARecord: host.example resolves to IP address 192.0.2.1"},
    {"data cut short by the end of the reply: the bytes present", HostRecord("0001 0001 00000e10 0004 c000"),
     "host.example. 3600 IN TYPE1 \\# 2 c000", "\\# 2 c000"},
    {"AAAA in the compressed form", HostRecord("001c 0001 00000e10 0010 20010db8000000000000000000000001"),
     "host.example. 3600 IN AAAA 2001:db8::1", "2001:db8::1"},
    {"AAAA with 15 data bytes", HostRecord("001c 0001 00000e10 000f 20010db80000000000000000000000"),
     "host.example. 3600 IN TYPE28 \\# 15 20010db80000000000000000000000", "\\# 15 20010db80000000000000000000000"},
    {"AAAA with 17 data bytes", HostRecord("001c 0001 00000e10 0011 20010db8000000000000000000000001ff"),
     "host.example. 3600 IN TYPE28 \\# 17 20010db8000000000000000000000001ff",
     "\\# 17 20010db8000000000000000000000001ff"},
    {"AAAA of class CH is not an IN address", HostRecord("001c 0003 00000e10 0010 20010db8000000000000000000000001"),
     "host.example. 3600 CH TYPE28 \\# 16 20010db8000000000000000000000001",
     "\\# 16 20010db8000000000000000000000001"},
    {"WKS with the ports of its bit map", HostRecord("000b 0001 00000e10 0010 c0000250 06 00000040 00000000 000080"),
     "host.example. 3600 IN WKS 192.0.2.80 6 25 80", "192.0.2.80 6 25 80"},
    {"WKS without a bit map", HostRecord("000b 0001 00000e10 0005 c0000250 11"),
     "host.example. 3600 IN WKS 192.0.2.80 17", "192.0.2.80 17"},
    {"WKS with four data bytes", HostRecord("000b 0001 00000e10 0004 c0000250"),
     "host.example. 3600 IN TYPE11 \\# 4 c0000250", "\\# 4 c0000250"},
};

// Names in the data are expanded through their pointers: 04 6d61696c c00c is "mail" followed by
// the name at offset 12, so mail.host.example. The fields must use up the data exactly. MX data of
// 000a 00 ff hold a preference of 10 and the root name, but the byte ff is left over, so the whole
// record is written in the generic form with its raw bytes. Characters with a meaning in zone
// files, such as a semicolon or a parenthesis, get a backslash.
const RecordCase NameDataCases[] = {
    {"NS with a label and a pointer", HostRecord("0002 0001 00000e10 0006 036e7331 c011"),
     "host.example. 3600 IN NS ns1.example.", "ns1.example."},
    {"CNAME as a lone pointer", HostRecord("0005 0001 00000e10 0002 c011"),
     "host.example. 3600 IN CNAME example.", "example."},
    {"PTR to the root", HostRecord("000c 0001 00000e10 0001 00"), "host.example. 3600 IN PTR .", "."},
    {"MD", HostRecord("0003 0001 00000e10 0004 0161 c011"), "host.example. 3600 IN MD a.example.", "a.example."},
    {"MF", HostRecord("0004 0001 00000e10 0004 0162 c011"), "host.example. 3600 IN MF b.example.", "b.example."},
    {"MB", HostRecord("0007 0001 00000e10 0002 c00c"), "host.example. 3600 IN MB host.example.", "host.example."},
    {"MG", HostRecord("0008 0001 00000e10 0004 0163 c011"), "host.example. 3600 IN MG c.example.", "c.example."},
    {"MR", HostRecord("0009 0001 00000e10 0004 0164 c011"), "host.example. 3600 IN MR d.example.", "d.example."},
    {"MX with a pointer", HostRecord("000f 0001 0000012c 0009 000a 046d61696c c00c"),
     "host.example. 300 IN MX 10 mail.host.example.", "10 mail.host.example."},
    {"MX with a byte left over", HostRecord("000f 0001 0000012c 0004 000a 00 ff"),
     "host.example. 300 IN TYPE15 \\# 4 000a00ff", "\\# 4 000a00ff"},
    {"MINFO", HostRecord("000e 0001 00000e10 0007 02726d c011 c011"),
     "host.example. 3600 IN MINFO rm.example. example.", "rm.example. example."},
    {"SOA with its seven fields in zone order",
     HostRecord("0006 0001 00000e10 001b c011 026869 c011 00000001 00000002 00000003 00000004 00000005"),
     "host.example. 3600 IN SOA example. hi.example. 1 2 3 4 5", "example. hi.example. 1 2 3 4 5"},
    {"zone-file syntax in a name of the data", HostRecord("0005 0001 00000e10 0006 04 613b6228 00"),
     "host.example. 3600 IN CNAME a\\;b\\(.", "a\\;b\\(."},
    // The library writes a dot inside a label as \. and a backslash as \\;
    // the output keeps both as they are, escaped once.
    {"a dot and a backslash inside a label of the data", HostRecord("0005 0001 00000e10 0007 04 612e5c62 c011"),
     "host.example. 3600 IN CNAME a\\.\\\\b.example.", "a\\.\\\\b.example."},
    {"MX to a name whose first label holds a dot", HostRecord("000f 0001 0000012c 000d 000a 08 7777772e62616e6b c011"),
     "host.example. 300 IN MX 10 www\\.bank.example.", "10 www\\.bank.example."},
};

// Each string is a length byte and its content, and comes out in quotes of its own, so an empty
// string stays visible as "". A quote and a backslash get a backslash before them, and 0xE9
// becomes its three-digit decimal code, \233. TXT data need at least one string and HINFO exactly
// two; otherwise the generic form is used. The TTL ffffffff must print as 4294967295, which holds
// only while it is handled as an unsigned 32-bit number.
const RecordCase StringCases[] = {
    {"TXT with an empty string, a quote, a backslash and a byte above 0x7E",
     HostRecord("0010 0001 00000e10 000c 03616263 00 0422615c62 01e9"),
     "host.example. 3600 IN TXT \"abc\" \"\" \"\\\"a\\\\b\" \"\\233\"", "\"abc\" \"\" \"\\\"a\\\\b\" \"\\233\""},
    {"TXT without any string", HostRecord("0010 0001 00000e10 0000"), "host.example. 3600 IN TYPE16 \\# 0",
     "\\# 0"},
    {"largest TTL", HostRecord("0010 0001 ffffffff 0002 0161"), "host.example. 4294967295 IN TXT \"a\"", "\"a\""},
    {"HINFO", HostRecord("000d 0001 00000e10 000a 03783836 054c696e7578"),
     "host.example. 3600 IN HINFO \"x86\" \"Linux\"", "\"x86\" \"Linux\""},
    {"HINFO with a third string", HostRecord("000d 0001 00000e10 0006 0161 0162 0163"),
     "host.example. 3600 IN TYPE13 \\# 6 016101620163", "\\# 6 016101620163"},
};

// A class or type without a name is written by number, as in CLASS5 and TYPE99. The root owner is
// "." in the zone-file line, while the window drops the final dot and is left with an empty name,
// hence the two spaces after "TARecord:". Only that last dot goes: for the label of backslash, DEL
// and dot, the escaped dot stays in the window line. The rows wrap their first literal in
// std::string because two string literals cannot be added.
const RecordCase OtherCases[] = {
    {"unknown type and class", HostRecord("0063 0005 00000000 0001 ff"), "host.example. 0 CLASS5 TYPE99 \\# 1 ff",
     "\\# 1 ff"},
    {"NULL has no decoder", HostRecord("000a 0001 00000e10 0000"), "host.example. 3600 IN TYPE10 \\# 0", "\\# 0"},
    {"root owner", std::string("00 ") + ARecordFields, ". 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord:  resolves to IP address 192.0.2.1"},
    // The window writes names as the zone-file lines do, without the final dot.
    {"control byte, space and a byte above 0x7E in the owner", std::string("05 61012062c3 00 ") + ARecordFields,
     "a\\001\\032b\\195. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: a\\001\\032b\\195 resolves to IP address 192.0.2.1"},
    {"backslash, DEL and dot inside a label", std::string("03 5c7f2e 00 ") + ARecordFields,
     "\\\\\\127\\.. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: \\\\\\127\\. resolves to IP address 192.0.2.1"},
    {"an owner @ that would read as the origin", std::string("01 40 00 ") + ARecordFields,
     "\\@. 3600 IN A 192.0.2.1", "192.0.2.1", "TARecord: \\@ resolves to IP address 192.0.2.1"},
};

// Owner names whose labels hold dots, backslashes, line breaks and spaces:
// each wire name has a text of its own, in every output form.
const RecordCase OwnerLabelCases[] = {
    {"www.bank as one label before example and test",
     std::string("08 7777772e62616e6b 07 6578616d706c65 04 74657374 00 ") + ARecordFields,
     "www\\.bank.example.test. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: www\\.bank.example.test resolves to IP address 192.0.2.1"},
    {"www, bank, example and test as four labels",
     std::string("03 777777 04 62616e6b 07 6578616d706c65 04 74657374 00 ") + ARecordFields,
     "www.bank.example.test. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: www.bank.example.test resolves to IP address 192.0.2.1"},
    {"a label holding byte 0x0A", std::string("01 0a 04 74657374 00 ") + ARecordFields,
     "\\010.test. 3600 IN A 192.0.2.1", "192.0.2.1", "TARecord: \\010.test resolves to IP address 192.0.2.1"},
    {"a label holding the four characters \\010", std::string("04 5c303130 04 74657374 00 ") + ARecordFields,
     "\\\\010.test. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: \\\\010.test resolves to IP address 192.0.2.1"},
    {"a label holding a backslash alone", std::string("01 5c 00 ") + ARecordFields, "\\\\. 3600 IN A 192.0.2.1",
     "192.0.2.1", "TARecord: \\\\ resolves to IP address 192.0.2.1"},
    {"a label holding two backslashes", std::string("02 5c5c 00 ") + ARecordFields,
     "\\\\\\\\. 3600 IN A 192.0.2.1", "192.0.2.1", "TARecord: \\\\\\\\ resolves to IP address 192.0.2.1"},
    // One label "x resolves to IP address 6.6.6.6": it cannot pass for the end
    // of a window line.
    {"an owner that would forge the rest of a window line",
     std::string("20 78207265736f6c76657320746f204950206164647265737320362e362e362e36 00 ") + ARecordFields,
     "x\\032resolves\\032to\\032IP\\032address\\0326\\.6\\.6\\.6. 3600 IN A 192.0.2.1", "192.0.2.1",
     "TARecord: x\\032resolves\\032to\\032IP\\032address\\0326\\.6\\.6\\.6 resolves to IP address 192.0.2.1"},
};

// Checks one row in all three forms from a single resolver. It has to return void, since ASSERT_EQ
// leaves the function with a plain return on failure. That return ends only this call, so the loop
// in the calling test goes on with the next row, and the label in each message tells which row
// failed.
void ExpectPresented(const RecordCase& c) {
    const auto resolver = ResolverAfterReply(OneRecordHeader + c.Record);
    // Must come before Items(0): a reply from which no record was collected would leave nothing to
    // read there. It also fails when a row's bytes are taken as more than one record.
    ASSERT_EQ(resolver->Results.Count(), 1) << c.Label;
    const TResultRecord& record = resolver->Results.Items(0);
    EXPECT_EQ(PresentRecord(record), c.ZoneFile) << c.Label;
    EXPECT_EQ(PresentData(record), c.Short) << c.Label;
    // Compared for every row, so a type that began to show up in the window would fail here even
    // though its row names no window text.
    EXPECT_EQ(WindowLine(record), c.Window) << c.Label;
}

TEST(PresentRecord, AddressRecords) {
    for (const auto& c : AddressCases) ExpectPresented(c);
}

TEST(PresentRecord, RecordsWhoseDataHoldNames) {
    for (const auto& c : NameDataCases) ExpectPresented(c);
}

TEST(PresentRecord, RecordsWhoseDataHoldCharacterStrings) {
    for (const auto& c : StringCases) ExpectPresented(c);
}

TEST(PresentRecord, TypesWithoutDecoderAndOwnerNames) {
    for (const auto& c : OtherCases) ExpectPresented(c);
}

TEST(PresentRecord, OwnerLabelsThatHoldDotsBackslashesAndControlBytes) {
    for (const auto& c : OwnerLabelCases) ExpectPresented(c);
}

// A length byte of 64 or more is an ordinary length.
TEST(PresentRecord, ATxtStringOf200BytesIsOneString) {
    // Two hex digits make a byte, so 400 sixes are 200 bytes of 0x66, the letter f.
    const std::string twoHundredFs(400, '6');
    // The string's length byte c8 is 200, and RDLENGTH 00c9 is 201 because it counts that byte as
    // well. In a domain name the two top bits of c8 would mark a compression pointer; in a
    // character string the whole byte is the length, and this reply fails if the two are mixed up.
    const auto resolver = ResolverAfterReply(OneRecordHeader + HostRecord("0010 0001 00000e10 00c9 c8") + twoHundredFs);
    EXPECT_EQ(PresentData(resolver->Results.Items(0)), "\"" + std::string(200, 'f') + "\"");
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

// The same four records go through three formats. The zone-file form puts a heading before each
// section that has records, in the order of the reply, and expands the compressed owner names, so
// c011 prints as example. and the TTL 00015180 as 86400.
TEST(PresentLookup, EachFormatTellsTheSectionsApart) {
    const auto resolver = ResolverAfterReply(FullReply);
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::ZoneFile),
              ";; ANSWER SECTION:\n"
              "host.example. 3600 IN A 192.0.2.1\n"
              "host.example. 3600 IN A 192.0.2.2\n"
              ";; AUTHORITY SECTION:\n"
              "example. 86400 IN NS ns1.example.\n"
              ";; ADDITIONAL SECTION:\n"
              "ns1.example. 86400 IN A 192.0.2.53\n");
    // Short prints the data of the answer section alone: neither the NS name nor the address of
    // ns1.example appears, and nothing marks that they were left out.
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::Short), "192.0.2.1\n192.0.2.2\n");
    // The window lists every A record of the reply, whatever its section.
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::Window),
              "TARecord: host.example resolves to IP address 192.0.2.1\n"
              "TARecord: host.example resolves to IP address 192.0.2.2\n"
              "TARecord: ns1.example resolves to IP address 192.0.2.53\n");
}

// NODATA: the name exists without records of the type; the zone's SOA comes
// in the authority section.
constexpr const char* NoDataReply =
    "abcd 8180 0001 0000 0001 0000 "
    "04686f7374 076578616d706c65 00 000f 0001 "
    "c011 0006 0001 0000012c 001b c011 026869 c011 00000001 00000002 00000003 00000004 00000005";

// The question asks for MX and the header counts no answers, so the first record of the reply
// already belongs to the authority section. A heading is printed only for a section that has
// records, which is why neither the answer nor the additional one shows up.
TEST(PresentLookup, AnAuthorityOnlyReplyHasNoAnswerComment) {
    const auto resolver = ResolverAfterReply(NoDataReply);
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::ZoneFile),
              ";; AUTHORITY SECTION:\n"
              "example. 300 IN SOA example. hi.example. 1 2 3 4 5\n");
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::Short), "");
}

// A reply that holds only its question yields an empty string, without a heading or a line break.
// JSON is not among the formats here because its document still carries the header and the
// question when there are no records.
TEST(PresentLookup, AReplyWithoutRecordsPrintsNothing) {
    const auto resolver = ResolverAfterReply("abcd 8180 0001 0000 0000 0000 04686f7374076578616d706c6500 0001 0001");
    for (auto format : {TOutputFormat::ZoneFile, TOutputFormat::Short, TOutputFormat::Window})
        EXPECT_EQ(PresentLookup(*resolver, format), "");
}

// The header counts two answers and an additional record, but the reply ends
// inside the second answer: the collection stops there with one record.
TEST(PresentLookup, RecordsCollectedBeforeAFailureKeepTheirSections) {
    // The resolver is driven step by step here because the test needs its state after ProcessReply
    // has thrown.
    TIdQuenvar resolver;
    // The header counts no question, two answers and one additional record. After the first whole
    // record come c00c and 0001, the owner and type of the second answer, and the bytes end before
    // its class.
    const TBytes reply = FromHex("abcd 8180 0000 0002 0000 0001 " + HostRecord(ARecordFields) + " c00c 0001");
    resolver.Header.ID = 0xabcd;
    resolver.StoreRawReply(reply);
    EXPECT_THROW(resolver.ProcessReply(reply, true, true), EIdQuenvarError);
    // Shows that the exception came after the first record was stored and that this record was
    // kept. The checks below would mean nothing with an empty list.
    ASSERT_EQ(resolver.Results.Count(), 1);

    // The section follows from the record's place counted from the front: record 1 of 2 announced
    // answers is an answer. Counting back from the end of the list, with one additional record
    // announced, would put this only record under the wrong heading.
    EXPECT_EQ(PresentLookup(resolver, TOutputFormat::ZoneFile),
              ";; ANSWER SECTION:\nhost.example. 3600 IN A 192.0.2.1\n");
    EXPECT_EQ(LookupAsJson(resolver)["answerRRs"].size(), 1u);
    EXPECT_TRUE(LookupAsJson(resolver)["additionalRRs"].empty());
}

// An answer and an additional A record, then the OPT record (NSID "n1", DO).
constexpr const char* ReplyWithOpt =
    "abcd 8180 0001 0001 0000 0002 "
    "04686f7374 076578616d706c65 00 0001 0001 "
    "c00c 0001 0001 00000e10 0004 c0000201 "
    "036e7331c011 0001 0001 00015180 0004 c0000235 "
    "00 0029 04d0 00 00 8000 0006 0003 0002 6e31";

// An OPT record reuses the ordinary fields: its class 04d0 is the UDP size 1232, and its TTL
// 00008000 holds a zero extended code, version 0 and the flags 8000, which is DO. Its data are one
// option, code 3 with the two bytes 6e 31. The last argument of ResolverAfterReply turns this
// reading on; the reply of the same bytes is taken in without it in a later test.
TEST(PresentLookup, TheOptRecordIsShownAsThePseudoSectionNotAsARecord) {
    const auto resolver = ResolverAfterReply(ReplyWithOpt, "192.0.2.53", 53, true);
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::ZoneFile),
              ";; OPT PSEUDOSECTION:\n"
              "; EDNS: version: 0, flags: do; udp: 1232\n"
              "; NSID: 6e 31 (\"n1\")\n"
              ";; ANSWER SECTION:\n"
              "host.example. 3600 IN A 192.0.2.1\n"
              ";; ADDITIONAL SECTION:\n"
              "ns1.example. 86400 IN A 192.0.2.53\n");
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::Short), "192.0.2.1\n");
    // The A record of the additional section is listed as usual, and the OPT record adds no line,
    // just as it adds none to the short form above.
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::Window),
              "TARecord: host.example resolves to IP address 192.0.2.1\n"
              "TARecord: ns1.example resolves to IP address 192.0.2.53\n");

    const TJson json = LookupAsJson(*resolver);
    // ARCOUNT stays the number from the header and so includes the OPT record, while additionalRRs
    // below lists one record fewer. The two need not agree when EDNS is in use.
    EXPECT_EQ(json["ARCOUNT"], 2);
    EXPECT_EQ(json["EDNS"]["DO"], 1);
    EXPECT_EQ(json["EDNS"]["options"], TJson::parse(R"([{"code": 3, "name": "NSID", "hex": "6E31", "text": "n1"}])"));
    ASSERT_EQ(json["additionalRRs"].size(), 1u);
    EXPECT_EQ(json["additionalRRs"][0]["NAME"], "ns1.example.");
}

// ARCOUNT is 1, but the only additional record is the OPT record, so no heading for that section
// may appear. It has no flags set and no options: "flags:" is followed directly by the semicolon,
// there is no option line, and the class 1000 gives the size 4096.
TEST(PresentLookup, AnOptRecordAloneOpensNoAdditionalSection) {
    const auto resolver = ResolverAfterReply(
        "abcd 8180 0001 0000 0000 0001 04686f7374 076578616d706c65 00 0001 0001 00 0029 1000 00 00 0000 0000",
        "192.0.2.53", 53, true);
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::ZoneFile),
              ";; OPT PSEUDOSECTION:\n; EDNS: version: 0, flags:; udp: 4096\n");
    EXPECT_TRUE(LookupAsJson(*resolver)["additionalRRs"].empty());
}

// Without EDNS (--noedns) an OPT record that a server sends anyway is one
// more record of the additional section.
TEST(PresentLookup, WithoutEdnsAnOptRecordIsAnAdditionalRecord) {
    // The defaults leave EDNS off, so the fields of the OPT record keep their ordinary meaning:
    // class 04d0 prints as CLASS1232, TTL 00008000 as 32768, and the option as six raw bytes under
    // TYPE41.
    const auto resolver = ResolverAfterReply(ReplyWithOpt);
    EXPECT_EQ(PresentLookup(*resolver, TOutputFormat::ZoneFile),
              ";; ANSWER SECTION:\n"
              "host.example. 3600 IN A 192.0.2.1\n"
              ";; ADDITIONAL SECTION:\n"
              "ns1.example. 86400 IN A 192.0.2.53\n"
              ". 32768 CLASS1232 TYPE41 \\# 6 000300026e31\n");
    const TJson json = LookupAsJson(*resolver);
    EXPECT_FALSE(json.contains("EDNS"));
    EXPECT_EQ(json["additionalRRs"].size(), 2u);
}

// Compares the whole document, so a member that is added, dropped or renamed fails here as well as
// a wrong value. The ID abcd is 43981 in decimal, and the flag word 8180 sets QR, RD and RA.
// RDATAHEX keeps the bytes as they came, with the pointer C011 in the NS data, whereas rdataNS and
// HostName give the expanded name.
TEST(LookupAsJson, HeaderQuestionAndRecordsBySection) {
    const auto resolver = ResolverAfterReply(FullReply, "ns.example", 5353);
    EXPECT_EQ(LookupAsJson(*resolver), TJson::parse(R"({
      "server": "ns.example", "port": 5353, "transport": "UDP",
      "ID": 43981, "QR": 1, "Opcode": 0, "AA": 0, "TC": 0, "RD": 1, "RA": 1, "AD": 0, "CD": 0, "RCODE": 0,
      "QDCOUNT": 1, "ANCOUNT": 2, "NSCOUNT": 1, "ARCOUNT": 1,
      "QNAME": "host.example.", "QTYPE": 1, "QTYPEname": "A", "QCLASS": 1, "QCLASSname": "IN",
      "answerRRs": [
        {"NAME": "host.example.", "TYPE": 1, "TYPEname": "A", "CLASS": 1, "CLASSname": "IN", "TTL": 3600,
         "RDLENGTH": 4, "RDATAHEX": "C0000201", "rdataA": "192.0.2.1",
         "section": "answer", "className": "TARecord", "IPAddress": "192.0.2.1"},
        {"NAME": "host.example.", "TYPE": 1, "TYPEname": "A", "CLASS": 1, "CLASSname": "IN", "TTL": 3600,
         "RDLENGTH": 4, "RDATAHEX": "C0000202", "rdataA": "192.0.2.2",
         "section": "answer", "className": "TARecord", "IPAddress": "192.0.2.2"}
      ],
      "authorityRRs": [
        {"NAME": "example.", "TYPE": 2, "TYPEname": "NS", "CLASS": 1, "CLASSname": "IN", "TTL": 86400,
         "RDLENGTH": 6, "RDATAHEX": "036E7331C011", "rdataNS": "ns1.example.",
         "section": "authority", "className": "TNSRecord", "HostName": "ns1.example."}
      ],
      "additionalRRs": [
        {"NAME": "ns1.example.", "TYPE": 1, "TYPEname": "A", "CLASS": 1, "CLASSname": "IN", "TTL": 86400,
         "RDLENGTH": 4, "RDATAHEX": "C0000235", "rdataA": "192.0.2.53",
         "section": "additional", "className": "TARecord", "IPAddress": "192.0.2.53"}
      ]
    })"));
}

// The decoded fields of each class under their member names, beside the
// record's presentation.
struct FieldsCase {
    const char* Label;
    std::string Record;  // owner name and record fields, in hex
    const char* Json;    // the members from "rdata..." on
};

// Data that decode whole give an "rdata" member and the fields of the type. Otherwise both are
// absent and notDecoded gives the reason: the two lengths for A and AAAA, a common sentence naming
// the type for the others. A type without a layout has neither fields nor a reason. className
// depends on the type and not on the data, so a broken MX record is still a TMXRecord. Text holds
// the strings escaped but without their quotes, and IPv6Address has a colon before each of its
// eight groups, 8*5 = 40 characters.
const FieldsCase FieldsCases[] = {
    {"MX", HostRecord("000f 0001 0000012c 0009 000a 046d61696c c00c"),
     R"({"rdataMX": "10 mail.host.example.", "section": "answer", "className": "TMXRecord",
         "Preference": 10, "ExchangeServer": "mail.host.example."})"},
    {"SOA", HostRecord("0006 0001 00000e10 001b c011 026869 c011 00000001 00000002 00000003 00000004 00000005"),
     R"({"rdataSOA": "example. hi.example. 1 2 3 4 5", "section": "answer", "className": "TSOARecord",
         "PrimaryNameServer": "example.", "ResponsibleMailbox": "hi.example.", "Serial": 1, "Refresh": 2,
         "Retry": 3, "Expire": 4, "MinimumTTL": 5})"},
    {"TXT strings as between a zone file's quotes", HostRecord("0010 0001 00000e10 000c 03616263 00 0422615c62 01e9"),
     R"({"rdataTXT": "\"abc\" \"\" \"\\\"a\\\\b\" \"\\233\"", "section": "answer", "className": "TTextRecord",
         "Text": ["abc", "", "\\\"a\\\\b", "\\233"]})"},
    {"HINFO with its Text too", HostRecord("000d 0001 00000e10 000a 03783836 054c696e7578"),
     R"({"rdataHINFO": "\"x86\" \"Linux\"", "section": "answer", "className": "THINFORecord",
         "CPU": "x86", "OS": "Linux", "Text": ["x86", "Linux"]})"},
    {"MINFO", HostRecord("000e 0001 00000e10 0007 02726d c011 c011"),
     R"({"rdataMINFO": "rm.example. example.", "section": "answer", "className": "TMINFORecord",
         "ResponsibleMailbox": "rm.example.", "ErrorMailbox": "example."})"},
    {"WKS with the bit map as hex", HostRecord("000b 0001 00000e10 0009 c0000250 06 00000040"),
     R"({"rdataWKS": "192.0.2.80 6 25", "section": "answer", "className": "TWKSRecord",
         "IPAddress": "192.0.2.80", "Protocol": 6, "BitMap": "00000040"})"},
    {"AAAA keeps its 40-character text", HostRecord("001c 0001 00000e10 0010 20010db8000000000000000000000001"),
     R"({"rdataAAAA": "2001:db8::1", "section": "answer", "className": "TAAAARecord",
         "IPv6Address": ":2001:0DB8:0000:0000:0000:0000:0000:0001"})"},
    {"PTR", HostRecord("000c 0001 00000e10 0001 00"),
     R"({"rdataPTR": ".", "section": "answer", "className": "TPTRRecord", "HostName": "."})"},
    {"MG keeps the plain record's class name", HostRecord("0008 0001 00000e10 0002 c011"),
     R"({"rdataMG": "example.", "section": "answer", "className": "TResultRecord", "HostName": "example."})"},
    // Data that the text writes in the generic form (RFC 3597) are not
    // decoded in JSON either: no fields, and "notDecoded" says why.
    {"AAAA of 15 bytes: neither fields nor presentation",
     HostRecord("001c 0001 00000e10 000f 20010db80000000000000000000000"),
     R"({"section": "answer", "className": "TAAAARecord", "notDecoded":
         "the data of the AAAA record of host.example. in the reply are 15 bytes long, where AAAA data are 16 bytes"})"},
    {"AAAA of 17 bytes: no address", HostRecord("001c 0001 00000e10 0011 20010db8000000000000000000000001ff"),
     R"({"section": "answer", "className": "TAAAARecord", "notDecoded":
         "the data of the AAAA record of host.example. in the reply are 17 bytes long, where AAAA data are 16 bytes"})"},
    {"A of 5 bytes: no address", HostRecord("0001 0001 00000e10 0005 c000020101"),
     R"({"section": "answer", "className": "TARecord", "notDecoded":
         "the data of the A record of host.example. in the reply are 5 bytes long, where A data are 4 bytes"})"},
    {"MX with a byte left over: no fields", HostRecord("000f 0001 0000012c 0004 000a 00 ff"),
     R"({"section": "answer", "className": "TMXRecord",
         "notDecoded": "the data are not whole fields of MX: cut short, bytes left over, or a value a field does not allow"})"},
    {"EUI48 of 7 bytes: no address", HostRecord("006c 0001 00000e10 0007 00005e00532aff"),
     R"({"section": "answer", "className": "TResultRecord",
         "notDecoded": "the data are not whole fields of EUI48: cut short, bytes left over, or a value a field does not allow"})"},
    {"L32 of 7 bytes: no locator", HostRecord("0069 0001 00000e10 0007 000a0a010200ff"),
     R"({"section": "answer", "className": "TResultRecord",
         "notDecoded": "the data are not whole fields of L32: cut short, bytes left over, or a value a field does not allow"})"},
    {"LOC with a byte left over: no position", HostRecord("001d 0001 00000e10 0011 0033161389172dd070be15f000988d20ff"),
     R"({"section": "answer", "className": "TResultRecord",
         "notDecoded": "the data are not whole fields of LOC: cut short, bytes left over, or a value a field does not allow"})"},
    {"SVCB with its keys out of order: no priority, no target",
     HostRecord("0040 0001 00000e10 0010 0001 00 0003 0002 0035 0001 0003 026833"),
     R"({"section": "answer", "className": "TResultRecord", "notDecoded":
         "the data are not whole fields of SVCB: cut short, bytes left over, or a value a field does not allow"})"},
    {"DS without its digest: no key tag", HostRecord("002b 0001 00000e10 0004 0a52 08 02"),
     R"({"section": "answer", "className": "TResultRecord",
         "notDecoded": "the data are not whole fields of DS: cut short, bytes left over, or a value a field does not allow"})"},
    {"a type that is not whole", HostRecord("0063 0001 00000e10 0001 ff"),
     R"({"section": "answer", "className": "TResultRecord",
         "notDecoded": "the data are not whole fields of SPF: cut short, bytes left over, or a value a field does not allow"})"},
    {"a type without a layout", HostRecord("ff00 0001 00000e10 0001 ff"),
     R"({"section": "answer", "className": "TResultRecord"})"},
};

// Takes the tail of each record's JSON and compares it with the row, so the rows need not repeat
// NAME, TYPE, TTL and the other members that come first.
TEST(LookupAsJson, EveryDecodedFieldOfEveryClass) {
    for (const auto& c : FieldsCases) {
        const auto resolver = ResolverAfterReply(OneRecordHeader + c.Record);
        // The record is copied out of the document, which is a temporary and is gone after this
        // statement. at(0) throws if no answer was collected, where an index would not be checked.
        const TJson record = LookupAsJson(*resolver)["answerRRs"].at(0);
        TJson fromData;
        bool past = false;
        // Once the first key of the tail is met, every later one is kept. That is the "rdata"
        // member, or "section" when the data were not decoded. This relies on members coming in
        // the order they were written: sorted by key, "Preference" would come before "rdataMX" and
        // be missed.
        for (const auto& [key, value] : record.items()) {
            past = past || key.starts_with("rdata") || key == "section";
            if (past) fromData[key] = value;
        }
        // The full record is printed on failure, since the members before the tail are not part of
        // the comparison.
        EXPECT_EQ(fromData, TJson::parse(c.Json)) << c.Label << ": " << record.dump();
    }
}

TEST(LookupAsJson, TheQuestionOfAReplyWithoutRecords) {
    const auto resolver = ResolverAfterReply("abcd 8180 0001 0000 0000 0000 04686f7374076578616d706c6500 000f 0001");
    const TJson json = LookupAsJson(*resolver);
    EXPECT_EQ(json["QNAME"], "host.example.");
    EXPECT_EQ(json["QTYPE"], 15);
    EXPECT_EQ(json["QTYPEname"], "MX");
    EXPECT_EQ(json["QCLASSname"], "IN");
    EXPECT_TRUE(json["answerRRs"].empty());
    EXPECT_TRUE(json["authorityRRs"].empty());
    EXPECT_TRUE(json["additionalRRs"].empty());
}

// With one question its fields stand directly in the document as QNAME, QTYPE and so on; with two
// they move into the questionRRs list and the single members are absent. The second question names
// itself by the pointer c00c and must still show the full name.
TEST(LookupAsJson, SeveralQuestionsAsAList) {
    const auto resolver = ResolverAfterReply(
        "abcd 8180 0002 0000 0000 0000 04686f7374076578616d706c6500 0001 0001 c00c 001c 0001");
    const TJson json = LookupAsJson(*resolver);
    // Absence is asked with contains because the document is const: reading a missing key of a
    // const object with [] is not allowed by the library.
    EXPECT_FALSE(json.contains("QNAME"));
    EXPECT_EQ(json["questionRRs"], TJson::parse(R"([
      {"NAME": "host.example.", "TYPE": 1, "TYPEname": "A", "CLASS": 1, "CLASSname": "IN"},
      {"NAME": "host.example.", "TYPE": 28, "TYPEname": "AAAA", "CLASS": 1, "CLASSname": "IN"}])"));
}

// The bytes end after QTYPE, so the question has no class. It is dropped whole rather than shown
// in part, while QDCOUNT still gives the number the header announced.
TEST(LookupAsJson, AQuestionCutShortIsLeftOut) {
    const auto resolver = ResolverAfterReply("abcd 8180 0001 0000 0000 0000 04686f7374076578616d706c6500 0001");
    const TJson json = LookupAsJson(*resolver);
    EXPECT_FALSE(json.contains("QNAME"));
    EXPECT_FALSE(json.contains("questionRRs"));
    EXPECT_EQ(json["QDCOUNT"], 1);
}

// Bytes that are no UTF-8 (and some that are) in an owner name, a question
// name and a TXT string: every text is escaped to ASCII, so the document is
// valid JSON and each byte reads back as itself.
TEST(LookupAsJson, AnyByteInNamesAndStringsGivesValidAsciiJson) {
    const auto resolver = ResolverAfterReply(
        "abcd 8180 0001 0001 0000 0000 "
        "04 ff0ac3a9 07 6578616d706c65 00 0010 0001 "          // question "\xff\n\xc3\xa9".example TXT
        "c00c 0010 0001 00000e10 0006 05 22c0e2829c");         // TXT "\"\xc0\xe2\x82\x9c"
    const std::string line = PresentLookup(*resolver, TOutputFormat::Json);

    // Guards the next line, where size() - 1 would wrap round to a huge number for an empty
    // string.
    ASSERT_FALSE(line.empty());
    // find returns the first line break, so its being the last character proves that there is
    // exactly one.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one document on one line";
    // The cast is needed where char is signed: a byte such as 0xFF would be negative there and
    // pass the comparison.
    for (const char c : line) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << line;
    const TJson json = TJson::parse(line);
    // The bytes c3 a9 are valid UTF-8 but are escaped one by one like the others, to \195\169.
    // Names are treated as bytes and not as text in some encoding.
    EXPECT_EQ(json["QNAME"], "\\255\\010\\195\\169.example.");
    EXPECT_EQ(json["answerRRs"][0]["NAME"], "\\255\\010\\195\\169.example.");
    EXPECT_EQ(json["answerRRs"][0]["Text"], TJson::parse(R"(["\\\"\\192\\226\\130\\156"])"));
    EXPECT_EQ(json["answerRRs"][0]["rdataTXT"], "\"\\\"\\192\\226\\130\\156\"");
}

// Names in the document are the zone-file lines' names: a dot inside a label
// stays apart from the dots between labels, and a backslash is escaped once.
TEST(LookupAsJson, NamesKeepTheirLabelsApart) {
    const auto resolver = ResolverAfterReply(
        "abcd 8180 0001 0001 0000 0000 "
        "08 7777772e62616e6b 07 6578616d706c65 00 0005 0001 "  // question "www.bank".example CNAME
        "c00c 0005 0001 00000e10 0007 04 612e5c62 c015");       // CNAME "a.\b".example
    const TJson json = LookupAsJson(*resolver);
    EXPECT_EQ(json["QNAME"], "www\\.bank.example.");
    EXPECT_EQ(json["answerRRs"][0]["NAME"], "www\\.bank.example.");
    EXPECT_EQ(json["answerRRs"][0]["HostName"], "a\\.\\\\b.example.");
    EXPECT_EQ(json["answerRRs"][0]["rdataCNAME"], "a\\.\\\\b.example.");
}

// The text forms are the documents themselves, written compactly on one line.
TEST(JsonText, IsTheDocumentOnOneLine) {
    const auto resolver = ResolverAfterReply(FullReply, "ns.example", 5353);
    // dump() without an argument writes no indentation and no final line break. The line break at
    // the end of the JSON form comes from PresentLookup and is not part of this text.
    EXPECT_EQ(LookupJsonText(*resolver), LookupAsJson(*resolver).dump());
    const TResultRecord& first = resolver->Results.Items(0);
    // The section is an argument of both calls, so the two must be given the same one for the
    // texts to match.
    EXPECT_EQ(RecordJsonText(first, TSection::Authority), RecordAsJson(first, TSection::Authority).dump());
}

struct JsonStringCase {
    const char* Label;
    std::string Text;
    const char* Json;
};

// The expected texts include the surrounding quotes, so an empty string gives two quotes and not
// nothing.
const JsonStringCase JsonStringCases[] = {
    {"plain", "127.0.0.1", R"("127.0.0.1")"},
    {"quote and backslash escaped", R"(a"b\c)", R"("a\"b\\c")"},
    {"a control byte as its code", std::string("a\x01z", 3), R"("a\u0001z")"},
    {"empty", "", R"("")"},
};

TEST(JsonText, StringIsQuotedAndEscaped) {
    for (const auto& c : JsonStringCases) EXPECT_EQ(JsonStringText(c.Text), c.Json) << c.Label;
}

struct ErrorCase {
    const char* Label;
    const char* Message;
    const char* Shown;
};

// A message that ends in a letter or digit gets a final dot; one that ends in a dot or a closing
// parenthesis is left alone. CR and LF together become one space, but either of them alone is
// written as its three-digit decimal code, so 0x1B shows as \027. Unlike in names, bytes above
// 0x7F stay as they are. The escaped DEL leaves \127 at the end, and a dot follows it.
const ErrorCase ErrorCases[] = {
    {"a letter at the end gets a dot", "DNS Server Reports Query Name Error", "DNS Server Reports Query Name Error."},
    {"a digit at the end gets a dot", "Invalid Packet Size 3", "Invalid Packet Size 3."},
    {"a dot at the end stays alone", "Connect timed out.", "Connect timed out."},
    {"a closing parenthesis gets none", "List index out of bounds (7)", "List index out of bounds (7)"},
    {"a socket error's CR LF becomes a space", "Socket Error # 111\r\nConnection refused",
     "Socket Error # 111 Connection refused."},
    {"a socket time-out on one line", "Socket Error # 110\r\nConnection timed out",
     "Socket Error # 110 Connection timed out."},
    {"a lone line feed is escaped", "first\nsecond", "first\\010second."},
    {"a lone carriage return is escaped", "first\rsecond", "first\\013second."},
    {"an escape sequence cannot reach the terminal", "name \x1b[2J here", "name \\027[2J here."},
    {"DEL is escaped, UTF-8 stays", "caf\xc3\xa9\x7f", "caf\xc3\xa9\\127."},
    {"an empty message stays empty", "", ""},
};

TEST(ErrorText, AsTheErrorBoxShowsIt) {
    for (const auto& c : ErrorCases) EXPECT_EQ(ErrorText(c.Message), c.Shown) << c.Label;
}

}  // namespace
}  // namespace quenvar::cli
