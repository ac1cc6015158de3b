// The typed record classes: each decoder on hex fixtures, data cut short,
// the record's own limit, and Assign between classes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::HexRun;
using test::kQuestionAbCdeFg;
using test::kReplyHeader;

// Header and question (the name ab.cde.fg at offset 12); records start at 27.
const std::string kBeforeAnswer = kReplyHeader + kQuestionAbCdeFg;
// The header takes 12 bytes and the question 15: the name is 3 + 4 + 3 bytes of labels and a zero
// byte, then two for the type and two for the class.
constexpr std::int32_t kAnswerAt = 27;

// An answer owned by ab.cde.fg (a pointer to 12), class IN, TTL 3600.
std::string Answer(const std::string& type, const std::string& rdlength, const std::string& data) {
    // C00C is a compression pointer: the two top bits mark it and the rest is offset 12. The data
    // length is a separate argument and is not derived from the data, so a test can claim more or
    // fewer bytes than it supplies.
    return "C00C " + type + " 0001 00000E10 " + rdlength + " " + data;
}

struct Parsed {
    TQueryResult results;
    std::int32_t position = kAnswerAt;
    // Valid only once a record has been parsed; the tests check Count before they call it.
    const TResultRecord& First() const { return results.Items(0); }
};

// Parses the first record after the fixed header and question.
void ParseFirst(Parsed& parsed, const std::string& records) {
    // The results live in the caller's object and not in a return value, so the records gathered
    // before an exception can still be examined.
    parsed.results.ParseRecord(FromHex(kBeforeAnswer + records), parsed.position);
}

// A decoded field's text, for records without a class of their own.
std::string FieldText(const TResultRecord& record, const char* name) {
    const auto field = record.Field(name);
    // A missing field raises with its name, which ends the test with a readable message instead of
    // reading through an empty result.
    if (!field) throw std::runtime_error(std::string("no field ") + name);
    return std::string(field->Text);
}

template <typename Record>
const Record& As(const TResultRecord& record) {
    // The cast also accepts derived classes, so NS and PTR records can be read as TNAMERecord,
    // where HostName is found. A wrong class raises, since a reference has no null value to
    // return.
    const auto* typed = dynamic_cast<const Record*>(&record);
    if (typed == nullptr) throw std::runtime_error(std::string("not the expected class: ") + record.ClassName());
    return *typed;
}

TEST(TypedRecords, EachTypeDecodesItsData) {
    struct Case {
        const char* name;
        std::string record;
        const char* className;
        std::function<void(const TResultRecord&)> check;
    };
    // The lengths must add up, as the decoder is held to them. For the first MX row, 0007 is two
    // bytes of preference, three of the label mx and two of the pointer; the name then continues
    // at offset 12 as ab.cde.fg.
    const Case cases[] = {
        {"MX with a pointer", Answer("000F", "0007", "000A 026D78 C00C"), "TMXRecord",
         [](const TResultRecord& r) {
             EXPECT_EQ(As<TMXRecord>(r).Preference, 10);
             EXPECT_EQ(As<TMXRecord>(r).ExchangeServer, "mx.ab.cde.fg");
         }},
        {"CNAME as a lone pointer", Answer("0005", "0002", "C00C"), "TNAMERecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TNAMERecord>(r).HostName, "ab.cde.fg"); }},
        {"NS with a label and a pointer", Answer("0002", "0005", "026E73 C00C"), "TNSRecord", [](const TResultRecord& r) { EXPECT_EQ(As<TNAMERecord>(r).HostName, "ns.ab.cde.fg"); }},
        {"PTR to the root", Answer("000C", "0001", "00"), "TPTRRecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TNAMERecord>(r).HostName, ""); }},
        {"HINFO", Answer("000D", "000A", "03 783836 05 4C696E7578"), "THINFORecord",
         [](const TResultRecord& r) {
             // The two strings are exposed twice, as CPU and OS and again as the list Text, and
             // both views must agree.
             const auto& hinfo = As<THINFORecord>(r);
             EXPECT_EQ(hinfo.CPU, "x86");
             EXPECT_EQ(hinfo.OS, "Linux");
             EXPECT_THAT(hinfo.Text, ElementsAre("x86", "Linux"));
         }},
        {"MINFO", Answer("000E", "0007", "02 726D C00C C00C"), "TMINFORecord",
         [](const TResultRecord& r) {
             EXPECT_EQ(As<TMINFORecord>(r).ResponsibleMailbox, "rm.ab.cde.fg");
             EXPECT_EQ(As<TMINFORecord>(r).ErrorMailbox, "ab.cde.fg");
         }},
        {"SOA values", Answer("0006", "001B", "C00C 02 6869 C00C 00000001 00000002 00000003 00000004 00000005"),
         "TSOARecord",
         [](const TResultRecord& r) {
             // 001B is 27 bytes: a pointer of two, the label hi with its pointer of five, and five
             // numbers of four. Five different values show up a swap between the numbers.
             const auto& soa = As<TSOARecord>(r);
             EXPECT_EQ(soa.PrimaryNameServer, "ab.cde.fg");
             EXPECT_EQ(soa.ResponsibleMailbox, "hi.ab.cde.fg");
             EXPECT_EQ(soa.Serial, 1u);
             EXPECT_EQ(soa.Refresh, 2u);
             EXPECT_EQ(soa.Retry, 3u);
             EXPECT_EQ(soa.Expire, 4u);
             EXPECT_EQ(soa.MinimumTTL, 5u);
         }},
        {"SOA serial with the top bit", Answer("0006", "0018", "00 00 FFFFFFFE 00000E10 00000384 00093A80 0000012C"),
         "TSOARecord",
         [](const TResultRecord& r) {
             // A serial above 0x7FFFFFFF must stay unsigned and not turn negative. The last
             // number, 0000012C, is 300.
             EXPECT_EQ(As<TSOARecord>(r).Serial, 0xFFFFFFFEu);
             EXPECT_EQ(As<TSOARecord>(r).MinimumTTL, 300u);
         }},
        {"WKS with a bit map", Answer("000B", "0009", "C0A80001 06 00000040"), "TWKSRecord",
         [](const TResultRecord& r) {
             // The address takes four bytes and the protocol one; what is left of the nine, four
             // bytes, is the bit map.
             const auto& wks = As<TWKSRecord>(r);
             EXPECT_EQ(wks.IPAddress, "192.168.0.1");
             EXPECT_EQ(wks.Protocol, 6);
             EXPECT_EQ(ToHex(wks.BitMap), "00000040");
         }},
        {"WKS without a bit map", Answer("000B", "0005", "C0A80001 11"), "TWKSRecord",
         [](const TResultRecord& r) {
             // Five bytes are the shortest complete data: 0x11 is protocol 17, and an empty bit
             // map still counts as valid.
             EXPECT_EQ(As<TWKSRecord>(r).Protocol, 17);
             EXPECT_THAT(As<TWKSRecord>(r).BitMap, IsEmpty());
         }},
        {"WKS of 4 bytes", Answer("000B", "0004", "C0A80001"), "TWKSRecord",
         [](const TResultRecord& r) {
             // One byte short of the protocol, nothing is filled in, not even the address whose
             // four bytes are there. No exception is raised, so HasDecodedData is the only sign of
             // the failure.
             EXPECT_EQ(As<TWKSRecord>(r).IPAddress, "");
             EXPECT_EQ(As<TWKSRecord>(r).Protocol, 0);
             EXPECT_FALSE(r.HasDecodedData());
         }},
        // A bit map of 8192 bytes reaches port 65535; one byte more would describe
        // ports that do not exist.
        {"WKS with the longest bit map", Answer("000B", "2005", "C0A80001 06" + HexRun(8191, "00") + "01"),
         "TWKSRecord",
         [](const TResultRecord& r) {
             // 8192 bytes of eight bits are 65536 ports, 0 to 65535. The data length 2005 is 8197:
             // five fixed bytes and the map.
             EXPECT_EQ(As<TWKSRecord>(r).BitMap.size(), 8192u);
             EXPECT_TRUE(r.HasDecodedData());
         }},
        {"WKS with a bit map past port 65535", Answer("000B", "2006", "C0A80001 06" + HexRun(8192, "00") + "80"),
         "TWKSRecord",
         [](const TResultRecord& r) {
             // With one byte more the members are still filled, the map at its full 8193 bytes,
             // but the record no longer counts as decoded. Code that needs valid data must ask
             // HasDecodedData and not look at the members.
             EXPECT_EQ(As<TWKSRecord>(r).IPAddress, "192.168.0.1");
             EXPECT_EQ(As<TWKSRecord>(r).BitMap.size(), 8193u);
             EXPECT_FALSE(r.HasDecodedData());
         }},
        {"AAAA of 16 zero bytes", Answer("001C", "0010", HexRun(16, "00")), "TAAAARecord",
         [](const TResultRecord& r) {
             // The text form is this class's own: a colon in front of each group of four digits,
             // the first included, with no shortening of zeros.
             EXPECT_EQ(As<TAAAARecord>(r).IPv6Address, ":0000:0000:0000:0000:0000:0000:0000:0000");
         }},
        {"AAAA 2001:db8::1", Answer("001C", "0010", "20010DB8 00000000 00000000 0000ABC1"), "TAAAARecord",
         [](const TResultRecord& r) {
             // Hex digits come out in capitals, whereas the names of ReverseLookupName use small
             // ones.
             EXPECT_EQ(As<TAAAARecord>(r).IPv6Address, ":2001:0DB8:0000:0000:0000:0000:0000:ABC1");
             EXPECT_TRUE(r.HasDecodedData());
         }},
        {"AAAA of 15 bytes", Answer("001C", "000F", HexRun(15, "11")), "TAAAARecord",
         [](const TResultRecord& r) {
             // Too few bytes leave the address empty, again without an exception.
             EXPECT_EQ(As<TAAAARecord>(r).IPv6Address, "");
             EXPECT_FALSE(r.HasDecodedData());
         }},
        {"AAAA of 17 bytes", Answer("001C", "0011", HexRun(16, "11") + "22"), "TAAAARecord",
         [](const TResultRecord& r) {
             // The first 16 bytes give the address and the surplus byte 22 is not shown, yet the
             // length is wrong and the data does not count as decoded.
             EXPECT_EQ(As<TAAAARecord>(r).IPv6Address, ":1111:1111:1111:1111:1111:1111:1111:1111");
             EXPECT_FALSE(r.HasDecodedData());
         }},
        {"MB keeps the plain class name and decodes its name", Answer("0007", "0004", "01 61 C00C"),
         "TResultRecord",
         [](const TResultRecord& r) {
             // There is no MB class with a HostName member, so the name is looked up among the
             // record's fields by its text.
             EXPECT_EQ(r.RecordType, qtMB);
             EXPECT_EQ(FieldText(r, "HostName"), "a.ab.cde.fg");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed;
        ParseFirst(parsed, c.record);
        // The check must stop the test here, because First reads item 0 of the results.
        ASSERT_EQ(parsed.results.Count(), 1);
        EXPECT_STREQ(parsed.First().ClassName(), c.className);
        c.check(parsed.First());
    }
}

TEST(TypedRecords, TextStringsStopAtTheRecordsOwnEnd) {
    struct Case {
        const char* name;
        std::string records;
        std::vector<std::string> text;
    };
    // The two lengths are chosen for the length byte: 64 is 0x40, whose upper bits would not be a
    // plain label length in a domain name, and 255 is the largest a byte can hold. The data
    // lengths are one more, 0041 and 0100, for the length byte itself.
    const std::string long64 = HexRun(64, "41"), long255 = HexRun(255, "42");
    const Case cases[] = {
        {"two strings, then a record owned by a pointer", Answer("0010", "0007", "03 616263 02 6465") + Answer("0001", "0004", "C0000201"),
         {"abc", "de"}},
        {"a next owner written out as labels is not read",
         Answer("0010", "0007", "03 616263 02 6465") + "01 78 0000 0001 0001 00000E10 0004 C0000201", {"abc", "de"}},
        {"the last record of the reply", Answer("0010", "0004", "03 616263"), {"abc"}},
        {"an empty string inside the data is kept", Answer("0010", "0006", "01 61 00 02 6263"), {"a", "", "bc"}},
        {"64 bytes is an ordinary length", Answer("0010", "0041", "40 " + long64), {std::string(64, 'A')}},
        {"255 bytes too", Answer("0010", "0100", "FF " + long255 ), {std::string(255, 'B')}},
        {"no data", Answer("0010", "0000", ""), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed;
        ParseFirst(parsed, c.records);
        // Strings are read until the record's data length is used up, not until the reply ends. In
        // the second row the next owner starts with 01 78, which would look like a further string
        // "x" if the limit were missed.
        EXPECT_EQ(As<TTextRecord>(parsed.First()).Text, c.text);
        // This includes the row with no data at all: an empty list is a valid result, not a failed
        // one.
        EXPECT_TRUE(parsed.First().HasDecodedData());
    }
}

TEST(TypedRecords, DataCutShortFailAndKeepTheFieldsReadSoFar) {
    struct Case {
        const char* name;
        std::string records;
        std::function<void(const TResultRecord&)> check;
    };
    // The bytes behind the record are often well formed, so reading past the limit would succeed
    // unnoticed. MX with length 4 holds 000A 02 6D: the label wants two bytes, only one is inside,
    // and the 78 that would complete it lies outside. In the last row C030 points to offset 48,
    // beyond the pointer itself at 39, into the next record; a pointer must lead backwards.
    const Case cases[] = {
        {"MX preference alone", Answer("000F", "0001", "00") + Answer("0001", "0004", "C0000201"),
         [](const TResultRecord& r) { EXPECT_EQ(As<TMXRecord>(r).ExchangeServer, ""); }},
        {"MX name past its data", Answer("000F", "0004", "000A 026D") + "78 C00C",
         [](const TResultRecord& r) {
             // The preference was complete before the name failed, so it stays. The name is not
             // kept in part: it is empty, not "m".
             EXPECT_EQ(As<TMXRecord>(r).Preference, 10);
             EXPECT_EQ(As<TMXRecord>(r).ExchangeServer, "");
         }},
        {"CNAME of no data does not read the next owner", Answer("0005", "0000", "") + "01 78 00 0001 0001 00000E10 0000",
         [](const TResultRecord& r) { EXPECT_EQ(As<TNAMERecord>(r).HostName, ""); }},
        {"SOA second name fails", Answer("0006", "0004", "C00C 05 61"),
         [](const TResultRecord& r) {
             // The first name is a whole pointer and stays. The label after it announces five
             // bytes and has one, so reading stops there and the numbers keep their initial zero.
             EXPECT_EQ(As<TSOARecord>(r).PrimaryNameServer, "ab.cde.fg");
             EXPECT_EQ(As<TSOARecord>(r).ResponsibleMailbox, "");
             EXPECT_EQ(As<TSOARecord>(r).Serial, 0u);
         }},
        {"SOA values cut", Answer("0006", "000C", "00 00 00000001 00000002 0000"),
         [](const TResultRecord& r) {
             // The 12 bytes are two root names, two whole numbers and half of a third. The half
             // number is dropped and Retry stays 0.
             EXPECT_EQ(As<TSOARecord>(r).Serial, 1u);
             EXPECT_EQ(As<TSOARecord>(r).Refresh, 2u);
             EXPECT_EQ(As<TSOARecord>(r).Retry, 0u);
         }},
        {"SOA values past the end of the reply", Answer("0006", "0016", "00 00 00000001 00000002"),
         [](const TResultRecord& r) { EXPECT_EQ(As<TSOARecord>(r).Refresh, 2u); }},
        {"TXT string longer than the data", Answer("0010", "0005", "03 616263 02 6465"),
         [](const TResultRecord& r) { EXPECT_THAT(As<TTextRecord>(r).Text, ElementsAre("abc")); }},
        {"TXT string past the end of the reply", Answer("0010", "0006", "05 6162"),
         [](const TResultRecord& r) { EXPECT_THAT(As<TTextRecord>(r).Text, IsEmpty()); }},
        {"HINFO without OS", Answer("000D", "0004", "03 783836"),
         [](const TResultRecord& r) {
             // CPU uses up the four bytes, so there is no length byte left for OS.
             EXPECT_EQ(As<THINFORecord>(r).CPU, "x86");
             EXPECT_EQ(As<THINFORecord>(r).OS, "");
         }},
        {"MINFO second name missing", Answer("000E", "0002", "C00C") + Answer("0001", "0004", "C0000201"),
         [](const TResultRecord& r) { EXPECT_EQ(As<TMINFORecord>(r).ResponsibleMailbox, "ab.cde.fg"); }},
        {"a pointer forward in the data", Answer("0005", "0002", "C030") + Answer("0001", "0004", "C0000201"),
         [](const TResultRecord& r) { EXPECT_EQ(As<TNAMERecord>(r).HostName, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed;
        try {
            ParseFirst(parsed, c.records);
            // Without this a record that parses cleanly would slip through. It does not stop the
            // test, so the checks below still report what was decoded.
            ADD_FAILURE() << "no exception";
        } catch (const EIdQuenvarError& error) {
            // The cause differs from row to row, but callers see the same message for them.
            EXPECT_STREQ(error.what(), "Invalid Packet Size 3");
        }
        // The record is in the results in spite of the exception. Its owner name is readable, and
        // HasDecodedData tells that its data is incomplete.
        ASSERT_EQ(parsed.results.Count(), 1);
        EXPECT_EQ(parsed.First().Name, "ab.cde.fg");
        EXPECT_FALSE(parsed.First().HasDecodedData());
        c.check(parsed.First());
    }
}

TEST(TypedRecords, FieldsListTheDecodedDataInWireOrder) {
    Parsed parsed;
    ParseFirst(parsed, Answer("0006", "001B", "C00C 02 6869 C00C 00000001 00000002 00000003 00000004 00000005"));
    std::vector<std::string> names;
    // Names are collected in the order in which Fields gives them, and ElementsAre is sensitive to
    // order, so swapping two members fails.
    for (const TRecordField& field : parsed.First().Fields()) names.push_back(field.Name);
    EXPECT_THAT(names, ElementsAre("PrimaryNameServer", "ResponsibleMailbox", "Serial", "Refresh", "Retry", "Expire",
                                   "MinimumTTL"));

    Parsed hinfo;
    ParseFirst(hinfo, Answer("000D", "000A", "03 783836 05 4C696E7578"));
    const auto fields = hinfo.First().Fields();
    // The size is asserted first because the lines below index up to 2.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[0].InData);
    EXPECT_TRUE(fields[1].InData);
    // InData separates what was read from the wire from what is derived from it. Code that counts
    // or writes the data by its fields would otherwise take both strings twice.
    EXPECT_FALSE(fields[2].InData) << "Text repeats CPU and OS";
}

TEST(TypedRecords, AssignCopiesOnlyTheOwnFieldsOfTheSameFamily) {
    // NS and PTR are different classes that share HostName through TNAMERecord, which is why one
    // can be assigned to the other.
    TNSRecord ns;
    ns.HostName = "ns.lan";
    ns.Name = "owner.lan";
    TPTRRecord ptr;
    ptr.Assign(ns);
    EXPECT_EQ(ptr.HostName, "ns.lan");
    // The owner name is not part of the copy: ptr keeps its empty Name although ns has one.
    EXPECT_EQ(ptr.Name, "");

    TMXRecord mx;
    mx.ExchangeServer = "mx.lan";
    mx.Preference = 10;
    TMXRecord otherMx;
    otherMx.Assign(mx);
    EXPECT_EQ(otherMx.ExchangeServer, "mx.lan");
    // The preference is checked along with the server, as a copy of the name alone would leave it
    // behind.
    EXPECT_EQ(otherMx.Preference, 10);

    TAAAARecord aaaa;
    aaaa.IPv6Address = ":0000:0000:0000:0000:0000:0000:0000:0001";
    TAAAARecord otherAaaa;
    otherAaaa.Assign(aaaa);
    EXPECT_EQ(otherAaaa.IPv6Address, aaaa.IPv6Address);

    TSOARecord soa;
    TTextRecord txt;
    THINFORecord hinfo;
    TMINFORecord minfo;
    TWKSRecord wks;
    // The pointers have five different types, so the list type is spelled out to convert them to
    // the base class. Each record is assigned to itself: raising even then shows that the class
    // takes no assignment at all, whatever the source.
    for (TResultRecord* target : std::initializer_list<TResultRecord*>{&soa, &txt, &hinfo, &minfo, &wks})
        EXPECT_THROW(target->Assign(*target), EConvertError) << target->ClassName();
    // Classes of different families refuse each other in both directions; the check at the end
    // shows that the refused call left HostName as it was.
    EXPECT_THROW(mx.Assign(ns), EConvertError);
    EXPECT_THROW(ns.Assign(mx), EConvertError);
    EXPECT_THROW(aaaa.Assign(mx), EConvertError);
    EXPECT_EQ(ns.HostName, "ns.lan");
}

}  // namespace
}  // namespace quenvar
