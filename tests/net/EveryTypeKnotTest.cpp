// quenvar-cli beside dig on every type knotd can load: a zone holding a
// record set of each, signed by knotd itself (NSEC3, and a second zone with
// NSEC), transferred by both tools from the same server. Each type's lines
// must be dig's, but for the differences listed below, each with its reason.
// Documentation addresses only.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KnotServer.h"
#include "TypeRegistry.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::KnotZone;

constexpr const char* DigPath = "/usr/bin/dig";
const std::string kIpsecKey = "AQNRU3mG7TVTO2BkR47usntb102uFJtugbo6BSGvgqt4AQ==";

// Every type of the registry that knot 3.2 reads from a zone file; WKS, MD,
// MF, MB, MG, MR and NULL in the generic form, which is all it takes for them.
// DNSKEY, RRSIG, NSEC3, NSEC3PARAM, CDS and CDNSKEY at the apex come from
// knotd's signing.
KnotZone EveryTypeZone() {
    return {"every.test.",
            "$ORIGIN every.test.\n"
            "$TTL 3600\n"
            "@       IN SOA   ns1 hostmaster 2024020101 7200 900 1209600 300\n"
            "@       IN NS    ns1\n"
            "ns1     IN A     192.0.2.53\n"
            "@       IN MX    10 mail\n"
            "mail    IN A     192.0.2.25\n"
            "www     IN A     192.0.2.80\n"
            "www     IN AAAA  2001:db8::80\n"
            "alias   IN CNAME www\n"
            "text    IN TXT   \"first string\" \"\" \"a \\\"quoted\\\" word\" \"bytes \\200 and \\001\"\n"
            "spf     IN SPF   \"v=spf1 -all\"\n"
            "host    IN HINFO \"PDP-11/70\" \"UNIX V7\"\n"
            "box     IN MINFO admin.every.test. errors.every.test.\n"
            "ptr     IN PTR   www\n"
            "rp      IN RP    admin.every.test. text.every.test.\n"
            "afsdb   IN AFSDB 1 afs.every.test.\n"
            "rt      IN RT    10 relay.every.test.\n"
            "key     IN KEY   256 3 13 mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ==\n"
            "loc     IN LOC   52 22 23.000 N 4 53 32.000 E -2.00m 1m 10000m 10m\n"
            "loc2    IN LOC   42 21 54.5 S 71 6 18.25 W 100.5m 0.5m 1.5m 99m\n"
            "_sip._udp IN SRV 10 60 5060 sip.every.test.\n"
            "naptr   IN NAPTR 100 10 \"U\" \"E2U+sip\" \"!^.*$!sip:info@example.com!\" .\n"
            "naptr2  IN NAPTR 100 50 \"a\" \"z3950+N2L+N2C\" \"\" cidserver.every.test.\n"
            "kx      IN KX    10 kx.every.test.\n"
            "cert    IN CERT  PGP 0 0 FFsAyW1dVK7hIGuvhN56r26UwJx/\n"
            "cert2   IN CERT  1 12345 8 MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n"
            "old     IN DNAME new.every.test.\n"
            "apl     IN APL   1:192.168.32.0/21 !1:192.168.38.0/28 2:2001:db8::/32 1:0.0.0.0/0\n"
            "ds      IN DS    60485 5 1 2BB183AF5F22588179A53B0A98631FAD1A292118\n"
            "ssh     IN SSHFP 4 2 123456789ABCDEF67890123456789ABCDEF67890123456789ABCDEF123456789\n"
            "ssh     IN SSHFP 1 1 DEADBEEFDEADBEEFDEADBEEFDEADBEEFDEADBEEF\n"
            "ipsec   IN IPSECKEY 10 1 2 192.0.2.38 " + kIpsecKey + "\n"
            "ipsec0  IN IPSECKEY 10 0 2 . " + kIpsecKey + "\n"
            "ipsec2  IN IPSECKEY 10 2 2 2001:db8::1 " + kIpsecKey + "\n"
            "ipsec3  IN IPSECKEY 10 3 2 gw.every.test. " + kIpsecKey + "\n"
            "dhcid   IN DHCID AAIBY2/AuCccgoJbsaxcQc9TUapptP69lOjxfNuVAA2kjEA=\n"
            "_443._tcp.www IN TLSA 3 1 1 0C72AC70B745AC19998811B131D662C9AC69DBDBE7CB23E5B514B56664C5D3D6\n"
            "smime   IN SMIMEA 3 1 1 0C72AC70B745AC19998811B131D662C9AC69DBDBE7CB23E5B514B56664C5D3D6\n"
            "cds     IN CDS   60485 5 1 2BB183AF5F22588179A53B0A98631FAD1A292118\n"
            "cdnskey IN CDNSKEY 257 3 13 mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ==\n"
            "pgp     IN OPENPGPKEY mQINBFit2jsBEADrbl5vjVxYeAE0g0IDYCBpHirv1Sjlqxx5gjtPhb2YhvyDMXjq\n"
            "@       IN CSYNC 2024020101 3 A NS AAAA\n"
            "@       IN ZONEMD 2024020101 1 1 FEBE3D4CE2EC2FFA4BA99D46CD69D6D29711E55217057BEE7EB1A7B641A47BA7FED2DD5B97AE499FAFA4F22C6BD647DE\n"
            "svc     IN SVCB  1 . alpn=h2,h3 port=8443 ipv4hint=192.0.2.1,192.0.2.2 ipv6hint=2001:db8::1 mandatory=alpn,port\n"
            // knot 3.2 knows dohpath (RFC 9461) by its number only.
            "doh     IN SVCB  1 doh.every.test. alpn=h2 key7=\"/dns-query{?dns}\"\n"
            "https   IN HTTPS 1 . alpn=h3 no-default-alpn ech=AEj+DQBEAQAgACBYNTL1eMZwvNfz/Mo5Wi9acEsfg4WAVZCVFRO4K4yYdwAEAAEAAQAVcHVibGljLmV4YW1wbGUuY29tAAA= key65333=hello key65334\n"
            "alias2  IN HTTPS 0 www.every.test.\n"
            "nid     IN NID   10 0014:4fff:ff20:ee64\n"
            "l32     IN L32   10 10.1.2.0\n"
            "l64     IN L64   10 2001:0db8:1140:1000\n"
            "lp      IN LP    10 l64-subnet1.every.test.\n"
            "eui48   IN EUI48 00-00-5e-00-53-2a\n"
            "eui64   IN EUI64 00-00-5e-ef-10-00-00-2a\n"
            "_http._tcp IN URI 10 1 \"http://www.example.com/path\"\n"
            "@       IN CAA   0 issue \"ca.example.net\"\n"
            "@       IN CAA   128 iodef \"mailto:security@example.com\"\n"
            "wks     IN TYPE11 \\# 16 c0000250 06 0000004000000000000080\n"
            "md      IN TYPE3 \\# 8 066d64686f737400\n"
            "mf      IN TYPE4 \\# 8 066d66686f737400\n"
            "mb      IN TYPE7 \\# 8 066d62686f737400\n"
            "mg      IN TYPE8 \\# 8 066d67686f737400\n"
            "mr      IN TYPE9 \\# 8 066d72686f737400\n"
            "null    IN TYPE10 \\# 3 010203\n"
            "private IN TYPE65280 \\# 2 abcd\n",
            "nsec3"};
}

KnotZone NsecZone() {
    return {"nsec.test.",
            "$ORIGIN nsec.test.\n"
            "$TTL 3600\n"
            "@    IN SOA ns1 hostmaster 1 7200 900 1209600 300\n"
            "@    IN NS  ns1\n"
            "ns1  IN A   192.0.2.53\n"
            "www  IN A   192.0.2.80\n"
            "www  IN TXT \"an NSEC bit map of A TXT RRSIG NSEC\"\n"
            "high IN TYPE1234 \\# 1 00\n",
            "nsec"};
}

// One record line in fields: owner, TTL, class, type, and the data with
// their runs of white space made single spaces.
struct TLine {
    std::string Owner, Ttl, Class, Type, Data;
    friend bool operator<(const TLine& a, const TLine& b) {
        return std::tie(a.Owner, a.Type, a.Data) < std::tie(b.Owner, b.Type, b.Data);
    }
    friend bool operator==(const TLine&, const TLine&) = default;
};

std::ostream& operator<<(std::ostream& out, const TLine& line) {
    return out << line.Owner << " " << line.Ttl << " " << line.Class << " " << line.Type << " " << line.Data;
}

// The record lines of a tool's output, comments and blank lines left out.
std::vector<TLine> RecordLines(const std::string& output) {
    std::vector<TLine> lines;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text.starts_with(";")) continue;
        std::istringstream words(text);
        TLine line;
        words >> line.Owner >> line.Ttl >> line.Class >> line.Type;
        for (std::string word; words >> word;) line.Data += (line.Data.empty() ? "" : " ") + word;
        lines.push_back(line);
    }
    return lines;
}

// A deliberate difference from dig: dig's type and data, and ours.
struct Difference {
    const char* DigType;
    const char* DigData;
    const char* Type;
    const char* Data;
    const char* Why;
};

const Difference Differences[] = {
    {"CERT", "PGP 0 0 FFsAyW1dVK7hIGuvhN56r26UwJx/", "CERT", "3 0 0 FFsAyW1dVK7hIGuvhN56r26UwJx/",
     "certificate type and algorithm as numbers, as kdig writes them and as DS, DNSKEY and RRSIG write algorithms"},
    {"CERT", "PKIX 12345 RSASHA256 MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA", "CERT",
     "1 12345 8 MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA", "the same"},
    {"SVCB", "1 . mandatory=alpn,port alpn=\"h2,h3\" port=8443 ipv4hint=192.0.2.1,192.0.2.2 ipv6hint=2001:db8::1",
     "SVCB", "1 . mandatory=alpn,port alpn=h2,h3 port=8443 ipv4hint=192.0.2.1,192.0.2.2 ipv6hint=2001:db8::1",
     "alpn without quotes, as RFC 9460's examples and kdig write it"},
    {"SVCB", "1 doh.every.test. alpn=\"h2\" key7=\"/dns-query{?dns}\"", "SVCB",
     "1 doh.every.test. alpn=h2 dohpath=/dns-query{?dns}", "dohpath by its name (RFC 9461), which dig 9.18 does not know"},
    {"HTTPS",
     "1 . alpn=\"h3\" no-default-alpn ech=AEj+DQBEAQAgACBYNTL1eMZwvNfz/Mo5Wi9acEsfg4WAVZCVFRO4K4yYdwAEAAEAAQAVcHVibGljLmV4YW1wbGUuY29tAAA= key65333=\"hello\" key65334",
     "HTTPS",
     "1 . alpn=h3 no-default-alpn ech=AEj+DQBEAQAgACBYNTL1eMZwvNfz/Mo5Wi9acEsfg4WAVZCVFRO4K4yYdwAEAAEAAQAVcHVibGljLmV4YW1wbGUuY29tAAA= key65333=\"hello\" key65334",
     "alpn without quotes"},
    {"NID", "10 14:4fff:ff20:ee64", "NID", "10 0014:4fff:ff20:ee64", "four digits to a group, as RFC 6742 writes it"},
    {"L64", "10 2001:db8:1140:1000", "L64", "10 2001:0db8:1140:1000", "the same"},
    {"NULL", "\\# 3 010203", "TYPE10", "\\# 3 010203", "data in the generic form go with TYPEnnn (RFC 3597)"},
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Differences of letter case in data that vary from run to run (knotd's keys
// and hashes), so that they cannot be listed line by line.
void MakeCaseOurs(TLine& line) {
    // The generic form's hex in lower case, as RFC 3597's examples write it.
    if (line.Data.starts_with("\\# ")) line.Data = Lower(line.Data);
    // NSEC3's next hashed owner in lower case, as RFC 5155 and kdig write it,
    // and as the same hash reads as the owner name of the next NSEC3 record
    // (dig 9.18 writes it in capitals when the salt is not empty).
    if (line.Type == "NSEC3") {
        std::istringstream words(line.Data);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        if (fields.size() >= 5) fields[4] = Lower(fields[4]);
        line.Data.clear();
        for (const std::string& field : fields) line.Data += (line.Data.empty() ? "" : " ") + field;
    }
}

// Both tools' lines of one zone's transfer.
struct TTransfers {
    std::vector<TLine> Ours;
    std::vector<TLine> Digs;
};

class EveryTypeKnotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(std::vector{EveryTypeZone(), NsecZone()});
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        if (::access(DigPath, X_OK) != 0) GTEST_SKIP() << "dig is not installed; install bind9-dnsutils";
    }

    static TTransfers Transfer(const std::string& zone) {
        const std::string port = std::to_string(server_->Port());
        const auto ours = testing::RunProcess({QUENVAR_CLI_PATH, "@127.0.0.1", "-p", port, zone, "AXFR"});
        const auto digs = testing::RunProcess({DigPath, "@127.0.0.1", "-p", port, zone, "AXFR", "+noall", "+answer",
                                               "+nosplit", "+time=5", "+tries=1"});
        EXPECT_EQ(ours.ExitStatus, 0) << ours.Err;
        EXPECT_EQ(digs.ExitStatus, 0) << digs.Err;
        return {RecordLines(ours.Out), RecordLines(digs.Out)};
    }

    // dig's lines with the listed differences made ours.
    static std::vector<TLine> AsWeWriteThem(std::vector<TLine> lines) {
        for (TLine& line : lines) {
            MakeCaseOurs(line);
            for (const Difference& difference : Differences)
                if (line.Type == difference.DigType && line.Data == difference.DigData) {
                    line.Type = difference.Type;
                    line.Data = difference.Data;
                }
        }
        return lines;
    }

    static std::map<std::string, std::vector<TLine>> ByType(const std::vector<TLine>& lines) {
        std::map<std::string, std::vector<TLine>> byType;
        for (const TLine& line : lines) byType[line.Type].push_back(line);
        for (auto& [type, group] : byType) std::sort(group.begin(), group.end());
        return byType;
    }

    static inline std::unique_ptr<KnotServer> server_;
};

TEST_F(EveryTypeKnotTest, EachTypesLinesAreDigsButForTheListedDifferences) {
    for (const char* zone : {"every.test", "nsec.test"}) {
        SCOPED_TRACE(zone);
        const TTransfers transfers = Transfer(zone);
        ASSERT_FALSE(transfers.Digs.empty());
        const auto ours = ByType(transfers.Ours);
        const auto digs = ByType(AsWeWriteThem(transfers.Digs));
        for (const auto& [type, lines] : digs) {
            SCOPED_TRACE(type);
            const auto found = ours.find(type);
            ASSERT_NE(found, ours.end()) << "no " << type << " line of ours";
            EXPECT_EQ(found->second, lines);
        }
        EXPECT_EQ(ours.size(), digs.size());
    }
}

// Into a pipe every record's fields are tabbed as dig tabs them: each line
// that reads as dig's reads byte for byte as dig's, tabs and spaces alike.
TEST_F(EveryTypeKnotTest, RecordLinesAreTabbedAsDigsAre) {
    const std::string port = std::to_string(server_->Port());
    const auto ours = testing::RunProcess({QUENVAR_CLI_PATH, "@127.0.0.1", "-p", port, "every.test", "AXFR"});
    const auto digs = testing::RunProcess({DigPath, "@127.0.0.1", "-p", port, "every.test", "AXFR", "+noall",
                                           "+answer", "+nosplit", "+time=5", "+tries=1"});
    ASSERT_EQ(ours.ExitStatus, 0) << ours.Err;
    const auto rawLines = [](const std::string& output) {
        std::map<std::string, std::string> byWords;  // the line with single spaces -> the line
        std::istringstream in(output);
        for (std::string text; std::getline(in, text);) {
            if (text.empty() || text.starts_with(";")) continue;
            std::istringstream words(text);
            std::string spaced;
            for (std::string word; words >> word;) spaced += (spaced.empty() ? "" : " ") + word;
            byWords[spaced] = text;
        }
        return byWords;
    };
    const auto ourLines = rawLines(ours.Out);
    std::size_t compared = 0;
    for (const auto& [words, line] : rawLines(digs.Out)) {
        const auto found = ourLines.find(words);
        if (found == ourLines.end()) continue;  // a listed difference, or a line whose text spans spaces
        EXPECT_EQ(found->second, line);
        ++compared;
    }
    EXPECT_GT(compared, ourLines.size() / 2);  // the NSEC3 records, in their own case, among those left
}

// Lookups of types that the query enumeration does not have, by mnemonic and
// by TYPEnnn: quenvar-cli asks their codes and writes dig's answer lines.
TEST_F(EveryTypeKnotTest, LookupsOfAnyTypeGiveDigsAnswers) {
    const std::pair<const char*, const char*> questions[] = {
        {"_sip._udp.every.test", "SRV"}, {"svc.every.test", "svcb"},   {"https.every.test", "HTTPS"},
        {"every.test", "CAA"},           {"every.test", "DNSKEY"},     {"ds.every.test", "TYPE43"},
        {"private.every.test", "TYPE65280"}, {"loc.every.test", "LOC"}, {"every.test", "NSEC3PARAM"},
    };
    const std::string port = std::to_string(server_->Port());
    for (const auto& [name, type] : questions) {
        SCOPED_TRACE(std::string(name) + " " + type);
        const auto ours = testing::RunProcess({QUENVAR_CLI_PATH, "@127.0.0.1", "-p", port, "--norecurse", name, type});
        const auto digs = testing::RunProcess({DigPath, "@127.0.0.1", "-p", port, name, type, "+noall", "+answer",
                                               "+nosplit", "+norecurse", "+time=5", "+tries=1"});
        ASSERT_EQ(ours.ExitStatus, 0) << ours.Err;
        // The answers: the records of the name asked (any others are glue).
        const std::string owner = std::string(name) + ".";
        std::vector<TLine> answers;
        for (const TLine& line : RecordLines(ours.Out))
            if (line.Owner == owner) answers.push_back(line);
        std::vector<TLine> expected;
        for (const TLine& line : AsWeWriteThem(RecordLines(digs.Out)))
            if (line.Owner == owner) expected.push_back(line);
        std::sort(answers.begin(), answers.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_FALSE(answers.empty());
        EXPECT_EQ(answers, expected);
    }
}

// The zone holds every type it can, and each is written in its own form:
// a type whose data fell back to the generic form would show here.
TEST_F(EveryTypeKnotTest, EveryTypeKnotLoadsIsDecoded) {
    std::set<std::string> seen;
    for (const char* zone : {"every.test", "nsec.test"})
        for (const TLine& line : Transfer(zone).Ours) {
            seen.insert(line.Type);
            EXPECT_FALSE(line.Data.starts_with("\\#") && line.Type != "TYPE10" && line.Type != "TYPE65280" &&
                         line.Type != "TYPE1234")
                << line;
        }
    for (const char* type :
         {"SOA", "NS", "A", "AAAA", "MX", "CNAME", "TXT", "SPF", "HINFO", "MINFO", "PTR", "RP", "AFSDB", "RT", "KEY",
          "LOC", "SRV", "NAPTR", "KX", "CERT", "DNAME", "APL", "DS", "SSHFP", "IPSECKEY", "DHCID", "TLSA", "SMIMEA",
          "CDS", "CDNSKEY", "OPENPGPKEY", "CSYNC", "ZONEMD", "SVCB", "HTTPS", "NID", "L32", "L64", "LP", "EUI48",
          "EUI64", "URI", "CAA", "WKS", "MD", "MF", "MB", "MG", "MR", "DNSKEY", "RRSIG", "NSEC", "NSEC3", "NSEC3PARAM"})
        EXPECT_TRUE(seen.contains(type)) << type;
}

}  // namespace
}  // namespace quenvar
