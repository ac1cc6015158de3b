// Every typed record against a real knotd: a zone of the tests' own holds one
// name per type (plus reverse zones for an IPv4 and an IPv6 address), the
// resolver's decoded fields must equal what the zone says, and quenvar-cli
// --short must give the data that kdig +short gives for the same question.
// Documentation addresses only.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "IdQuenvar.h"
#include "KnotServer.h"

#ifdef QUENVAR_CLI_PATH
#include <nlohmann/json.hpp>
#endif

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::KnotZone;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A TXT string of 200 bytes: a length byte of 64 or more is an ordinary length.
const std::string kLongString(200, 'L');

// The data of a name in generic form (RFC 3597): knot's zone parser has no
// text form for WKS, MD, MF, MB, MG and MR. Names are written out as labels.
std::string GenericName(const std::string& name) {
    // The zero byte pushed behind the labels is the root label that ends a name on the wire. For
    // mdhost.typed.test the labels take 7 + 6 + 5 = 18 bytes, so the data is written as 19 bytes.
    TBytes wire = EncodeDomainName(name);
    wire.push_back(0);
    return "\\# " + std::to_string(wire.size()) + " " + ToHex(wire);
}

// Names without a final dot are relative to typed.test., so the MX data mail means
// mail.typed.test. The expected values in the tests below repeat this text by hand, so a change
// here needs the same change there.
KnotZone TypedZone() {
    return {"typed.test.",
            "$ORIGIN typed.test.\n"
            "$TTL 3600\n"
            "@     IN SOA   ns1 hostmaster 2024020101 7200 900 1209600 300\n"
            "@     IN NS    ns1\n"
            "ns1   IN A     192.0.2.53\n"
            "@     IN MX    10 mail\n"
            "mail  IN A     192.0.2.25\n"
            "www   IN A     192.0.2.80\n"
            "www   IN AAAA  2001:db8::80\n"
            "alias IN CNAME www\n"
            "text  IN TXT   \"first string\" \"\" \"a \\\"quoted\\\" word and a \\\\ backslash\" \"" +
                kLongString + "\" \"semi;colon (paren) @at $dollar\" \"bytes \\200 and \\001\"\n"
            "host  IN HINFO \"PDP-11/70\" \"UNIX V7\"\n"
            "box   IN MINFO admin.typed.test. errors.typed.test.\n"
            "ptr   IN PTR   www\n"
            // 192.0.2.80, TCP (6), ports 25 and 80.
            "wks   IN TYPE11 \\# 16 c0000250 06 0000004000000000000080\n"
            "md    IN TYPE3 " + GenericName("mdhost.typed.test") + "\n"
            "mf    IN TYPE4 " + GenericName("mfhost.typed.test") + "\n"
            "mb    IN TYPE7 " + GenericName("mbhost.typed.test") + "\n"
            "mg    IN TYPE8 " + GenericName("mghost.typed.test") + "\n"
            "mr    IN TYPE9 " + GenericName("mrhost.typed.test") + "\n"};
}

// The owner is relative to the origin: 1 in 100.51.198.in-addr.arpa. stands for 198.51.100.1. The
// target needs its final dot, or the zone parser would append the origin to it.
KnotZone ReverseZone(const std::string& origin, const std::string& owner, const std::string& target) {
    return {origin, "$ORIGIN " + origin + "\n$TTL 3600\n@ IN SOA ns1.typed.test. hostmaster.typed.test. 1 7200 900 1209600 300\n"
                    "@ IN NS ns1.typed.test.\n" + owner + " IN PTR " + target + "\n"};
}

// An IPv6 reverse name has 32 hex digits, the last digit of the address first. For 2001:db8::1 the
// origin holds the 8 digits of 2001:0db8 and the owner the other 24, beginning with the 1.
std::vector<KnotZone> Zones() {
    return {TypedZone(),
            ReverseZone("100.51.198.in-addr.arpa.", "1", "reverse-v4.typed.test."),
            ReverseZone("2.0.192.in-addr.arpa.", "1", "gateway.typed.test."),
            // 2001:db8::1
            ReverseZone("8.b.d.0.1.0.0.2.ip6.arpa.", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0",
                        "reverse-v6.typed.test.")};
}

// One knotd for the whole suite: starting it takes a while.
class TypedRecordsKnotTest : public ::testing::Test {
protected:
    // Without knotd the pointer stays null and SetUp skips each test. TypedRecordsCliTest inherits
    // this function and is a suite of its own to gtest, so it starts its own server.
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(Zones());
    }
    // The pointer is static and would otherwise keep knotd running until the program exits.
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
    }

    // This needs a running server: it is called from test bodies, which gtest does not run once
    // SetUp has skipped.
    static int Port() { return server_->Port(); }

    // The first answer of a lookup of name for type: the record the question asked for.
    static std::unique_ptr<TIdQuenvar> Lookup(const std::string& name, TQueryRecordTypes type) {
        // The resolver itself is returned, not the record, because the records are read from its
        // Results and the caller must keep it alive while using them.
        auto resolver = std::make_unique<TIdQuenvar>();
        resolver->Host = "127.0.0.1";
        resolver->Port = Port();
        resolver->WaitingTime = 3000;
        // A single type is asked for, so the first answer can be compared with that type's fields.
        resolver->QueryType = {type};
        resolver->Resolve(name);
        return resolver;
    }

private:
    static inline std::unique_ptr<KnotServer> server_;
};

// A decoded field's text, for records without a class of their own.
std::string FieldText(const TResultRecord& record, const char* name) {
    // A field that the record lacks becomes an exception that names it, which gtest reports as a
    // failure, instead of a read through an empty result.
    const auto field = record.Field(name);
    if (!field) throw std::runtime_error(std::string("no field ") + name);
    return std::string(field->Text);
}

// The pointer form of dynamic_cast gives null on a mismatch, so the exception can name the class
// that did arrive. The reference returned is to the record passed in and lives no longer than it.
// A derived class would pass too, which is why the test compares ClassName separately.
template <typename Record>
const Record& As(const TResultRecord& record) {
    const auto* typed = dynamic_cast<const Record*>(&record);
    if (typed == nullptr) throw std::runtime_error(std::string("not the expected class: ") + record.ClassName());
    return *typed;
}

// Check looks at the fields of one type; what holds for each type alike is tested in the loop.
// Types without a class of their own expect TResultRecord and are read through FieldText.
struct FieldsCase {
    const char* Name;
    TQueryRecordTypes Type;
    const char* ClassName;
    std::function<void(const TResultRecord&)> Check;
};

TEST_F(TypedRecordsKnotTest, EachDecodedFieldEqualsTheZone) {
    const FieldsCase cases[] = {
        {"www.typed.test", qtA, "TARecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TARecord>(r).IPAddress, "192.0.2.80"); }},
        {"typed.test", qtNS, "TNSRecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TNSRecord>(r).HostName, "ns1.typed.test"); }},
        {"alias.typed.test", qtName, "TNAMERecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TNAMERecord>(r).HostName, "www.typed.test"); }},
        {"typed.test", qtSOA, "TSOARecord",
         [](const TResultRecord& r) {
             const auto& soa = As<TSOARecord>(r);
             EXPECT_EQ(soa.PrimaryNameServer, "ns1.typed.test");
             EXPECT_EQ(soa.ResponsibleMailbox, "hostmaster.typed.test");
             EXPECT_EQ(soa.Serial, 2024020101u);
             EXPECT_EQ(soa.Refresh, 7200u);
             EXPECT_EQ(soa.Retry, 900u);
             EXPECT_EQ(soa.Expire, 1209600u);
             EXPECT_EQ(soa.MinimumTTL, 300u);
         }},
        {"ptr.typed.test", qtPTR, "TPTRRecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TPTRRecord>(r).HostName, "www.typed.test"); }},
        {"typed.test", qtMX, "TMXRecord",
         [](const TResultRecord& r) {
             EXPECT_EQ(As<TMXRecord>(r).Preference, 10);
             EXPECT_EQ(As<TMXRecord>(r).ExchangeServer, "mail.typed.test");
         }},
        {"text.typed.test", qtTXT, "TTextRecord",
         [](const TResultRecord& r) {
             // The six strings must stay apart and in order, the empty one included. The zone's
             // \200 is a decimal escape and \xc8 is the same byte in hex, so the decoded text
             // holds the raw byte and not its escape.
             EXPECT_THAT(As<TTextRecord>(r).Text,
                         ElementsAre("first string", "", "a \"quoted\" word and a \\ backslash", kLongString,
                                     "semi;colon (paren) @at $dollar", "bytes \xc8 and \x01"));
         }},
        {"host.typed.test", qtHINFO, "THINFORecord",
         [](const TResultRecord& r) {
             const auto& hinfo = As<THINFORecord>(r);
             EXPECT_EQ(hinfo.CPU, "PDP-11/70");
             EXPECT_EQ(hinfo.OS, "UNIX V7");
             // Both strings must also be in Text, in the order CPU, then OS.
             EXPECT_THAT(hinfo.Text, ElementsAre("PDP-11/70", "UNIX V7"));
         }},
        {"box.typed.test", qtMINFO, "TMINFORecord",
         [](const TResultRecord& r) {
             EXPECT_EQ(As<TMINFORecord>(r).ResponsibleMailbox, "admin.typed.test");
             EXPECT_EQ(As<TMINFORecord>(r).ErrorMailbox, "errors.typed.test");
         }},
        {"www.typed.test", qtAAAA, "TAAAARecord",
         [](const TResultRecord& r) {
             // The text is compared exactly: eight full groups in upper case behind a leading
             // colon, not the short 2001:db8::80 that the zone uses.
             EXPECT_EQ(As<TAAAARecord>(r).IPv6Address, ":2001:0DB8:0000:0000:0000:0000:0000:0080");
         }},
        {"wks.typed.test", qtWKS, "TWKSRecord",
         [](const TResultRecord& r) {
             const auto& wks = As<TWKSRecord>(r);
             EXPECT_EQ(wks.IPAddress, "192.0.2.80");
             EXPECT_EQ(wks.Protocol, 6);
             // Bit 0 is the highest bit of the first byte. Port 25 is bit 1 of byte 3 (3 * 8 + 1),
             // hence 40, and port 80 is bit 0 of byte 10, hence 80. The 11 bytes with the address
             // and the protocol make the 16 of the zone's line.
             EXPECT_EQ(ToHex(wks.BitMap), "0000004000000000000080");
         }},
        {"md.typed.test", qtMD, "TResultRecord",
         [](const TResultRecord& r) { EXPECT_EQ(FieldText(r, "HostName"), "mdhost.typed.test"); }},
        {"mf.typed.test", qtMF, "TResultRecord",
         [](const TResultRecord& r) { EXPECT_EQ(FieldText(r, "HostName"), "mfhost.typed.test"); }},
        {"mb.typed.test", qtMB, "TResultRecord",
         [](const TResultRecord& r) { EXPECT_EQ(FieldText(r, "HostName"), "mbhost.typed.test"); }},
        {"mg.typed.test", qtMG, "TResultRecord",
         [](const TResultRecord& r) { EXPECT_EQ(FieldText(r, "HostName"), "mghost.typed.test"); }},
        {"mr.typed.test", qtMR, "TResultRecord",
         [](const TResultRecord& r) { EXPECT_EQ(FieldText(r, "HostName"), "mrhost.typed.test"); }},
        {"1.100.51.198.in-addr.arpa", qtPTR, "TPTRRecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TPTRRecord>(r).HostName, "reverse-v4.typed.test"); }},
        {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa", qtPTR, "TPTRRecord",
         [](const TResultRecord& r) { EXPECT_EQ(As<TPTRRecord>(r).HostName, "reverse-v6.typed.test"); }},
    };
    for (const auto& c : cases) {
        // The checks sit in lambdas whose failure messages do not tell the question, so the trace
        // adds its name and type to them.
        SCOPED_TRACE(std::string(c.Name) + " " + TypeMnemonic(QueryTypeCode(c.Type)));
        const auto resolver = Lookup(c.Name, c.Type);
        // ANCount is checked besides the number of results because a reply can carry records
        // outside its answer section, such as the glue of the NS answer. Both must hold before
        // item 0 is read as the answer.
        ASSERT_GE(resolver->Header.ANCount, 1);
        ASSERT_GE(resolver->Results.Count(), 1);
        const TResultRecord& answer = resolver->Results.Items(0);
        EXPECT_EQ(answer.TypeCode, QueryTypeCode(c.Type));
        // The exact class name is compared, so a type that has its own class may not arrive as a
        // plain TResultRecord.
        EXPECT_STREQ(answer.ClassName(), c.ClassName);
        EXPECT_TRUE(answer.HasDecodedData());
        // As and FieldText throw on a mismatch, which ends this test with the rows after it not
        // run.
        c.Check(answer);
    }
}

#ifdef QUENVAR_CLI_PATH
constexpr const char* KdigPath = "/usr/bin/kdig";
using testing::RunCli;

// The newline that ends the text adds no empty line, but blank lines inside are kept: "a",
// newline, newline, "b", newline gives three lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The record sections of dig's layout: the lines from the first section
// comment on, up to the footer, without the blank lines between sections.
std::vector<std::string> SectionLines(const std::string& text) {
    // Output without such a section gives an empty list, so a comparison with expected lines fails
    // rather than passing by chance.
    std::vector<std::string> lines;
    bool inSections = false;
    for (const std::string& line : Lines(text)) {
        if (line.starts_with(";; Query time:")) break;
        // Once set, the flag stays set, so the heading itself and the sections after it are kept.
        // The question's heading does not set it, which leaves out the lines before the first
        // record section.
        inSections = inSections || (line.ends_with(" SECTION:") && !line.starts_with(";; QUESTION"));
        if (inSections && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// A line of record data with letter case and the trailing dots of its words
// made alike, so that two tools' spellings of the same data compare equal.
std::string Normalised(const std::string& line) {
    // For example, "10 Mail.typed.test." becomes "10 mail.typed.test". Letter case inside quoted
    // strings is lost as well, so a difference in case alone is not noticed by this comparison.
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Only a dot before a space or at the end of the line counts; the dots inside names and
        // addresses stay, as does one before a closing quote.
        const bool endOfWord = i + 1 == line.size() || line[i + 1] == ' ';
        if (line[i] == '.' && endOfWord) continue;
        // std::tolower is undefined for negative values, which a plain char above 127 can have,
        // hence the cast to unsigned char.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
    }
    return out;
}

// The lines keep their order, so two outputs with the same records in a different order are
// unequal.
std::vector<std::string> NormalisedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(text)) lines.push_back(Normalised(line));
    return lines;
}

class TypedRecordsCliTest : public TypedRecordsKnotTest {
protected:
    void SetUp() override {
        // A skip in the base class returns from that function only, so the kdig check below still
        // runs. gtest leaves the test body out if either of them skipped.
        TypedRecordsKnotTest::SetUp();
        if (::access(KdigPath, X_OK) != 0) GTEST_SKIP() << "kdig is not installed; install knot-dnsutils";
    }

    static testing::ProcessOutcome Short(const std::string& name, const std::string& type) {
        return RunCli({"@127.0.0.1", "-p", std::to_string(Port()), "--short", name, type});
    }

    // The question goes to the same server and port as in Short. A short timeout and no retry make
    // kdig give up soon when no reply comes.
    static testing::ProcessOutcome KdigShort(const std::string& name, const std::string& type) {
        return testing::RunProcess({KdigPath, "@127.0.0.1", "-p", std::to_string(Port()), name, type, "+short",
                                    "+timeout=3", "+retry=0"});
    }
};

// kdig writes these types' data in their own form too.
TEST_F(TypedRecordsCliTest, ShortGivesTheDataThatKdigGives) {
    const std::pair<const char*, const char*> questions[] = {
        {"www.typed.test", "A"},          {"typed.test", "NS"},
        {"alias.typed.test", "CNAME"},    {"typed.test", "SOA"},
        {"ptr.typed.test", "PTR"},        {"typed.test", "MX"},
        {"text.typed.test", "TXT"},       {"host.typed.test", "HINFO"},
        {"box.typed.test", "MINFO"},      {"www.typed.test", "AAAA"},
        {"1.100.51.198.in-addr.arpa", "PTR"},
        {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa", "PTR"},
    };
    for (const auto& [name, type] : questions) {
        SCOPED_TRACE(std::string(name) + " " + type);
        const auto ours = Short(name, type);
        const auto kdig = KdigShort(name, type);
        // Exit codes are asserted first, so the output of a failed run is not compared and its
        // error text is shown instead.
        ASSERT_EQ(ours.ExitStatus, 0) << ours.Err;
        ASSERT_EQ(kdig.ExitStatus, 0) << kdig.Err;
        // Two empty outputs would compare equal below, so an empty one has to fail here.
        EXPECT_FALSE(ours.Out.empty());
        EXPECT_EQ(NormalisedLines(ours.Out), NormalisedLines(kdig.Out));
    }
}

// An NS answer comes with its server's address as glue in the additional
// section: --short gives the answer only, as kdig does.
TEST_F(TypedRecordsCliTest, ShortLeavesTheGlueOut) {
    const auto run = Short("typed.test", "NS");
    EXPECT_EQ(run.Out, "ns1.typed.test.\n");
}

// For MD, MF, MB, MG, MR and WKS kdig has no text form of its own and writes
// the generic \# form: the bytes are compared with ours (in --json), and
// --short is compared with what the zone says.
TEST_F(TypedRecordsCliTest, TypesKdigShowsAsBytes) {
    // Type is the name that quenvar-cli is given, and KdigType asks kdig for the same type by its
    // number. Data is what --short must print.
    struct Case {
        const char* Name;
        const char* Type;
        const char* KdigType;
        const char* Data;
    };
    const Case cases[] = {
        {"md.typed.test", "MD", "TYPE3", "mdhost.typed.test."},
        {"mf.typed.test", "MF", "TYPE4", "mfhost.typed.test."},
        {"mb.typed.test", "MB", "TYPE7", "mbhost.typed.test."},
        {"mg.typed.test", "MG", "TYPE8", "mghost.typed.test."},
        {"mr.typed.test", "MR", "TYPE9", "mrhost.typed.test."},
        {"wks.typed.test", "WKS", "TYPE11", "192.0.2.80 6 25 80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Type);
        EXPECT_EQ(Short(c.Name, c.Type).Out, std::string(c.Data) + "\n");

        const auto json = RunCli({"@127.0.0.1", "-p", std::to_string(Port()), "--json", c.Name, c.Type});
        ASSERT_EQ(json.ExitStatus, 0) << json.Err;
        const auto document = nlohmann::json::parse(json.Out);
        // This is an ASSERT because record 0 is read next, and exactly one record is wanted.
        ASSERT_EQ(document["answerRRs"].size(), 1u);
        const nlohmann::json& record = document["answerRRs"][0];
        // For the WKS record this starts with \# 16, followed by the 16 bytes in hex. The line is
        // compared without Normalised, so the case of the hex digits counts, and ElementsAre
        // allows kdig no other line.
        const std::string generic = "\\# " + std::to_string(record["RDLENGTH"].get<int>()) + " " +
                                    record["RDATAHEX"].get<std::string>();
        EXPECT_THAT(Lines(KdigShort(c.Name, c.KdigType).Out), ElementsAre(generic));
    }
}

TEST_F(TypedRecordsCliTest, EveryFormatOfATxtRecord) {
    const std::string port = std::to_string(Port());
    // This is the data as text on one line: each string is quoted, inner quotes and backslashes
    // are escaped, and the bytes C8 and 01 are written as \200 and \001.
    const std::string data = "\"first string\" \"\" \"a \\\"quoted\\\" word and a \\\\ backslash\" \"" + kLongString +
                             "\" \"semi;colon (paren) @at $dollar\" \"bytes \\200 and \\001\"";

    const auto zoneFile = RunCli({"@127.0.0.1", "-p", port, "text.typed.test", "TXT"});
    // Heading and record must be the only section lines, and the tabs between the fields are
    // compared too.
    EXPECT_THAT(SectionLines(zoneFile.Out), ElementsAre(";; ANSWER SECTION:", "text.typed.test.\t3600\tIN\tTXT\t" + data));

    const auto json = RunCli({"@127.0.0.1", "-p", port, "--json", "text.typed.test", "TXT"});
    // The element is copied out because the parsed document is a temporary that ends with this
    // statement. at throws if there is no first record, which fails the test.
    const auto record = nlohmann::json::parse(json.Out)["answerRRs"].at(0);
    EXPECT_EQ(record["rdataTXT"], data);
    // In the JSON the strings are separate and without outer quotes but still escaped, unlike the
    // raw bytes in the resolver's Text field. c_str makes the list's elements one type, const
    // char*.
    EXPECT_THAT(record["Text"].get<std::vector<std::string>>(),
                ElementsAreArray({"first string", "", "a \\\"quoted\\\" word and a \\\\ backslash", kLongString.c_str(),
                                  "semi;colon (paren) @at $dollar", "bytes \\200 and \\001"}));
}

// The reverse name written out; -x builds the same name from the address.
TEST_F(TypedRecordsCliTest, AReverseNameWrittenOutFindsItsPtrRecord) {
    // The owner is written without a final dot here, and the output must show it with one.
    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(Port()), "1.100.51.198.in-addr.arpa", "PTR"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_THAT(SectionLines(run.Out), ElementsAre(";; ANSWER SECTION:",
                                                   "1.100.51.198.in-addr.arpa. 3600\tIN\tPTR\treverse-v4.typed.test."));
}

// -x builds the reverse name from the address: in-addr.arpa and ip6.arpa.
TEST_F(TypedRecordsCliTest, ReverseLookupsByAddressFindThePtrRecords) {
    struct Case {
        const char* address;
        const char* line;
    };
    // Spacing follows the length of the owner: a tab after the 23 characters of
    // 1.2.0.192.in-addr.arpa., a space after the 26 of the next one, and single spaces throughout
    // behind the long ip6.arpa name.
    const Case cases[] = {
        {"192.0.2.1", "1.2.0.192.in-addr.arpa.\t3600\tIN\tPTR\tgateway.typed.test."},
        {"198.51.100.1", "1.100.51.198.in-addr.arpa. 3600\tIN\tPTR\treverse-v4.typed.test."},
        {"2001:db8::1",
         "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa. 3600 IN PTR reverse-v6.typed.test."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // No type is given beside -x, and the expected lines demand a PTR record all the same.
        const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(Port()), "-x", c.address});
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_THAT(SectionLines(run.Out), ElementsAre(";; ANSWER SECTION:", c.line));
    }
}
#endif

}  // namespace
}  // namespace quenvar
