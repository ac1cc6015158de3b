// dig's layout under dig's switches, byte for byte beside dig 9.18 on the
// same replies of a knotd that signs its zone: the parts each switch leaves
// out (blank lines included), the columns +nottlid and +noclass leave out,
// and +multiline's form of every type dig breaks across lines.
// Documentation addresses only.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DigLayout.h"
#include "DigLayoutMask.h"
#include "EdnsOptions.h"
#include "ErrorReply.h"
#include "KnotServer.h"
#include "QueryTypes.h"
#include "RecordColumns.h"
#include "TypeRegistry.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::KnotServer;
using quenvar::testing::Masked;
using quenvar::testing::KnotZone;

// Runs the same question through our resolver and through the dig binary, against one knotd shared
// by the whole suite, and compares the two texts. Lookup gives a resolver holding our reply, which
// the tests lay out as a whole reply, as single record lines or as one section; Dig gives the text
// to expect. The two sides ask separately, so whole replies are masked before they are compared,
// and multiline records are sorted. A test's dig words and its layout choices are written side by
// side by hand and have to mean the same thing.
constexpr const char* DigPath = "/usr/bin/dig";
const std::string kKey = "mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ==";

KnotZone LayoutZone() {
    // The SOA times exercise the unit breakdown: 93784 is 1 day, 2 hours, 3 minutes and 4 seconds
    // (86400 + 7200 + 180 + 4), 3601 and 604801 are one second past an hour and a week, and 0 has
    // no unit at all. The last field asks for signing with NSEC3, which the DNSKEY, RRSIG,
    // NSEC3PARAM and denial checks depend on.
    return {"layout.test.",
            "$ORIGIN layout.test.\n"
            "$TTL 3600\n"
            // Times of several units, and of none, for +multiline's comments.
            "@       IN SOA   ns1 hostmaster 2024020101 93784 3601 604801 0\n"
            "@       IN NS    ns1\n"
            "@       IN NS    ns2\n"
            "ns1     IN A     192.0.2.53\n"
            "ns2     IN A     192.0.2.54\n"
            "@       IN MX    10 mail\n"
            "mail    IN A     192.0.2.25\n"
            "text    IN TXT   \"" + std::string(90, 'x') + "\" \"short\"\n"
            "ds      IN DS    60485 5 1 2BB183AF5F22588179A53B0A98631FAD1A292118\n"
            "ds2     IN DS    12345 8 2 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF\n"
            "ssh     IN SSHFP 1 1 DEADBEEFDEADBEEFDEADBEEFDEADBEEFDEADBEEF\n"
            "_443._tcp IN TLSA 3 1 1 0C72AC70B745AC19998811B131D662C9AC69DBDBE7CB23E5B514B56664C5D3D6\n"
            "smime   IN SMIMEA 3 1 1 0C72AC70B745AC19998811B131D662C9AC69DBDBE7CB23E5B514B56664C5D3D6\n"
            "pgp     IN OPENPGPKEY " + kKey + "\n"
            "dhcid   IN DHCID AAIBY2/AuCccgoJbsaxcQc9TUapptP69lOjxfNuVAA2kjEA=\n"
            "cert    IN CERT  1 12345 8 MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n"
            "ipsec   IN IPSECKEY 10 1 2 192.0.2.38 " + kKey + "\n"
            "key     IN KEY   256 3 13 " + kKey + "\n"
            "@       IN ZONEMD 2024020101 1 1 FEBE3D4CE2EC2FFA4BA99D46CD69D6D29711E55217057BEE7EB1A7B641A47BA7FED2DD5B97AE499FAFA4F22C6BD647DE\n",
            "nsec3"};
}

// Unsigned: knotd refuses to sign beside a TTL longer than its signatures live.
KnotZone PlainZone() {
    // The names and TTL are chosen for their widths. With its final dot the long owner is 30
    // characters (18 + 12), against 15 for ns1.plain.test., so the two reach different tab stops.
    // 2147483647 is the largest TTL that DNS allows, and its ten digits overrun a tab stop of
    // eight.
    return {"plain.test.",
            "$ORIGIN plain.test.\n"
            "$TTL 3600\n"
            "@       IN SOA   ns1 hostmaster 1 7200 900 1209600 300\n"
            "@       IN NS    ns1\n"
            "ns1     IN A     192.0.2.53\n"
            "a-name-of-30-bytes.plain.test. IN A 192.0.2.31\n"
            "far     2147483647 IN A 192.0.2.9\n"};
}

// Nothing derives Layout from DigWords or checks one against the other, so a new case must state
// the same choice in both.
struct TSwitchCase {
    const char* Label;
    std::vector<std::string> DigWords;
    TLayoutChoices Layout;
};

// Clears the six parts of a reply but leaves the TTL and class columns, multiline and the query
// display at their defaults, so a case can switch parts back on from here.
TLayoutChoices NoAll() {
    TLayoutChoices layout;
    layout.Comments = layout.Question = layout.Answer = layout.Authority = layout.Additional = layout.Stats = false;
    return layout;
}

// The layout comes in by value, so the shared starting layout stays as it was for the next case.
// The change has to take its argument by reference, as the lambdas do with auto&, or its edit
// would be lost with the copy.
template <typename Change>
TLayoutChoices With(TLayoutChoices layout, Change change) {
    change(layout);
    return layout;
}

// The server pointer stays null when knotd is not installed. Lookup and Dig dereference it without
// a check and rely on SetUp having skipped the test.
class DigLayoutKnotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(std::vector{LayoutZone(), PlainZone()});
    }
    // Destroys the server when the suite ends instead of leaving it to static destruction at exit.
    static void TearDownTestSuite() { server_.reset(); }

    // GTEST_SKIP returns from SetUp, and a skip here also keeps the test body from running.
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        if (::access(DigPath, X_OK) != 0) GTEST_SKIP() << "dig is not installed; install bind9-dnsutils";
    }

    // The type must be a word that TypeCodeFromWord knows, since its result is dereferenced
    // unchecked. The caller owns the resolver and reads the reply from it, and an exception from
    // Resolve passes through, so a name that does not exist cannot be looked up this way.
    static std::unique_ptr<TIdQuenvar> Lookup(const std::string& name, const std::string& type) {
        auto resolver = std::make_unique<TIdQuenvar>();
        resolver->Host = "127.0.0.1";
        resolver->Port = server_->Port();
        // dig asks for recursion by default, so our query has to do so too for the header flags to
        // agree.
        resolver->AllowRecursiveQueries = true;
        ConfigureEdns(*resolver, TCliEdns{});
        resolver->QueryTypeCodes = {*TypeCodeFromWord(type)};
        resolver->Resolve(name);
        return resolver;
    }

    static std::string Dig(const std::string& name, const std::string& type, const std::vector<std::string>& words) {
        // The fixed switches drop dig's opening banner, the cookie, which would differ from run to
        // run, and the AD flag that dig sets by default. With a single try, a lost reply shows up
        // as a failed exit status.
        std::vector<std::string> arguments = {DigPath, "@127.0.0.1", "-p", std::to_string(server_->Port()),
                                              "+nocmd", "+nocookie", "+noad", "+time=5", "+tries=1"};
        // The case's words follow the fixed ones because dig applies its switches in order, so a
        // case can override them.
        arguments.insert(arguments.end(), words.begin(), words.end());
        arguments.push_back(name);
        arguments.push_back(type);
        const auto dig = ::quenvar::testing::RunProcess(arguments);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a string. An NXDOMAIN reply still exits with 0, which the denial
        // test needs.
        EXPECT_EQ(dig.ExitStatus, 0) << dig.Err;
        return dig.Out;
    }

    static inline std::unique_ptr<KnotServer> server_;
};

// dig's output as ours reads: dig puts ";; Got answer:" before every reply
// and a blank line after its footer; ours keeps the first for +cmd and +qr
// and leaves the gap between lookups to the run.
std::string AsOursWrites(std::string dig, const TLayoutChoices& layout) {
    const auto gotAnswer = dig.find(";; Got answer:\n");
    // 15 is the length of the searched line: 14 characters and its newline.
    if (gotAnswer != std::string::npos && !layout.ShowQuery) dig.erase(gotAnswer, 15);
    // Only the blank line after the statistics footer goes. Without a MSG SIZE line, as under
    // +nostats, a closing blank line belongs to the layout and is still compared.
    if (dig.ends_with("\n\n") && dig.find("MSG SIZE") != std::string::npos) dig.pop_back();
    return dig;
}

TEST_F(DigLayoutKnotTest, EachCombinationOfSwitchesLeavesOutWhatDigLeavesOut) {
    // The default layout stands for dig run without switches, and the "everything" case checks
    // that this holds.
    const TLayoutChoices all;
    const TSwitchCase cases[] = {
        {"everything", {}, all},
        {"+nocomments", {"+nocomments"}, With(all, [](auto& l) { l.Comments = false; })},
        {"+noquestion", {"+noquestion"}, With(all, [](auto& l) { l.Question = false; })},
        {"+nostats", {"+nostats"}, With(all, [](auto& l) { l.Stats = false; })},
        {"+noanswer", {"+noanswer"}, With(all, [](auto& l) { l.Answer = false; })},
        {"+noadditional", {"+noadditional"}, With(all, [](auto& l) { l.Additional = false; })},
        {"+noall +answer", {"+noall", "+answer"}, With(NoAll(), [](auto& l) { l.Answer = true; })},
        {"+noall +answer +additional", {"+noall", "+answer", "+additional"},
         With(NoAll(), [](auto& l) { l.Answer = l.Additional = true; })},
        {"+noall +question", {"+noall", "+question"}, With(NoAll(), [](auto& l) { l.Question = true; })},
        {"+noall +comments", {"+noall", "+comments"}, With(NoAll(), [](auto& l) { l.Comments = true; })},
        {"+noall +comments +answer", {"+noall", "+comments", "+answer"},
         With(NoAll(), [](auto& l) { l.Comments = l.Answer = true; })},
        {"+noall +answer +stats", {"+noall", "+answer", "+stats"},
         With(NoAll(), [](auto& l) { l.Answer = l.Stats = true; })},
        {"+noall", {"+noall"}, NoAll()},
        {"+nottlid", {"+nottlid"}, With(all, [](auto& l) { l.ShowTtl = false; })},
        {"+noclass", {"+noclass"}, With(all, [](auto& l) { l.ShowClass = false; })},
        {"+noall +answer +nottlid +noclass", {"+noall", "+answer", "+nottlid", "+noclass"},
         With(NoAll(), [](auto& l) { l.Answer = true, l.ShowTtl = l.ShowClass = false; })},
        {"+multiline", {"+multiline"}, With(all, [](auto& l) { l.Multiline = true; })},
        {"+nottlid +noclass", {"+nottlid", "+noclass"}, With(all, [](auto& l) { l.ShowTtl = l.ShowClass = false; })},
        {"+qr", {"+qr"}, With(all, [](auto& l) { l.ShowQuery = true; })},
        {"+qr +nocomments", {"+qr", "+nocomments"}, With(all, [](auto& l) { l.ShowQuery = true, l.Comments = false; })},
        {"+qr +noall +answer", {"+qr", "+noall", "+answer"},
         With(NoAll(), [](auto& l) { l.ShowQuery = l.Answer = true; })},
        {"+nocomments +nostats", {"+nocomments", "+nostats"},
         With(all, [](auto& l) { l.Comments = l.Stats = false; })},
    };
    for (const TSwitchCase& c : cases) {
        // Our lookup and dig's are two exchanges, so values such as the message ID and the query
        // time differ between them; that is why both texts go through Masked.
        const auto resolver = Lookup("layout.test", "NS");
        TDisplay display;
        display.Layout = c.Layout;
        const std::string ours = DigLayout(*resolver, {0, 0}, display);
        EXPECT_EQ(Masked(ours), Masked(AsOursWrites(Dig("layout.test", "NS", c.DigWords), c.Layout))) << c.Label;
    }
}

// Record lines into a pipe: names short and long, a TTL of ten digits, with
// and without the TTL and CLASS columns, as dig tabs them.
TEST_F(DigLayoutKnotTest, RecordFieldsAreTabbedAsDigTabsThem) {
    // Form and DigWords must describe the same columns; fields not named in Form keep their
    // defaults.
    const struct {
        const char* Name;
        std::vector<std::string> DigWords;
        TRecordLineForm Form;
    } cases[] = {
        {"ns1.plain.test", {}, {}},
        {"a-name-of-30-bytes.plain.test", {}, {}},
        {"a-name-of-30-bytes.plain.test", {"+nottlid"}, {.Ttl = false}},
        {"a-name-of-30-bytes.plain.test", {"+noclass"}, {.Class = false}},
        {"far.plain.test", {}, {}},
        {"far.plain.test", {"+noclass"}, {.Class = false}},
        {"far.plain.test", {"+nottlid", "+noclass"}, {.Ttl = false, .Class = false}},
        {"far.plain.test", {"+multiline"}, {.Multiline = true}},
        {"ns1.plain.test", {"+multiline", "+nottlid"}, {.Ttl = false, .Multiline = true}},
    };
    for (const auto& c : cases) {
        // These names have one A record apiece in an unsigned zone, so the first result is the
        // record that dig prints.
        const auto resolver = Lookup(c.Name, "A");
        std::vector<std::string> words = {"+noall", "+answer"};
        words.insert(words.end(), c.DigWords.begin(), c.DigWords.end());
        // The form goes to both calls, the one that picks the fields and the one that joins them.
        // Our line has no newline at its end, while dig's has one.
        EXPECT_EQ(TabbedRecordLine(RecordFields(resolver->Results.Items(0), c.Form), c.Form) + "\n",
                  Dig(c.Name, "A", words))
            << c.Name << " " << ::testing::PrintToString(c.DigWords);
    }
}

// +multiline: each type dig breaks across lines, and some it does not. (CERT
// is left out: dig writes its type and algorithm as mnemonics, we as numbers,
// on one line as on several.)
TEST_F(DigLayoutKnotTest, MultilineRecordsAreDigs) {
    // Type is both the question and the filter on our results, so it must be spelled as
    // TypeMnemonic spells it.
    const struct {
        const char* Name;
        const char* Type;
    } cases[] = {
        {"layout.test", "SOA"},    {"layout.test", "DNSKEY"}, {"layout.test", "RRSIG"},
        {"layout.test", "NSEC3PARAM"}, {"layout.test", "ZONEMD"}, {"layout.test", "MX"},
        {"ds.layout.test", "DS"},  {"ds2.layout.test", "DS"}, {"ssh.layout.test", "SSHFP"},
        {"_443._tcp.layout.test", "TLSA"}, {"smime.layout.test", "SMIMEA"}, {"pgp.layout.test", "OPENPGPKEY"},
        {"dhcid.layout.test", "DHCID"}, {"ipsec.layout.test", "IPSECKEY"},
        {"key.layout.test", "KEY"}, {"text.layout.test", "TXT"},
    };
    const TRecordLineForm form{.Multiline = true};
    for (const auto& c : cases) {
        const auto resolver = Lookup(c.Name, c.Type);
        std::vector<std::string> ours;
        // Results can hold more than the answer, such as the address of mail beside the MX record.
        // Filtering by type matches what +noall +answer leaves on dig's side.
        for (const auto& record : resolver->Results)
            if (TypeMnemonic(record->TypeCode) == c.Type) ours.push_back(TabbedRecordLine(RecordFields(*record, form), form));
        std::vector<std::string> digs;
        std::string record;
        std::istringstream dig(Dig(c.Name, c.Type, {"+noall", "+answer", "+multiline"}));
        // A record's lines run from one that starts with its owner to the next.
        for (std::string line; std::getline(dig, line);) {
            // A continuation line begins with a tab, so a line without one closes the record
            // gathered so far. An SOA spread over several lines thus becomes one string, to be
            // compared with one string of ours.
            if (!line.starts_with("\t") && !record.empty()) {
                digs.push_back(record);
                record.clear();
            }
            // Puts back the newline that getline removed, but only between lines, since our
            // records have none at the end.
            record += (record.empty() ? "" : "\n") + line;
        }
        // The last record has no owner line after it to close it.
        if (!record.empty()) digs.push_back(record);
        // The order of records within a set carries no meaning and may differ between the two
        // replies. Whole records are sorted, never their separate lines.
        std::sort(ours.begin(), ours.end());
        std::sort(digs.begin(), digs.end());
        EXPECT_EQ(ours, digs) << c.Name << " " << c.Type;
    }
}

// The denial of a name that does not exist: NSEC3 records and their
// signatures in the authority section, under +multiline as dig writes them.
TEST_F(DigLayoutKnotTest, MultilineDenialRecordsAreDigs) {
    // Set up by hand because Lookup neither asks for DNSSEC records nor survives the exception
    // that this name raises.
    auto resolver = std::make_unique<TIdQuenvar>();
    resolver->Host = "127.0.0.1";
    resolver->Port = server_->Port();
    TCliEdns edns;
    // Without the DO bit the reply would carry no NSEC3 records or signatures; +dnssec sets the
    // same bit for dig.
    edns.Settings.DnssecOk = true;
    ConfigureEdns(*resolver, edns);
    resolver->QueryTypeCodes = {1};
    // NXDOMAIN raises; its records are read as the command line reads them.
    EXPECT_THROW(resolver->Resolve("nosuch.layout.test"), EIdServerError);
    CollectErrorReplyRecords(*resolver);
    TDisplay display;
    // NoAll replaces the whole layout, so the two switches below must come after it.
    display.Layout = NoAll();
    display.Layout.Authority = display.Layout.Multiline = true;
    const std::string dig = Dig("nosuch.layout.test", "A", {"+dnssec", "+noall", "+authority", "+multiline"});
    // Stops the test if dig shows no NSEC3 record (hash algorithm 1, flags 0), since two empty
    // sections would otherwise compare equal.
    ASSERT_THAT(dig, ::testing::HasSubstr("NSEC3 1 0 "));
    // Compared unmasked and unsorted, so the signatures and the order of the records must agree
    // between the two replies as well.
    EXPECT_EQ(SectionsText(*resolver, display), dig);
}

}  // namespace
}  // namespace quenvar::cli
