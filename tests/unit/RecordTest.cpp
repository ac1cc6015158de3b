// ParseRecord, the record classes it picks, and the collection that holds them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

using ::testing::MatchesRegex;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::kAnswerA;
using test::kQuestionAbCdeFg;
using test::kReplyHeader;
using test::kWorkedReply;

// Header and question of the worked reply; records under test start at 27.
const std::string kBeforeAnswer = kReplyHeader + kQuestionAbCdeFg;
// The header takes 12 bytes. The question takes 11 for the name ab.cde.fg and 4 for type and
// class, so the first record starts at 12 + 15 = 27.
constexpr std::int32_t kAnswerAt = 27;

TEST(ParseRecord, ReadsTheWorkedARecord) {
    TQueryResult results;
    std::int32_t position = kAnswerAt;
    TResultRecord& record = results.ParseRecord(FromHex(kWorkedReply), position);

    // The position has moved by 2 bytes for the owner pointer, 10 for the fixed fields and 4 for
    // the address: 27 + 16 = 43.
    EXPECT_EQ(position, 43);
    ASSERT_EQ(results.Count(), 1);
    // The returned reference is the record inside the collection and not a copy, so it is valid
    // only as long as the collection keeps that record.
    EXPECT_EQ(&results.Items(0), &record);
    EXPECT_STREQ(record.ClassName(), "TARecord");
    EXPECT_EQ(record.Name, "ab.cde.fg");
    EXPECT_EQ(record.RecordType, qtA);
    EXPECT_EQ(record.TypeCode, 1);
    EXPECT_EQ(record.RecordClass, 1);
    EXPECT_EQ(record.TTL, 3600u);
    EXPECT_EQ(record.RDataLength, 4);
    EXPECT_EQ(ToHex(record.RData), "c0a80001");
    auto* address = dynamic_cast<TARecord*>(&record);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->IPAddress, "192.168.0.1");
}

TEST(ParseRecord, ReadsTheFixedFieldsBigEndian) {
    TQueryResult results;
    std::int32_t position = kAnswerAt;
    // Type, class, TTL and length all have different values, so fields read in the wrong order or
    // byte order cannot pass. The TTL has its top bit set and must still come out as a large
    // unsigned number.
    const TResultRecord& record =
        results.ParseRecord(FromHex(kBeforeAnswer + "C00C 0063 00FE 80000001 0002 ABCD"), position);
    EXPECT_EQ(record.TypeCode, 99);
    EXPECT_EQ(record.RecordClass, 0xFE);
    EXPECT_EQ(record.TTL, 0x80000001u);
    EXPECT_EQ(record.RDataLength, 2);
    EXPECT_EQ(ToHex(record.RData), "abcd");
    // The record takes 2 + 10 + 2 bytes, and 27 + 14 = 41.
    EXPECT_EQ(position, 41);
}

// Separates three things that agree in a normal record: the length that was sent, the bytes that
// are present and the address read from them. RDataLength and the position follow the length sent,
// RData holds the bytes found, and the address needs at least four of them.
TEST(ParseRecord, ADataOfEveryLength) {
    struct Case {
        const char* name;
        std::string rdlengthAndData;
        std::string ipAddress;
        std::string rdata;
        std::int32_t rdataLength;
        std::int32_t end;
        bool whole;  // the fields hold all of the data: exactly four bytes
    };
    // The end is always 27 + 12 + RDLENGTH, for example 39 + 5 = 44 for five bytes. With fewer
    // than four bytes present the address stays empty and is not filled up with zeros.
    const Case cases[] = {
        {"RDLENGTH 0", "0000", "", "", 0, 39, false},
        {"1 byte", "0001 C0", "", "c0", 1, 40, false},
        {"2 bytes", "0002 C0A8", "", "c0a8", 2, 41, false},
        {"3 bytes", "0003 C0A800", "", "c0a800", 3, 42, false},
        {"5 bytes: the first four", "0005 C0A8000105", "192.168.0.1", "c0a8000105", 5, 44, false},
        {"all zero", "0004 00000000", "0.0.0.0", "00000000", 4, 43, true},
        {"all ones", "0004 FFFFFFFF", "255.255.255.255", "ffffffff", 4, 43, true},
        // Data cut by the end of the reply: what is there is kept, and the
        // position still moves by RDLENGTH (20 past the owner name at 29).
        {"cut short: 10 sent, 4 present", "000A C0A80001", "192.168.0.1", "c0a80001", 10, 49, false},
        {"cut short: 4 sent, 2 present", "0004 C0A8", "", "c0a8", 4, 43, false},
        {"cut short: 4 sent, none present", "0004", "", "", 4, 43, false},
    };
    for (const auto& c : cases) {
        TQueryResult results;
        std::int32_t position = kAnswerAt;
        TResultRecord& record =
            results.ParseRecord(FromHex(kBeforeAnswer + "C00C 0001 0001 00000E10" + c.rdlengthAndData), position);
        EXPECT_STREQ(record.ClassName(), "TARecord") << c.name;
        ASSERT_NE(dynamic_cast<TARecord*>(&record), nullptr) << c.name;
        EXPECT_EQ(dynamic_cast<TARecord&>(record).IPAddress, c.ipAddress) << c.name;
        EXPECT_EQ(ToHex(record.RData), c.rdata) << c.name;
        EXPECT_EQ(record.RDataLength, c.rdataLength) << c.name;
        EXPECT_EQ(position, c.end) << c.name;
        // Five bytes give a readable address, but the fifth appears only in RData, so the record
        // does not count as decoded in full.
        EXPECT_EQ(record.HasDecodedData(), c.whole) << c.name;
    }
}

// RecordType can't tell an unnamed type from a real A record, as both read qtA. TypeCode is the
// field that keeps the number from the message, and the class name shows that no address was
// decoded.
TEST(ParseRecord, TypesWithoutAClassOfTheirOwnArePlainRecords) {
    struct Case {
        const char* name;
        const char* type;
        TQueryRecordTypes recordType;
        std::uint16_t typeCode;
    };
    // The table has two kinds of rows. Codes without a named record type fall back to qtA, while
    // 10 and 252 keep their own enumerator and still get the plain class.
    const Case cases[] = {
        {"unknown type 99", "0063", qtA, 99},
        {"ANY (255) is never a record type", "00FF", qtA, 255},
        {"IXFR (251) is never a record type", "00FB", qtA, 251},
        {"RT (21) is asked for but not named", "0015", qtA, 21},
        {"OPT (41) is asked for but not named", "0029", qtA, 41},
        {"NULL (10)", "000A", qtNull, 10},
        {"AXFR (252)", "00FC", qtAXFR, 252},
    };
    for (const auto& c : cases) {
        TQueryResult results;
        std::int32_t position = kAnswerAt;
        const std::string record = std::string("C00C") + c.type + "0001 0000003C 0003 010203";
        const TResultRecord& parsed = results.ParseRecord(FromHex(kBeforeAnswer + record), position);
        EXPECT_STREQ(parsed.ClassName(), "TResultRecord") << c.name;
        EXPECT_EQ(parsed.RecordType, c.recordType) << c.name;
        EXPECT_EQ(parsed.TypeCode, c.typeCode) << c.name;
        EXPECT_EQ(parsed.Name, "ab.cde.fg") << c.name;
        EXPECT_EQ(ToHex(parsed.RData), "010203") << c.name;
        // The data of an unknown type is stepped over by its length, 27 + 12 + 3 = 42, so that the
        // next record can be read.
        EXPECT_EQ(position, 42) << c.name;
    }
}

TEST(ParseRecord, FixedFieldsPastTheEndFailAndAddNothing) {
    struct Case {
        const char* name;
        std::string record;
    };
    // Bad owner names end in the same error as cut fields. C01B points to offset 27, which is the
    // pointer itself, so following it would never end. In the row with 8 bytes the TTL is complete
    // and only RDLENGTH is missing.
    const Case cases[] = {
        {"nothing after the owner name", "C00C"},
        {"TYPE cut in half", "C00C 00"},
        {"8 of the ten bytes", "C00C 0001 0001 0000 0E10"},
        {"RDLENGTH cut in half", "C00C 0001 0001 00000E10 00"},
        {"owner name runs up to the end", "01 78"},
        {"owner name label past the end", "05 78"},
        {"owner name pointer loop", "C01B"},
    };
    for (const auto& c : cases) {
        TQueryResult results;
        std::int32_t position = kAnswerAt;
        EXPECT_THAT([&] { results.ParseRecord(FromHex(kBeforeAnswer + c.record), position); },
                    ThrowsMessage<EIdQuenvarError>(StrEq("Invalid Packet Size 3")))
            << c.name;
        // A record joins the collection only once its fixed fields have been read, so a failure
        // leaves no half-filled entry behind.
        EXPECT_EQ(results.Count(), 0) << c.name;
    }
}

// C0FF points to offset 255 in a message of 39 bytes. Unlike a loop or a cut label, a name that
// starts outside the message raises EAssertionFailed, so callers meet two different exception
// classes for bad input.
TEST(ParseRecord, OwnerNamePastTheEndIsAnAssertionFailureAndAddsNothing) {
    TQueryResult results;
    std::int32_t position = kAnswerAt;
    EXPECT_THAT([&] { results.ParseRecord(FromHex(kBeforeAnswer + "C0FF 0001 0001 00000E10 0000"), position); },
                ThrowsMessage<EAssertionFailed>(MatchesRegex("Invalid Packet Size 2 .*")));
    EXPECT_EQ(results.Count(), 0);
}

TEST(ParseRecord, RecordAfterDataCutShortFailsAndTheCutRecordStays) {
    // The record claims 10 bytes and has 4. The message ends at 43, but the position moves to 49,
    // and the second read therefore starts past the end.
    const TBytes reply = FromHex(kBeforeAnswer + "C00C 0001 0001 00000E10 000A C0A80001");
    TQueryResult results;
    std::int32_t position = kAnswerAt;
    results.ParseRecord(reply, position);
    EXPECT_THAT([&] { results.ParseRecord(reply, position); },
                ThrowsMessage<EAssertionFailed>(MatchesRegex("Invalid Packet Size 2 .*")));
    ASSERT_EQ(results.Count(), 1);
    // The cut record was accepted when it was read and the later failure does not remove it. Its
    // length still says 10.
    EXPECT_EQ(results.Items(0).RDataLength, 10);
}

TEST(ParseRecord, AppendsInTheOrderRead) {
    // The second record has no data and takes just 12 bytes, so the position goes from 43 to 55,
    // the end of the message.
    const TBytes reply = FromHex(kWorkedReply + "C00C 0063 0001 00000001 0000");
    TQueryResult results;
    std::int32_t position = kAnswerAt;
    results.ParseRecord(reply, position);
    results.ParseRecord(reply, position);
    ASSERT_EQ(results.Count(), 2);
    EXPECT_STREQ(results.Items(0).ClassName(), "TARecord");
    EXPECT_EQ(results.Items(1).TypeCode, 99);
    EXPECT_EQ(position, 55);
}

TEST(QueryResult, ItemsOutsideTheCollectionRaiseListError) {
    TQueryResult results;
    std::int32_t position = kAnswerAt;
    results.ParseRecord(FromHex(kWorkedReply), position);
    // With one record only index 0 is valid. The list has the value just below, the one just above
    // and one far away.
    for (const int index : {-1, 1, 1000}) {
        EXPECT_THAT([&] { results.Items(index); },
                    ThrowsMessage<EListError>(StrEq("List index out of bounds (" + std::to_string(index) + ")")))
            << index;
    }
}

// Clear affects the records alone. The question fields are set by hand here, to values the parsed
// message does not contain, so they can't have been filled in from it.
TEST(QueryResult, ClearFreesRecordsAndKeepsTheQuestion) {
    TQueryResult results;
    results.QuestionName = "ab.cde.fg";
    results.QuestionType = 15;
    results.QuestionClass = 3;
    std::int32_t position = kAnswerAt;
    results.ParseRecord(FromHex(kWorkedReply), position);

    results.Clear();
    EXPECT_EQ(results.Count(), 0);
    EXPECT_EQ(results.begin(), results.end());
    EXPECT_EQ(results.QuestionName, "ab.cde.fg");
    EXPECT_EQ(results.QuestionType, 15);
    EXPECT_EQ(results.QuestionClass, 3);
}

// Assign copies the decoded address and nothing that describes where the record came from. Name,
// TTL and raw data of the target stay as they were, so the two records can differ in all of them
// afterwards.
TEST(RecordAssign, AnAddressRecordTakesOnlyTheAddressOfAnother) {
    TARecord source;
    source.IPAddress = "192.0.2.1";
    source.Name = "source.lan";
    source.TTL = 60;
    source.RData = FromHex("C0000201");
    source.RDataLength = 4;

    TARecord target;
    target.Name = "target.lan";
    target.Assign(source);
    EXPECT_EQ(target.IPAddress, "192.0.2.1");
    EXPECT_EQ(target.Name, "target.lan");
    EXPECT_EQ(target.TTL, 0u);
    EXPECT_TRUE(target.RData.empty());
    EXPECT_EQ(target.RDataLength, 0);

    // A TRDATARecord accepts a TARecord as its source. The opposite direction is refused, as the
    // next test shows.
    TRDATARecord base;
    base.Assign(source);
    EXPECT_EQ(base.IPAddress, "192.0.2.1");
}

// Each refused Assign throws before it changes anything, so the address of the target is still
// there after two failures.
TEST(RecordAssign, FromAnyOtherClassIsAConvertError) {
    TARecord target;
    target.IPAddress = "192.0.2.1";
    const TResultRecord plain;
    const TRDATARecord notAnARecord;
    EXPECT_THROW(target.Assign(plain), EConvertError);
    EXPECT_THROW(target.Assign(notAnARecord), EConvertError);
    EXPECT_EQ(target.IPAddress, "192.0.2.1");

    // The plain record refuses a source of a more special class too, so Assign is no general way
    // to copy records.
    TResultRecord plainTarget;
    EXPECT_THROW(plainTarget.Assign(target), EConvertError);
}

}  // namespace
}  // namespace quenvar
