// Every laid-out type on fixtures: the data decoded whole and written as the
// type's RFC writes them, and the text read back into the very same bytes.
// Data that do not fit their type fall back to the generic form, and the
// records after them are read on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <string>

#include "IdQuenvar.h"
#include "FieldText.h"
#include "JsonOutput.h"
#include "RecordText.h"
#include "RecordTextParser.h"

namespace quenvar {
namespace {

using testing::DataFromText;

// A reply (ID 0x1234) with one answer of the given type and data, owned by
// host.example, class IN, TTL 3600; optionally an A record after it.
std::string ReplyWith(std::uint16_t type, const std::string& dataHex, bool aRecordAfter = false) {
    // The formatted text takes 24 characters and a terminator while the data length fits four hex
    // digits: 4 for the type, 4 for the class, 8 for the TTL, 4 for the length, and 4 spaces. The
    // buffer of 48 leaves room beyond that.
    char fields[48];
    // The data length is half the count of characters, so dataHex must hold hex digits without
    // spaces. "c0000201" has 8 digits and gives 0004. A table row written with spaces has to lose
    // them before it gets here, or the length would run past the data. Empty data give 0000.
    std::snprintf(fields, sizeof fields, "%04x 0001 00000e10 %04zx ", type, dataHex.size() / 2);
    // The header is 12 bytes and the question count is 0, so the owner name starts at offset 12.
    // That is why the pointer c00c means host.example, both in the data of the fixtures and as the
    // owner of the second record. The answer count has to follow aRecordAfter, because it tells
    // the reader how many records to expect. The trailing record is an A of 192.0.2.1.
    return std::string("1234 8180 0000 ") + (aRecordAfter ? "0002" : "0001") + " 0000 0000 " +
           "04686f7374 076578616d706c65 00 " + fields + dataHex +
           (aRecordAfter ? " c00c 0001 0001 00000e10 0004 c0000201" : "");
}

// The resolver is handed back on the heap because the tests keep references to records inside its
// Results, so it has to outlive them. An exception from ProcessReply goes through to the test
// here, while RecordsAfter turns an EIdQuenvarError into part of its result.
std::unique_ptr<TIdQuenvar> ResolverAfter(const std::string& replyHex) {
    auto resolver = std::make_unique<TIdQuenvar>();
    const TBytes reply = FromHex(replyHex);
    // Set before the reply is processed, so that the resolver's ID agrees with the 1234 that
    // ReplyWith puts in the first two bytes.
    resolver->Header.ID = 0x1234;
    resolver->ProcessReply(reply, true, true);
    return resolver;
}

// One row is used in both directions: Data must decode to Text, and Text must read back to Data.
// Text therefore has to be the exact form that is written, not just one that can be parsed. Order
// of hints or keys, case of digits and spelling of numbers all count.
struct TypeCase {
    const char* Label;
    // The number from the wire, in decimal. The expected mnemonic comes from TypeMnemonic and not
    // from the row, so a row for a new type has to have a name there.
    std::uint16_t Type;
    // The rows use raw strings, so a backslash here is a backslash of the presented text. In the
    // NAPTR row with a regular expression, two backslashes before a dot stand for the two bytes 5c
    // 2e in the data.
    const char* Text;  // the data as presented
    // Lower case and without spaces, because it is compared directly with the output of ToHex and
    // its length is counted by ReplyWith.
    const char* Data;  // the data on the wire, in hex
};

// Names in the data are written out; the RFCs' examples where they give one.
const TypeCase TypeCases[] = {
    {"SRV of RFC 2782's example zone", 33, R"(0 3 80 new-fast-box.example.com.)", "0000000300500c6e65772d666173742d626f78076578616d706c6503636f6d00"},
    {"SRV whose target is the root: no service (RFC 2782)", 33, R"(0 0 0 .)", "00000000000000"},
    {"NAPTR of RFC 3403 with a replacement", 35, R"(100 50 "a" "z3950+N2L+N2C" "" cidserver.example.com.)", "0064003201610d7a333935302b4e324c2b4e32430009636964736572766572076578616d706c6503636f6d00"},
    {"NAPTR of RFC 3403 with a regular expression holding backslashes", 35, R"(100 10 "" "" "!^urn:cid:.+@([^\\.]+\\.)(.*)$!\\2!i" .)", "0064000a000021215e75726e3a6369643a2e2b40285b5e5c2e5d2b5c2e29282e2a2924215c32216900"},
    {"URI of RFC 7553", 256, R"(10 1 "ftp://ftp1.example.com/public")", "000a00016674703a2f2f667470312e6578616d706c652e636f6d2f7075626c6963"},
    {"KX", 36, R"(10 kx1.example.)", "000a036b7831076578616d706c6500"},
    {"AFSDB of RFC 1183", 18, R"(1 bigbird.toaster.com.)", "0001076269676269726407746f617374657203636f6d00"},
    {"RT of RFC 1183", 21, R"(2 relay.prime.com.)", "00020572656c6179057072696d6503636f6d00"},
    {"RP of RFC 1183", 17, R"(louie.trantor.umd.edu. LAM1.people.umd.edu.)", "056c6f756965077472616e746f7203756d640365647500044c414d310670656f706c6503756d640365647500"},
    {"RP without a text name: the root", 17, R"(louie.trantor.umd.edu. .)", "056c6f756965077472616e746f7203756d64036564750000"},
    {"DNAME of RFC 6672", 39, R"(frobozz-division.acme.example.)", "1066726f626f7a7a2d6469766973696f6e0461636d65076578616d706c6500"},
    {"CAA issue of RFC 8659", 257, R"(0 issue "ca.example.net")", "0005697373756563612e6578616d706c652e6e6574"},
    {"CAA iodef", 257, R"(0 iodef "mailto:security@example.com")", "0005696f6465666d61696c746f3a7365637572697479406578616d706c652e636f6d"},
    {"CAA critical flag and an unknown tag", 257, R"(128 tbs "Unknown")", "8003746273556e6b6e6f776e"},
    {"CAA issue forbidding issuance: a value of one semicolon", 257, R"(0 issue ";")", "000569737375653b"},
    {"CAA empty value", 257, R"(0 issuewild "")", "0009697373756577696c64"},
    {"CAA value with a quote and a byte above 0x7E", 257, R"(0 issue "a\"b\255")", "00056973737565612262ff"},
    {"DS of RFC 4034, 5.4", 43, R"(60485 5 1 2BB183AF5F22588179A53B0A98631FAD1A292118)", "ec4505012bb183af5f22588179a53b0a98631fad1a292118"},
    {"CDS asking for the DS to be deleted (RFC 8078)", 59, R"(0 0 0 00)", "0000000000"},
    {"DNSKEY of RFC 4034, 5.4 (key tag 60485)", 48, R"(256 3 5 AQOeiiR0GOMYkDshWoSKz9XzfwJr1AYtsmx3TGkJaNXVbfi/2pHm822aJ5iI9BMzNXxeYCmZDRD99WYwYqUSdjMmmAphXdvxegXd/M5+X7OrzKBaMbCVdFLUUh6DhweJBjEVv5f2wwjM9XzcnOf+EPbtG9DMBmADjFDc2w/rljwvFw==)", "0100030501039e8a247418e318903b215a848acfd5f37f026bd4062db26c774c690968d5d56df8bfda91e6f36d9a279888f41333357c5e6029990d10fdf5663062a512763326980a615ddbf17a05ddfcce7e5fb3abcca05a31b0957452d4521e83870789063115bf97f6c308ccf57cdc9ce7fe10f6ed1bd0cc0660038c50dcdb0feb963c2f17"},
    {"CDNSKEY asking for the DNSKEY to be deleted (RFC 8078)", 60, R"(0 3 0 AA==)", "0000030000"},
    {"RRSIG of RFC 4034, 3.3", 46, R"(A 5 3 86400 20030322173103 20030220173103 2642 example.com. oJB1W6WNGv+ldvQ3WDG0MQkg5IEhjRip8WTrPYGv07h108dUKGMeDPKijVCHX3DDKdfb+v6oB9wfuh3DTJXUAfI/M0zmO/zz8bW0Rznl8O3tGNazPwQKkRN20XPXV6nwwfoXmJQbsLNrLfkGJ5D6fwFm8nN+6pBzeDQfsS3Ap3o=)", "00010503000151803e7c9dd73e5510d70a52076578616d706c6503636f6d00a090755ba58d1affa576f4375831b4310920e481218d18a9f164eb3d81afd3b875d3c75428631e0cf2a28d50875f70c329d7dbfafea807dc1fba1dc34c95d401f23f334ce63bfcf3f1b5b44739e5f0eded18d6b33f040a911376d173d757a9f0c1fa1798941bb0b36b2df9062790fa7f0166f2737eea907378341fb12dc0a77a"},
    {"RRSIG over a type without a mnemonic", 46, R"(TYPE65280 13 2 300 20240301000000 20240201000000 12345 example. AAEC)", "ff000d020000012c65e11a8065badf003039076578616d706c6500000102"},
    {"SIG laid out as RRSIG", 24, R"(A 5 3 86400 20030322173103 20030220173103 2642 example.com. AAEC)", "00010503000151803e7c9dd73e5510d70a52076578616d706c6503636f6d00000102"},
    {"NSEC of RFC 4034, 4.3", 47, R"(host.example.com. A MX RRSIG NSEC TYPE1234)", "04686f7374076578616d706c6503636f6d000006400100000003041b000000000000000000000000000000000000000000000000000020"},
    {"NSEC without types", 47, R"(example.)", "076578616d706c6500"},
    {"NSEC naming meta and obsolete types by their mnemonics", 47,
     R"(example. X25 ISDN PX GPOS NXT EID NIMLOC ATMA SINK HIP NINFO RKEY TALINK UINFO UID GID UNSPEC TKEY TSIG IXFR AXFR MAILB MAILA ANY AVC WALLET TA DLV)",
     "076578616d706c6500" "002000001833a08001e0000000000f0000000000000000000000000000000000007f" "0101228001c0"},
    {"NSEC3 of RFC 5155, appendix A", 50, R"(1 1 12 AABBCCDD 2t7b4g4vsa5smi47k61mv5bv1a22bojr NS SOA MX RRSIG DNSKEY NSEC3PARAM)", "0101000c04aabbccdd14174eb2409fe28bcb4887a1836f957f0a8425e27b000722010000000290"},
    {"NSEC3 without salt or types (an empty non-terminal)", 50, R"(1 0 0 - 272ta3l55ol8k64j0d5a837tjjbd36cg)", "01000000001411c5d50ea52e2a8a1893034aa40cfd9cd6d19990"},
    {"NSEC3PARAM of RFC 5155, appendix A", 51, R"(1 0 12 AABBCCDD)", "0100000c04aabbccdd"},
    {"NSEC3PARAM without salt", 51, R"(1 0 0 -)", "0100000000"},
    {"TLSA of RFC 6698: a SHA-256 of the certificate", 52, R"(0 0 1 D2ABDE240D7CD3EE6B4B28C54DF034B97983A1D16E8A410E4561CB106618E971)", "000001d2abde240d7cd3ee6b4b28c54df034b97983a1d16e8a410e4561cb106618e971"},
    {"TLSA of RFC 6698: a SHA-512 of the public key", 52, R"(1 1 2 92003BA34942DC74152E2F2C408D29ECA5A520E7F2E06BB944F4DCA346BAF63C1B177615D466F6C4B71C216A50292BD58C9EBDD2F74E38FE51FFD48C43326CBC)", "01010292003ba34942dc74152e2f2c408d29eca5a520e7f2e06bb944f4dca346baf63c1b177615d466f6c4b71c216a50292bd58c9ebdd2f74e38fe51ffd48c43326cbc"},
    {"SMIMEA", 53, R"(3 1 1 0C72AC70B745AC19998811B131D662C9AC69DBDBE7CB23E5B514B56664C5D3D6)", "0301010c72ac70b745ac19998811b131d662c9ac69dbdbe7cb23e5b514b56664c5d3d6"},
    {"SSHFP of RFC 4255", 44, R"(2 1 123456789ABCDEF67890123456789ABCDEF67890)", "0201123456789abcdef67890123456789abcdef67890"},
    {"ZONEMD of RFC 8976, appendix A.1", 63, R"(2018031900 1 1 C68090D90A7AED716BC459F9340E3D7C1370D4D24B7E2FC3A1DDC0B9A87153B9A9713B3C9AE5CC27777F98B8E730044C)", "7848b91c0101c68090d90a7aed716bc459f9340e3d7c1370d4d24b7e2fc3a1ddc0b9a87153b9a9713b3c9ae5cc27777f98b8e730044c"},
    {"OPENPGPKEY", 61, R"(mQINBFit2jsBEADrbl5vjVxYeAE0g0IDYCBpHirv1Sjlqxx5gjtPhb2YhvyDMXjq)", "99020d0458adda3b011000eb6e5e6f8d5c587801348342036020691e2aefd528e5ab1c79823b4f85bd9886fc833178ea"},
    {"CERT with numbers for type and algorithm", 37, R"(1 12345 8 MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA)", "000130390830820122300d06092a864886f70d01010105000382010f003082010a0282010100"},
    {"DHCID of RFC 4701, 3.6", 49, R"(AAIBY2/AuCccgoJbsaxcQc9TUapptP69lOjxfNuVAA2kjEA=)", "000201636fc0b8271c82825bb1ac5c41cf5351aa69b4febd94e8f17cdb95000da48c40"},
    {"EUI48 of RFC 7043", 108, R"(00-00-5e-00-53-2a)", "00005e00532a"},
    {"EUI64 of RFC 7043", 109, R"(00-00-5e-ef-10-00-00-2a)", "00005eef1000002a"},
    {"IPSECKEY of RFC 4025 with an IPv4 gateway", 45, R"(10 1 2 192.0.2.38 AQNRU3mG7TVTO2BkR47usntb102uFJtugbo6BSGvgqt4AQ==)", "0a0102c0000226010351537986ed35533b6064478eeeb27b5bd74dae149b6e81ba3a0521af82ab7801"},
    {"IPSECKEY of RFC 4025 without a gateway", 45, R"(10 0 2 . AQNRU3mG7TVTO2BkR47usntb102uFJtugbo6BSGvgqt4AQ==)", "0a0002010351537986ed35533b6064478eeeb27b5bd74dae149b6e81ba3a0521af82ab7801"},
    {"IPSECKEY of RFC 4025 with a named gateway", 45, R"(10 3 2 mygateway.example.com. AQNRU3mG7TVTO2BkR47usntb102uFJtugbo6BSGvgqt4AQ==)", "0a0302096d7967617465776179076578616d706c6503636f6d00010351537986ed35533b6064478eeeb27b5bd74dae149b6e81ba3a0521af82ab7801"},
    {"IPSECKEY of RFC 4025 with an IPv6 gateway", 45, R"(10 2 2 2001:db8:0:8002::2000:1 AQNRU3mG7TVTO2BkR47usntb102uFJtugbo6BSGvgqt4AQ==)", "0a020220010db8000080020000000020000001010351537986ed35533b6064478eeeb27b5bd74dae149b6e81ba3a0521af82ab7801"},
    {"IPSECKEY without a key", 45, R"(10 1 0 192.0.2.3)", "0a0100c0000203"},
    {"CSYNC of RFC 7477", 62, R"(66 3 A NS AAAA)", "000000420003000460000008"},
    {"LOC of RFC 1876 (cambridge-net.kei.com)", 29, R"(42 21 54.000 N 71 6 18.000 W -24.00m 30m 10000m 10m)", "0033161389172dd070be15f000988d20"},
    {"LOC at the equator and the prime meridian, below a metre", 29, R"(0 0 0.000 N 0 0 0.000 E 0.00m 0.00m 0.50m 0.01m)", "00005110800000008000000000989680"},
    {"LOC at the south pole with fractions of seconds", 29, R"(90 0 0.000 S 180 0 0.000 W 100.50m 90000000m 1m 20m)", "009912236cb0270059604e000098bdc2"},
    {"LOC with thousandths of a second", 29, R"(1 2 3.004 N 5 6 7.891 E 42849672.95m 1m 1000m 10000000m)", "001215198038cefc81184593ffffffff"},
    {"HTTPS in AliasMode (RFC 9460, D.1)", 65, R"(0 foo.example.com.)", "000003666f6f076578616d706c6503636f6d00"},
    {"SVCB with the root as target and no parameters (D.2)", 64, R"(1 .)", "000100"},
    {"SVCB with a port (D.2)", 64, R"(16 foo.example.com. port=53)", "001003666f6f076578616d706c6503636f6d00000300020035"},
    {"SVCB with a key without a name (D.2)", 64, R"(1 foo.example.com. key667="hello")", "000103666f6f076578616d706c6503636f6d00029b000568656c6c6f"},
    {"SVCB with a key whose value holds a byte above 0x7E (D.2)", 64, R"(1 foo.example.com. key667="hello\210qoo")", "000103666f6f076578616d706c6503636f6d00029b000968656c6c6fd2716f6f"},
    {"SVCB with two IPv6 hints (D.2)", 64, R"(1 foo.example.com. ipv6hint=2001:db8::1,2001:db8::53:1)", "000103666f6f076578616d706c6503636f6d000006002020010db800000000000000000000000120010db8000000000000000000530001"},
    {"SVCB with an IPv6 hint holding an IPv4 address (D.2)", 64, R"(1 example.com. ipv6hint=2001:db8:122:344::c000:221)", "0001076578616d706c6503636f6d000006001020010db80122034400000000c0000221"},
    {"SVCB with mandatory keys, written in key order (D.2)", 64, R"(16 foo.example.org. mandatory=alpn,ipv4hint alpn=h2,h3-19 ipv4hint=192.0.2.1)", "001003666f6f076578616d706c65036f7267000000000400010004000100090268320568332d313900040004c0000201"},
    {"SVCB with an alpn name holding a comma and a backslash (D.2)", 64, R"(16 foo.example.org. alpn=f\\\\oo\\,bar,h2)", "001003666f6f076578616d706c65036f7267000001000c08665c6f6f2c626172026832"},
    {"HTTPS with every named key", 65, R"(1 . alpn=h3 no-default-alpn port=8443 ipv4hint=192.0.2.1,192.0.2.2 ech=AEj+DQ== ipv6hint=2001:db8::1 dohpath=/dns-query{?dns})", "00010000010003026833000200000003000220fb00040008c0000201c0000202000500040048fe0d0006001020010db8000000000000000000000001000700102f646e732d71756572797b3f646e737d"},
    {"SVCB with a key of no value", 64, R"(1 . key65000)", "000100fde80000"},
    {"APL of RFC 3123 with a negated prefix", 42, R"(1:192.168.32.0/21 !1:192.168.38.0/28)", "00011503c0a82000011c83c0a826"},
    {"APL of RFC 3123 with an IPv6 prefix", 42, R"(1:224.0.0.0/4 2:ff00::/8)", "00010401e000020801ff"},
    {"APL of a default route: no address bytes", 42, R"(1:0.0.0.0/0)", "00010000"},
    {"SPF laid out as TXT", 99, R"("v=spf1 -all")", "0b763d73706631202d616c6c"},
    {"KEY laid out as DNSKEY", 25, R"(256 3 13 mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ==)", "0100030d99db2cc14cabdc33d6d77da63a2f15f71112584f234e8d1dc428e39e8a4a97e1aa271a555dc90701e17e2a4c4b6f120b7c32d44f4ac02bd894cf2d4be7778a19"},
    {"NID of RFC 6742", 104, R"(10 0014:4fff:ff20:ee64)", "000a00144fffff20ee64"},
    {"L32 of RFC 6742", 105, R"(10 10.1.2.0)", "000a0a010200"},
    {"L64 of RFC 6742", 106, R"(10 2001:0db8:1140:1000)", "000a20010db811401000"},
    {"LP of RFC 6742", 107, R"(10 l64-subnet1.example.com.)", "000a0b6c36342d7375626e657431076578616d706c6503636f6d00"},
};

// Runs the table through the full path: bytes into a reply, the reply into a record, the record
// into text, and the text back into bytes. Checking both directions catches a mistake that the
// writer and the reader of a field share, since both are held to the row and not just to one
// another.
TEST(RecordTypes, EachTypeIsWrittenAsItsRfcWritesItAndReadsBackToTheSameBytes) {
    for (const TypeCase& c : TypeCases) {
        SCOPED_TRACE(c.Label);
        const auto resolver = ResolverAfter(ReplyWith(c.Type, c.Data));
        // A fatal check, because Items(0) below needs a record to be there. When it fails, the
        // test ends at this row and the later rows are not run.
        ASSERT_EQ(resolver->Results.Count(), 1);
        const TResultRecord& record = resolver->Results.Items(0);
        // Text alone would not tell why a row failed. This check separates data that were not
        // decoded at all from data that were decoded but written differently.
        EXPECT_TRUE(record.HasDecodedData());
        EXPECT_EQ(PresentData(record), c.Text);
        // The TTL of 3600 is the 00000e10 that ReplyWith writes. This checks the whole line: the
        // owner with its final dot, the class, the type's mnemonic, and then the same data text as
        // above.
        EXPECT_EQ(PresentRecord(record), "host.example. 3600 IN " + TypeMnemonic(c.Type) + " " + c.Text);
        // A text that cannot be parsed raises ETextNotParsed. Catching it inside the loop makes it
        // a failure of this row, and the rows after it still run.
        try {
            // For the KX row, "10 kx1.example." has to become 000a for the preference, then 03
            // 6b7831 and 07 6578616d706c65 for the labels, then 00 for the root. ToHex gives a
            // string, so its characters are compared with the row's, not the pointers.
            EXPECT_EQ(ToHex(DataFromText(c.Type, c.Text)), c.Data);
        } catch (const testing::ETextNotParsed& error) {
            // A failure that does not stop the test. It carries the parser's own message, and the
            // trace set above adds the row's label.
            ADD_FAILURE() << "the text does not read back: " << error.what();
        }
    }
}

// The plain form of a test row: a label, a type and data, with no expected text. The reuse test
// below also copies the TypeCases rows into this form, so that one list can hold well-formed and
// malformed data alike.
struct MalformedCase {
    const char* Label;
    std::uint16_t Type;
    // A string of its own and not a pointer, because one row is put together at run time and the
    // reuse test erases the spaces in place. Spaces may separate the fields for reading, but must
    // be gone before ReplyWith counts the digits.
    std::string Data;  // data that do not fit the type, in hex
};

// Rows aim at a single broken rule, with the rest of the data in order. The NSEC window of 33
// bytes has length 0x21 and holds exactly that: 64 digits make 32 bytes, and "40" is the last one.
// The pointers c00c lead to a real name, so it is the compression that has to be refused. In the
// LOC row, 0x93ab0b81 less 0x80000000 is 329976705 thousandths of a second, above the 324000000 of
// 90 degrees.
const MalformedCase MalformedCases[] = {
    {"SRV cut short inside its target", 33, "0000000300500c6e65772d66"},
    {"SRV with a byte left over", 33, "00000003005000ff"},
    {"DS without a digest", 43, "ec4505"},
    {"NSEC whose bit map ends in a zero byte", 47, "00 0002 4000"},
    {"NSEC with windows out of order", 47, "00 0101 40 0001 40"},
    {"NSEC with a window of 33 bytes", 47, "00 0021 " + std::string(64, '4') + "40"},
    {"NSEC whose next name is compressed", 47, "c00c 0001 40"},
    {"NSEC3 with a hashed name of no bytes", 50, "01 00 0000 00 00"},
    {"RRSIG whose signer's name is compressed", 46,
     "0001 05 03 00015180 3e7c9dd7 3e5510d7 0a52 c00c 000102"},
    {"SVCB whose target is compressed", 64, "0001 c00c"},
    {"SVCB with keys out of order", 64, "0001 00 0003 0002 0035 0001 0003 026832"},
    {"SVCB with a key twice", 64, "0001 00 0003 0002 0035 0003 0002 0035"},
    {"SVCB with a port of 3 bytes", 64, "0001 00 0003 0003 000035"},
    {"SVCB with an empty alpn name", 64, "0001 00 0001 0001 00"},
    {"SVCB whose mandatory lists mandatory", 64, "0001 00 0000 0002 0000"},
    {"SVCB with a value past its end", 64, "0001 00 0003 0004 0035"},
    {"SVCB with no-default-alpn holding a byte", 64, "0001 00 0002 0001 00"},
    {"LOC of version 1", 29, "01 12 16 13 8a1f2a70 7b9a5d30 00989680"},
    {"LOC north of the pole", 29, "00 12 16 13 93ab0b81 80000000 00989680"},
    {"LOC with a size digit above 9", 29, "00 a2 16 13 80000000 80000000 00989680"},
    {"IPSECKEY with gateway type 4", 45, "0a 04 02 c0000226"},
    {"IPSECKEY whose IPv6 gateway is cut", 45, "0a 02 02 20010db8"},
    {"CAA with an empty tag", 257, "00 00 6162"},
    {"CAA with a hyphen in its tag", 257, "00 03 612d62 6162"},
    {"EUI48 of 5 bytes", 108, "00005e0053"},
    {"EUI64 of 9 bytes", 109, "00005eef1000002a00"},
    {"TLSA without data", 52, "030101"},
    {"NAPTR whose replacement runs past the data", 35, "00640032 0161 00 00 0361"},
    {"APL of family 3", 42, "0003 08 01 c0"},
    {"APL whose address part ends in a zero byte", 42, "0001 18 03 c00000"},
    {"APL with a prefix longer than an IPv4 address", 42, "0001 21 01 c0"},
    {"APL with an address part of 5 bytes", 42, "0001 08 05 c000020101"},
    {"NID of 7 bytes", 104, "000a 00144fffff20ee"},
};

// Each row is followed in its reply by a good A record. The bad data must cost the record its
// typed form and nothing more: its bytes stay readable, and the next record is found where the
// data length says it starts.
TEST(RecordTypes, DataThatDoNotFitTheirTypeAreWrittenAsBytesAndTheReplyIsReadOn) {
    for (const MalformedCase& c : MalformedCases) {
        SCOPED_TRACE(c.Label);
        std::string hex = c.Data;
        // Without this the length would be counted from the spaces too. "00 0002 4000" has 12
        // characters but 10 digits, so the data are 5 bytes and not 6.
        std::erase(hex, ' ');
        const auto resolver = ResolverAfter(ReplyWith(c.Type, hex, true));
        // Two records mean that the malformed one was kept and not dropped, and that reading went
        // on after it. The check is fatal because both items are used below.
        ASSERT_EQ(resolver->Results.Count(), 2);
        const TResultRecord& record = resolver->Results.Items(0);
        EXPECT_FALSE(record.HasDecodedData());
        // The generic form of RFC 3597: a backslash and a hash sign, the number of bytes, then the
        // bytes in hex. For the data 0000024000 it is "\# 5 0000024000", with the digits in one
        // run and in lower case, as the rows have them.
        const std::string generic = "\\# " + std::to_string(hex.size() / 2) + " " + hex;
        EXPECT_EQ(PresentData(record), generic);
        // With data that do not decode, the type is written by number as well, so an NSEC record
        // appears as TYPE47 although it has a mnemonic.
        EXPECT_EQ(PresentRecord(record), "host.example. 3600 IN TYPE" + std::to_string(c.Type) + " " + generic);
        // The parser has to take the generic form for a type it knows and give back the bytes as
        // they stand, even though they do not fit that type's layout. Otherwise such a record
        // could be written but not read back.
        EXPECT_EQ(ToHex(DataFromText(c.Type, generic)), hex);
        // The second record's owner is the pointer c00c, so this line also shows that names are
        // still resolved against the whole message after the bad data.
        EXPECT_EQ(PresentRecord(resolver->Results.Items(1)), "host.example. 3600 IN A 192.0.2.1");
    }
}

// Data of the types with a class of their own, whole and cut short, and of
// types that the registry does not know, in the form of the tables above
// (names in the data point to the owner at 12).
const MalformedCase SpecifiedClassCases[] = {
    {"A", 1, "c0000201"},
    {"A of 2 bytes", 1, "c000"},
    {"A of 5 bytes", 1, "c000020105"},
    {"NS", 2, "036e7331c00c"},
    {"NS of no data", 2, ""},
    {"CNAME whose name runs past the data", 5, "036e73"},
    {"SOA", 6, "c00c 0468 6f73 74c0 0c00 0000 0100 0000 0200 0000 0300 0000 0400 0000 05"},
    {"SOA whose numbers are cut", 6, "c00c c00c 00000001 0000"},
    {"WKS with a bit map", 11, "c0a80001 06 00000040"},
    {"WKS of 4 bytes", 11, "c0a80001"},
    {"PTR", 12, "c00c"},
    {"HINFO", 13, "03783836 054c696e7578"},
    {"HINFO without OS", 13, "03783836"},
    {"MINFO", 14, "02726dc00c c00c"},
    {"MINFO without its second name", 14, "c00c"},
    {"MX", 15, "000a 026d78c00c"},
    {"MX of its preference alone", 15, "000a"},
    {"TXT of three strings", 16, "03616263 00 0464656667"},
    {"TXT whose second string runs past the data", 16, "01 61 05 6263"},
    {"AAAA", 28, "20010db8000000000000000000000001"},
    {"AAAA of 15 bytes", 28, "20010db80000000000000000000000"},
    // Records of types without a row are all plain ones, kept together.
    {"TYPE65280", 65280, "0102"},
    {"TYPE1000 of no data", 1000, ""},
};

// All that a caller sees of a record: its own members and every field.
std::string Describe(const TResultRecord& record) {
    // The record is flattened into one string so that two records can be compared with a plain ==
    // and a difference can be read in the test's output. The string holds copies, so it stays
    // valid after the resolver and its records are gone. A member left out here would be one that
    // the reuse test cannot see.
    std::string text = std::string(record.ClassName()) + " " + record.Name + " " + std::to_string(record.TypeCode) +
                       " " + std::to_string(record.RecordType) + " " + std::to_string(record.RecordClass) + " " +
                       std::to_string(record.TTL) + " " + ToHex(record.RData) + " " +
                       std::to_string(record.RDataLength) + (record.HasDecodedData() ? " decoded" : " not decoded");
    // Fields are taken in the order the record gives them, so a change of order counts as a
    // difference too.
    for (const TRecordField& field : record.Fields()) {
        // Number, text and bytes are written whatever the kind of the field. A value left over in
        // a member that this kind does not use therefore shows up as well. The brackets mark where
        // a text begins and ends, so an empty one is visible.
        text += std::string("\n") + field.Name + " " + std::to_string(static_cast<int>(field.Kind)) + " " +
                std::to_string(field.Number) + " [" + std::string(field.Text) + "] " +
                ToHex(TBytes(field.Bytes.begin(), field.Bytes.end())) + (field.InData ? "" : " repeated");
        // Texts is a pointer that may be null, so it is tested before the list is walked. Strings
        // get brackets one by one: the list "a", "b" gives " [a] [b]", while the single string
        // "ab" gives " [ab]".
        if (field.Texts != nullptr)
            for (const std::string& string : *field.Texts) text += " [" + string + "]";
    }
    return text;
}

// The records that a reply gives the resolver (those read before a record
// whose data stop the reading too), and what stopped it.
std::vector<std::string> RecordsAfter(TIdQuenvar& resolver, const std::string& replyHex) {
    // The resolver comes in by reference and is not reset here, so whatever it kept from an
    // earlier call takes part in this one. The reuse test depends on that.
    std::vector<std::string> records;
    try {
        resolver.ProcessReply(FromHex(replyHex), true, true);
    } catch (const EIdQuenvarError& error) {
        // The error becomes the first entry of the result, message included. Two runs are then
        // equal only if both stopped for the same stated reason or neither stopped, and a reply
        // that raises does not end the test.
        records.push_back(std::string("raised ") + error.what());
    }
    // Outside the try block on purpose: after an error, the records that were read before it are
    // still collected.
    for (const auto& record : resolver.Results) records.push_back(Describe(*record));
    return records;
}

// A resolver keeps the records of one reply for the next reply's records of
// the same type: such a record must show its new data and nothing of the
// old, whichever record of its type it was before (any type without a row
// of the registry, for the plain records).
TEST(RecordTypes, ARecordUsedForTheNextReplyHoldsNothingOfTheLast) {
    // The tables are const and some of their rows contain spaces, so the rows are copied into a
    // list that can be changed.
    std::vector<MalformedCase> cases(std::begin(MalformedCases), std::end(MalformedCases));
    cases.insert(cases.end(), std::begin(SpecifiedClassCases), std::end(SpecifiedClassCases));
    // The expected text is dropped, because this test compares a used resolver with a fresh one
    // and not with a written result.
    for (const TypeCase& c : TypeCases) cases.push_back({c.Label, c.Type, c.Data});
    // Done once, after the three tables are joined, so that the replies built below get a correct
    // data length.
    for (MalformedCase& c : cases) std::erase(c.Data, ' ');
    // The loops pair the rows of a type with one another in both orders, and a row with itself.
    // Whole data followed by cut data is the telling case: after "MX", the row "MX of its
    // preference alone" must not still show the mail host of the reply before.
    for (const MalformedCase& next : cases) {
        const std::string nextReply = ReplyWith(next.Type, next.Data, true);
        // A resolver that has seen no other reply sets the expected result. It is worked out once
        // for each following row and then serves for the rows that can come before it.
        TIdQuenvar fresh;
        fresh.Header.ID = 0x1234;
        const std::vector<std::string> expected = RecordsAfter(fresh, nextReply);
        for (const MalformedCase& before : cases) {
            // Types without a row in the registry share one kind of record, so they are paired
            // across type numbers: TYPE65280 with two bytes, then TYPE1000 with none. Both types
            // must be unknown for that; otherwise the types have to be equal.
            const bool plain = FindRecordType(before.Type) == nullptr && FindRecordType(next.Type) == nullptr;
            if (before.Type != next.Type && !plain) continue;
            SCOPED_TRACE(std::string(before.Label) + ", then " + next.Label);
            // A new resolver for each pair, so that exactly one reply comes before the one under
            // test and a failure points to the two rows in the trace.
            TIdQuenvar used;
            used.Header.ID = 0x1234;
            // This call is made for what it leaves behind in the resolver, so its result is not
            // used. RecordsAfter catches the resolver's error, which lets malformed data serve as
            // the first reply too.
            RecordsAfter(used, ReplyWith(before.Type, before.Data, true));
            // Compares the error, if there was one, the number of records, their order and their
            // full descriptions. The A record that ends the reply is compared as well.
            EXPECT_EQ(RecordsAfter(used, nextReply), expected);
        }
    }
}

// The members that JSON adds to what the text says: each field under its own
// name, lists and objects where the data hold them, a DNSKEY's key tag.
struct JsonCase {
    const char* Label;
    std::uint16_t Type;
    // May contain spaces between the fields; the test removes them before it builds the reply.
    const char* Data;
    // Parsed as JSON before it is compared, so line breaks and indentation in the rows do not
    // matter. The raw string keeps JSON's own escapes, which the parser then resolves.
    const char* Members;  // from "rdata..." on, without "section" and "className"
};

// The RSA/MD5 row has a key tag of another kind: not a sum over the data, but the upper 16 of the
// modulus's last 24 bits. The modulus ends in dd ee ff, so the tag is 0xddee, which is 56814. In
// the LOC row, the size byte 0x33 is 3 times 10 to the 3rd centimetres, or 30m, and the altitude
// 9997600 less 10000000 is -2400 centimetres, or -24.00m.
const JsonCase JsonCases[] = {
    {"DNSKEY with the key tag of RFC 4034, appendix B", 48,
     "0100030501039e8a247418e318903b215a848acfd5f37f026bd4062db26c774c690968d5d56df8bfda91e6f36d9a279888f41333357c"
     "5e6029990d10fdf5663062a512763326980a615ddbf17a05ddfcce7e5fb3abcca05a31b0957452d4521e83870789063115bf97f6c308"
     "ccf57cdc9ce7fe10f6ed1bd0cc0660038c50dcdb0feb963c2f17",
     R"({"rdataDNSKEY": "256 3 5 AQOeiiR0GOMYkDshWoSKz9XzfwJr1AYtsmx3TGkJaNXVbfi/2pHm822aJ5iI9BMzNXxeYCmZDRD99WYwYqUSdjMmmAphXdvxegXd/M5+X7OrzKBaMbCVdFLUUh6DhweJBjEVv5f2wwjM9XzcnOf+EPbtG9DMBmADjFDc2w/rljwvFw==",
         "Flags": 256, "Protocol": 3, "Algorithm": 5,
         "PublicKey": "AQOeiiR0GOMYkDshWoSKz9XzfwJr1AYtsmx3TGkJaNXVbfi/2pHm822aJ5iI9BMzNXxeYCmZDRD99WYwYqUSdjMmmAphXdvxegXd/M5+X7OrzKBaMbCVdFLUUh6DhweJBjEVv5f2wwjM9XzcnOf+EPbtG9DMBmADjFDc2w/rljwvFw==",
         "KeyTag": 60485})"},
    {"DNSKEY of RSA/MD5: the key tag from the modulus", 48, "01000301 030100 01 aabbccdd eeff",
     R"({"rdataDNSKEY": "256 3 1 AwEAAaq7zN3u/w==", "Flags": 256, "Protocol": 3, "Algorithm": 1,
         "PublicKey": "AwEAAaq7zN3u/w==", "KeyTag": 56814})"},
    {"RRSIG with its times and the type covered", 46,
     "0001 05 03 00015180 3e7c9dd7 3e5510d7 0a52 076578616d706c6503636f6d00 000102",
     R"({"rdataRRSIG": "A 5 3 86400 20030322173103 20030220173103 2642 example.com. AAEC", "TypeCovered": "A",
         "Algorithm": 5, "Labels": 3, "OriginalTTL": 86400, "SignatureExpiration": "20030322173103",
         "SignatureInception": "20030220173103", "KeyTag": 2642, "SignersName": "example.com.", "Signature": "AAEC"})"},
    {"NSEC3 with its types as a list", 50, "01 01 000c 04aabbccdd 14 17ce3e84fe2a456f82aabfad517d18e460f216ac 0006 20 00 00 00 00 02",
     R"({"rdataNSEC3": "1 1 12 AABBCCDD 2v73t17u592mv0lanuml2v8oshgf45lc NS RRSIG", "HashAlgorithm": 1, "Flags": 1,
         "Iterations": 12, "Salt": "AABBCCDD", "NextHashedOwnerName": "2v73t17u592mv0lanuml2v8oshgf45lc",
         "Types": ["NS", "RRSIG"]})"},
    {"HTTPS with its parameters as an object", 65,
     "0001 00 0000 0002 0003 0001 0006 02683202 6833 0002 0000 0003 0002 20fb 0004 0004 c0000201 0005 0002 0102"
     " 0006 0010 20010db8000000000000000000000001 0007 0005 2f646e73 3f fde8 0002 2261",
     R"({"rdataHTTPS": "1 . mandatory=port alpn=h2,h3 no-default-alpn port=8443 ipv4hint=192.0.2.1 ech=AQI= ipv6hint=2001:db8::1 dohpath=/dns? key65000=\"\\\"a\"",
         "Priority": 1, "Target": ".", "Params": {"mandatory": ["port"], "alpn": ["h2", "h3"], "no-default-alpn": true,
         "port": 8443, "ipv4hint": ["192.0.2.1"], "ech": "AQI=", "ipv6hint": ["2001:db8::1"], "dohpath": "/dns?",
         "key65000": "\\\"a"}})"},
    {"LOC with each number as its text", 29, "00 33 16 13 89172dd0 70be15f0 00988d20",
     R"({"rdataLOC": "42 21 54.000 N 71 6 18.000 W -24.00m 30m 10000m 10m", "Version": 0, "Size": "30m",
         "HorizontalPrecision": "10000m", "VerticalPrecision": "10m", "Latitude": "42 21 54.000 N",
         "Longitude": "71 6 18.000 W", "Altitude": "-24.00m"})"},
    {"IPSECKEY with a named gateway", 45, "0a 03 00 076578616d706c6500",
     R"({"rdataIPSECKEY": "10 3 0 example.", "Precedence": 10, "GatewayType": 3, "Algorithm": 0,
         "Gateway": "example.", "PublicKey": ""})"},
    {"CAA with its tag and value", 257, "80 05 6973737565 3b",
     R"({"rdataCAA": "128 issue \";\"", "Flags": 128, "Tag": "issue", "Value": ";"})"},
};

// Signature times wrap every 2^32 seconds and are read as the time nearest to
// now (RFC 4034, 3.1.5), as dig and kdig write them.
TEST(RecordTypes, SignatureTimesAreTheTimeNearestToNow) {
    // Held in 64 bits because the sums below must not overflow and a time in 2040 is beyond 2^31.
    // The sums are cut to 32 bits afterwards, as the wire has them.
    constexpr std::int64_t In2027 = 1798761600;   // 2027-01-01 00:00:00
    constexpr std::int64_t In2040 = 2208988800;   // 2040-01-01 00:00:00
    const struct {
        const char* Name;
        // The 32 bits of the wire, which stand for many times 2^32 seconds apart. With the clock
        // in 2040, the number 100 is read as 4294967396, some 2.09 thousand million seconds ahead,
        // and not as 1970, which is further away.
        std::uint32_t Seconds;
        // Given to TimeText as an argument, so these rows come out the same whatever the real
        // clock says.
        std::int64_t Now;
        const char* Text;
    } cases[] = {
        {"the RFC's example, years before now", 1048354263, In2027, "20030322173103"},
        {"0xFFFFFFFF is a second before 1970", 0xFFFFFFFF, In2027, "19691231235959"},
        {"the last second within 2^31 after now", static_cast<std::uint32_t>(In2027 + 0x7FFFFFFF), In2027,
         "20950119031407"},
        {"a second further is 2^31 before now", static_cast<std::uint32_t>(In2027 + 0x80000000), In2027,
         "19581213204552"},
        {"after 2038 a small number is a time past 2106", 100, In2040, "21060207062956"},
        {"and 0xFFFFFFFF is 2106's last second", 0xFFFFFFFF, In2040, "21060207062815"},
    };
    // The rows around 2^31 fix the tie. From In2027, 3946245247 is 2^31 - 1 seconds ahead and
    // stays in 2095. One more is equally far both ways and is taken as the past: 3946245248 less
    // 2^32 is -348722048, in 1958.
    for (const auto& c : cases) EXPECT_EQ(TimeText(c.Seconds, c.Now), c.Text) << c.Name;

    // A record's line and its JSON go the same way (while the clock is
    // before 2038, where 0xFFFFFFFF is in the past).
    if (std::time(nullptr) >= 0x80000000LL) GTEST_SKIP() << "the clock is past 2038";
    // Both times are ffffffff. The calls below take no time of their own, so the result depends on
    // the real clock, hence the skip above. Up to 2^31 - 1 the second before 1970 is at least as
    // near as the one in 2106, and a tie goes to the past. The skip comes after the loop, so the
    // rows with a fixed time are checked in either case.
    const auto resolver = ResolverAfter(ReplyWith(46, "0001050300015180ffffffffffffffff0a52076578616d706c6500000102"));
    ASSERT_EQ(resolver->Results.Count(), 1);
    const TResultRecord& record = resolver->Results.Items(0);
    EXPECT_EQ(PresentData(record), "A 5 3 86400 19691231235959 19691231235959 2642 example. AAEC");
    // RecordJsonText gives text, so it is parsed back before single members are looked up. This
    // also shows that the text is well-formed JSON, since parse raises an exception otherwise.
    const auto json = nlohmann::json::parse(RecordJsonText(record, TSection::Answer));
    // The time is a string in the same form as in the record's line, not the number 4294967295
    // from the wire.
    EXPECT_EQ(json["SignatureExpiration"], "19691231235959");
    EXPECT_EQ(json["SignatureInception"], "19691231235959");
}

// Compares the members that come from the data and leaves out those that records have in common,
// so that the rows need not repeat the owner, class and TTL.
TEST(RecordTypes, JsonHasEachFieldUnderItsOwnName) {
    for (const JsonCase& c : JsonCases) {
        SCOPED_TRACE(c.Label);
        std::string hex = c.Data;
        std::erase(hex, ' ');
        const auto resolver = ResolverAfter(ReplyWith(c.Type, hex));
        const TJson record = RecordAsJson(resolver->Results.Items(0), TSection::Answer);
        // Starts as null and becomes an object with the first member copied. If no key begins with
        // "rdata", it stays null and the comparison fails.
        TJson fromData;
        // Turns true at the first key that begins with "rdata" and stays so. The loop therefore
        // relies on items() giving the members in the order they were written, with the data's
        // members after the common ones.
        bool past = false;
        for (const auto& [key, value] : record.items()) {
            // Set before the test on the next line, so that the "rdata..." member itself is copied
            // too.
            past = past || key.starts_with("rdata");
            // These two keys are left out by name because they describe the record and not its
            // data, wherever they stand in the object.
            if (past && key != "section" && key != "className") fromData[key] = value;
        }
        // Objects and lists inside a member, such as Params and Types, are compared in depth, and
        // so are the kinds of values: the port has to be the number 8443 and not a string. On a
        // mismatch the whole record is printed, the skipped members included.
        EXPECT_EQ(fromData, TJson::parse(c.Members)) << record.dump();
    }
}

}  // namespace
}  // namespace quenvar
