// The canonical form that DNSSEC signs: names in data lower-cased for the
// types that RFC 4034, 6.2 lists (less NSEC and HINFO, RFC 6840, 5.1), the
// order of names (RFC 4034, 6.1) and of records, the owner of a wildcard's
// expansion, the bytes an RRSIG signs, and a reply's records with their
// compressed names written out again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "DnssecCanonical.h"
#include "DnssecNames.h"
#include "DnssecRecord.h"
#include "Fixtures.h"
#include "IdQuenvar.h"

namespace quenvar {
namespace {

// A name that cannot be read throws with its text, so a slip in a table ends the test naming the
// culprit instead of dereferencing an empty optional.
TWireName Name(const std::string& text) {
    std::optional<TWireName> name = WireNameFromText(text);
    if (!name) throw std::runtime_error("no name: " + text);
    return *name;
}

// The class is always IN (1). The TTL can be set apart from the RRSIG's original TTL, to show
// which of the two ends up in the signed bytes.
TDnssecRecord Record(const std::string& owner, std::uint16_t type, const std::string& dataHex,
                     std::uint32_t ttl = 3600) {
    return {Name(owner), type, 1, ttl, FromHex(dataHex)};
}

TEST(DnssecCanonical, DataOfEachTypeInCanonicalForm) {
    struct Case {
        const char* name;
        std::uint16_t type;
        const char* data;
        std::optional<std::string> canonical;  // none: the data are not what the type holds
    };
    // Lower-casing turns the bytes 41 to 5A inside a name's labels into 61 to 7A: the NS case's
    // 4E53 becomes 6E73. A length byte is never in that range, as a label holds at most 63 (3F)
    // bytes. Outside names such bytes must stay, or the signature would no longer match: the SOA
    // numbers end in 4A to 4E, and the RRSIG's signature is 41424344. The DNAME case holds 40 and
    // 5B, the values just outside the letters.
    const Case cases[] = {
        {"NS: the name lower-cased", 2, "024E53 074578616D706C65 00", "026e73 076578616d706c65 00"},
        {"MX: the preference kept, the exchange lower-cased", 15, "000A 044D61696C 0454455354 00",
         "000a 046d61696c 0474657374 00"},
        {"SOA: both names, the numbers as they are", 6,
         "024E53 00 0141 00 0000004A 0000004B 0000004C 0000004D 0000004E",
         "026e73 00 0161 00 0000004a 0000004b 0000004c 0000004d 0000004e"},
        {"SRV: the target after three numbers", 33, "0001 0002 0035 0353 5256 00", "0001 0002 0035 0373727600"},
        {"NAPTR: the strings kept, the replacement lower-cased", 35, "0001 0002 0155 0445324155 0141 01 58 00",
         "0001 0002 0155 0445324155 0141 0178 00"},
        {"RRSIG: the signer lower-cased, the signature's bytes (letters too) kept", 46,
         "0001 08 02 00000E10 77359400 713FB300 1234 0645584D504C45 00 41424344",
         "0001 08 02 00000e10 77359400 713fb300 1234 0665786d706c65 00 41424344"},
        {"NSEC: the next name kept as it is (RFC 6840, 5.1)", 47, "0141 0454455354 00 000140",
         "0141 0454455354 00 000140"},
        {"HINFO: no names at all, the strings kept", 13, "03414243 03444546", "03414243 03444546"},
        {"TXT: kept", 16, "0548454C4C4F", "0548454c4c4f"},
        {"A: kept", 1, "C0000201", "c0000201"},
        {"DNAME: a name with bytes that are no letters", 39, "035B5D40 00", "035b5d40 00"},
        {"PTR", 12, "0141 00", "0161 00"},
        {"MB, MG, MR, MD, MF: one name each, as NS", 7, "0142 00", "0162 00"},
        {"MINFO: two mailboxes", 14, "0141 00 0142 00", "0161 00 0162 00"},
        {"RP: two names", 17, "0141 00 0142 00", "0161 00 0162 00"},
        {"AFSDB: the subtype, then the host", 18, "0001 0141 00", "0001 0161 00"},
        {"RT: the preference, then the host", 21, "0001 0141 00", "0001 0161 00"},
        {"KX: the preference, then the exchanger", 36, "0001 0141 00", "0001 0161 00"},
        {"PX: the preference, then two names", 26, "0001 0141 00 0142 00", "0001 0161 00 0162 00"},
        {"NXT: the next name, its bit map kept", 30, "0141 00 4142", "0161 00 4142"},
        {"SIG: the signer, as RRSIG", 24, "0001 08 02 00000E10 77359400 713FB300 1234 0141 00 41",
         "0001 08 02 00000e10 77359400 713fb300 1234 0161 00 41"},
        {"DNSKEY: no names, the key's letters kept", 48, "0101 03 08 414243", "0101 03 08 414243"},
        {"MX: a name that runs past the data", 15, "000A 054D61", std::nullopt},
        {"MX: a compression pointer instead of a name", 15, "000A C00C", std::nullopt},
        {"RRSIG: data shorter than its fixed fields", 46, "0001 08 02", std::nullopt},
        {"NAPTR: a string that runs past the data", 35, "0001 0002 05", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TBytes> canonical = CanonicalData(c.type, FromHex(c.data));
        // Data that cannot be split into their type's fields give no value at all rather than a
        // partial form, so there are no bytes left to compare.
        if (!c.canonical) {
            EXPECT_FALSE(canonical.has_value());
            continue;
        }
        ASSERT_TRUE(canonical.has_value());
        // The expected hex goes through FromHex and back, so the spaces and letter case used in
        // the table do not matter, and a mismatch is printed as hex.
        EXPECT_EQ(ToHex(*canonical), ToHex(FromHex(*c.canonical)));
    }
}

// Labels are compared from the right, ignoring letter case: zABC.a.EXAMPLE. comes before
// z.example. because a sorts before z in the second label from the right, and the leftmost label
// is not reached. Bytes count as unsigned: below z.example. the order is 01, the star (2A), then
// decimal 200 (C8), which signed bytes would put first.
TEST(DnssecCanonical, NamesInTheOrderOfRfc4034) {
    // The example of RFC 4034, 6.1, already in order, given shuffled.
    const std::vector<std::string> ordered = {"example.",       "a.example.",     "yljkjljk.a.example.",
                                              "Z.a.example.",   "zABC.a.EXAMPLE.", "z.example.",
                                              "\\001.z.example.", "*.z.example.",   "\\200.z.example."};
    std::vector<TWireName> names;
    for (const std::string& text : ordered) names.push_back(Name(text));
    std::vector<TWireName> shuffled = names;
    std::reverse(shuffled.begin(), shuffled.end());
    // Swapping two names keeps the input from being a plain reversal of the expected order.
    std::swap(shuffled[1], shuffled[4]);
    std::sort(shuffled.begin(), shuffled.end(),
              [](const TWireName& a, const TWireName& b) { return CompareNames(a, b) < 0; });
    // No two of these names compare equal, so only one order is right. The vectors are compared
    // byte for byte, so each name must also keep its own letter case through the sort.
    EXPECT_EQ(shuffled, names);
    EXPECT_EQ(CompareNames(Name("WWW.Example."), Name("www.example.")), 0);
}

// A zone has to match whole labels: notexample.test. ends in the letters of example.test., but the
// label there is a different one. A name is at or below itself, and the root contains the names
// below it.
TEST(DnssecCanonical, NameRelations) {
    struct Case {
        const char* name;
        const char* zone;
        bool atOrBelow;
    };
    const Case cases[] = {
        {"www.example.test.", "example.test.", true}, {"Example.TEST.", "example.test.", true},
        {"example.test.", ".", true},                 {"notexample.test.", "example.test.", false},
        {"test.", "example.test.", false},            {"www.example.test.", "www.example.test.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.zone);
        EXPECT_EQ(IsAtOrBelow(Name(c.name), Name(c.zone)), c.atOrBelow);
    }
    // The star counts as a label here, while the root's empty label does not. The labels field of
    // an RRSIG leaves the star out, which is why SignedOwner below cannot compare it with this
    // count directly.
    EXPECT_EQ(LabelCount(Name("*.example.test.")), 3u);
    // A dot or backslash inside a label gets a backslash in front, and the byte 0A becomes its
    // three decimal digits, so the text cannot be mistaken for one with other label boundaries.
    EXPECT_EQ(WireNameText(FromHex("03 612E62 02 0A5C 00")), "a\\.b.\\010\\\\.");
    EXPECT_EQ(WireNameText(FromHex("00")), ".");
}

// The labels field says how many labels, counted from the right, the signed name had without a
// star. With 2, a.b.wild.example. keeps wild.example. and gets a star in front; with 0 only the
// root is left, giving "*.". A count above the owner's own has no possible signed name: *.example.
// counts as one label, so 2 is refused.
TEST(DnssecCanonical, OwnerThatAnRrsigSigned) {
    struct Case {
        const char* name;
        const char* owner;
        std::uint8_t labels;
        std::optional<std::string> signedOwner;
    };
    const Case cases[] = {
        {"as many labels as the owner: the owner itself, lower-cased", "WWW.Example.TEST.", 3, "www.example.test."},
        {"fewer: the wildcard it was expanded from", "a.b.wild.example.", 2, "*.wild.example."},
        {"the wildcard itself, its star not counted", "*.wild.example.", 2, "*.wild.example."},
        {"the root's labels", "a.example.", 0, "*."},
        {"more labels than the owner has", "example.test.", 3, std::nullopt},
        {"a wildcard owner counted with its star", "*.example.", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TWireName> owner = SignedOwner(Name(c.owner), c.labels);
        if (!c.signedOwner) {
            EXPECT_FALSE(owner.has_value());
            continue;
        }
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(WireNameText(*owner), *c.signedOwner);
    }
}

TEST(DnssecCanonical, SignedDataOfAnRRset) {
    struct Case {
        const char* name;
        TRrsigData rrsig;
        std::vector<TDnssecRecord> records;
        std::optional<std::string> signedData;
    };
    // The fields come out in this order as the first 18 signed bytes: 0001, 0D, 03, 00000E10
    // (3600), 4C88B137, 4C63C737 and D960 (55648), then the signer's name. The empty last member
    // adds nothing to them.
    const TRrsigData rfc6605{1, 13, 3, 3600, 1284026679, 1281607479, 55648, Name("example.net."), {}};
    // A labels count of 2 under a three-label owner marks a wildcard's expansion. The TTL of 300
    // (0000012C) differs from the records' default of 3600, and the signer is in capitals to show
    // that it is lower-cased too.
    const TRrsigData wildcard{1, 8, 2, 300, 2000000000, 1900000000, 1, Name("EXAMPLE."), {}};
    // Behind the RRSIG's fields each record adds its owner, type, class, original TTL, data length
    // and data. In the wildcard case the records ending in 02, 01, 02 come out as 01, 02: sorted,
    // and the duplicate dropped. One record with bad data voids the whole set: 000A05 is a
    // preference and a label length of 5 with nothing behind it.
    const Case cases[] = {
        {"RFC 6605, 6.1: the RRSIG's fields, the signer, the one record",
         rfc6605,
         {Record("www.example.net.", 1, "C0000201")},
         "00010d0300000e104c88b1374c63c737d960 076578616d706c65036e657400"
         "03777777076578616d706c65036e657400 0001 0001 00000e10 0004 c0000201"},
        {"the owner lower-cased, and the original TTL for the record's own",
         rfc6605,
         {Record("WWW.Example.NET.", 1, "C0000201", 59)},
         "00010d0300000e104c88b1374c63c737d960 076578616d706c65036e657400"
         "03777777076578616d706c65036e657400 0001 0001 00000e10 0004 c0000201"},
        {"a wildcard's expansion: in order, each record once, owner *.b.example",
         wildcard,
         {Record("a.b.example.", 1, "C0000202"), Record("a.b.example.", 1, "C0000201"),
          Record("a.b.example.", 1, "C0000202")},
         "000108020000012c77359400713fb3000001076578616d706c6500"
         "012a0162076578616d706c6500000100010000012c0004c0000201"
         "012a0162076578616d706c6500000100010000012c0004c0000202"},
        {"labels above the owner's", TRrsigData{1, 13, 4, 3600, 0, 0, 1, Name("example.net."), {}},
         {Record("www.example.net.", 1, "C0000201")}, std::nullopt},
        {"a record whose data are not in their type's form", rfc6605,
         {Record("www.example.net.", 15, "000A05")}, std::nullopt},
        {"no records", rfc6605, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TBytes> data = SignedData(c.rrsig, c.records);
        if (!c.signedData) {
            EXPECT_FALSE(data.has_value());
            continue;
        }
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(ToHex(*data), ToHex(FromHex(*c.signedData)));
    }
}

TEST(DnssecCanonical, ShorterDataSortFirst) {
    // RFC 4034, 6.3: octet sequences compared left-justified, the shorter first.
    const std::vector<TDnssecRecord> records = {Record("t.", 16, "0161 0162"), Record("t.", 16, "0161"),
                                                Record("t.", 16, "0160 FF")};
    // The first differing byte decides, not the length: 0160FF precedes the shorter 0161 because
    // 60 is below 61. Length counts only when one is the start of the other, as with 0161 and
    // 01610162.
    const std::optional<std::vector<TBytes>> ordered = CanonicalRRsetData(records);
    ASSERT_TRUE(ordered.has_value());
    EXPECT_THAT(*ordered, ::testing::ElementsAre(FromHex("0160FF"), FromHex("0161"), FromHex("01610162")));
}

TEST(DnssecCanonical, ReplyRecordsWithNamesWrittenOutInFull) {
    // Answers owned by ab.cde.fg (a pointer to the question's name at 12).
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> data;  // none: no record for validation
    };
    // Pointers count from the start of the message: C00C is the whole question name, and C00F,
    // three bytes on, is cde.fg. Written out, the data outgrow their length field: the MX case's 6
    // bytes become 15. The compressed form could not be validated, since the signature covers full
    // names.
    const Case cases[] = {
        {"MX whose exchange points at the question's name", "C00C 000F 0001 00000E10 0006 000A 016D C00C",
         "000A 016D 026162 03636465 026667 00"},
        {"CNAME written out already", "C00C 0005 0001 00000E10 0004 0178 0000", std::nullopt},
        {"SOA: both names compressed, the numbers after them",
         "C00C 0006 0001 00000E10 0018 C00C C00F 00000001 00000002 00000003 00000004 00000005",
         "026162 03636465 026667 00 03636465 026667 00 00000001 00000002 00000003 00000004 00000005"},
        {"A kept as it is", "C00C 0001 0001 00000E10 0004 C0000201", "C0000201"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQueryResult results;
        // The answer starts behind the 12-byte header and the 15-byte question: 11 bytes of name,
        // then type and class.
        std::int32_t position = 27;
        results.ParseRecord(FromHex(test::kReplyHeader + test::kQuestionAbCdeFg + c.answer), position);
        const std::optional<TDnssecRecord> record = DnssecRecordOf(results.Items(0));
        if (!c.data) {
            // "0178 0000": the name ends one byte early; the record's data are
            // not whole and cannot be validated.
            EXPECT_FALSE(record.has_value());
            continue;
        }
        ASSERT_TRUE(record.has_value());
        // The owner was sent as the pointer C00C, so it too has to be written out in full.
        EXPECT_EQ(WireNameText(record->Owner), "ab.cde.fg.");
        EXPECT_EQ(record->TTL, 3600u);
        EXPECT_EQ(ToHex(record->Data), ToHex(FromHex(*c.data)));
    }
}

}  // namespace
}  // namespace quenvar
