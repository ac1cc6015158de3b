// Trust anchors from zone-file text: the forms the root's files and users
// write, the faults each named with its line, and the system's own root key,
// whose DS digest root.ds holds, where dns-root-data is installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DnssecCrypto.h"
#include "DnssecNames.h"
#include "ErrorOf.h"
#include "KeyTag.h"
#include "TrustAnchors.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using testing::ErrorOf;

// A record as "owner type data-hex".
std::string Summary(const TDnssecRecord& record) {
    // The expected strings show that ToHex writes lower-case digits, so digests given in capitals
    // compare in lower case. Key tag 20326, for one, is 0x4f66 and begins the data as 4f66.
    return WireNameText(record.Owner) + " " + std::to_string(record.Type) + " " + ToHex(record.Data);
}

TEST(TrustAnchors, RecordsInTheFormsOfZoneFiles) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> records;
    };
    // Record data are in wire form: a DNSKEY's "257 3 13 AQID" becomes 0101, 03, 0d and the
    // decoded key 010203. Types print as numbers, 43 for DS and 48 for DNSKEY. A digest or key
    // split over several words is joined, as with "AQ" and "ID" inside the parentheses, and a line
    // that starts with blanks takes the owner of the record before it.
    const Case cases[] = {
        {"the root's DS as root.ds writes it", ". IN DS 20326 8 2 E06D44B80B8F1D39A95C0B0D7C65D084 58e880409bbc6834\n",
         {". 43 4f660802e06d44b80b8f1d39a95c0b0d7c65d08458e880409bbc6834"}},
        {"a DNSKEY with a TTL, no class, a comment after it", "example.test. 3600 DNSKEY 257 3 13 AQID ; key 1\n",
         {"example.test. 48 0101030d010203"}},
        {"class before TTL, lower-case words, no trailing dot", "example.test in 60 dnskey 256 3 8 AQID\n",
         {"example.test. 48 01000308010203"}},
        {"parentheses over lines, and a second record of the owner before",
         "; the zone's keys\n$TTL 3600\nexample.test. DNSKEY 257 3 15 ( AQ\n   ID ) ; the KSK\n  DS 1 13 2 ( ABCD\n EF01 )\n",
         {"example.test. 48 0101030f010203", "example.test. 43 00010d02abcdef01"}},
    };
    for (const Case& c : cases) {
        // Puts the case's name into a failure, which a comparison inside the loop would not tell
        // by itself.
        SCOPED_TRACE(c.name);
        std::vector<std::string> read;
        for (const TDnssecRecord& record : TrustAnchorsFromText(c.text)) read.push_back(Summary(record));
        EXPECT_EQ(read, c.records);
    }
}

TEST(TrustAnchors, FaultsNamedWithTheirLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"no record at all", "; nothing\n\n", "anchors.key: no DS or DNSKEY record"},
        {"another type", ". IN NS a.root-servers.net.\n", "line 1: \"NS\" is neither DS nor DNSKEY"},
        {"another class", ". CH DS 1 8 2 AB\n", "line 1: \"CH\" is neither DS nor DNSKEY, or a class other than IN"},
        {"a digest that is no hex", "\n. DS 1 8 2 XYZ\n", "line 2: the digest is no hex"},
        {"a key that is no base64", ". DNSKEY 257 3 8 A*B=\n", "line 1: the public key is no base64"},
        {"a key tag too large", ". DS 65536 8 2 AB\n", "line 1: the key tag \"65536\" is no number from 0 to 65535"},
        {"the digest missing", ". DS 1 8 2\n", "line 1: DS data are missing words"},
        {"a parenthesis left open", ". DS 1 8 2 ( AB\n", "line 1: a parenthesis is not closed"},
        {"a parenthesis closed twice", ". DS 1 8 2 AB ))\n", "line 1: unbalanced parentheses"},
        {"two zones", ". DS 1 8 2 AB\ntest. DS 1 8 2 AB\n", "line 2: the trust anchors are of two zones, . and test."},
        {"another directive", "$ORIGIN test.\n", "line 1: only $TTL may be set here"},
        {"no owner for the first record", "  DS 1 8 2 AB\n", "line 1: the first record has no owner"},
        {"a name with an empty label", "a..test. DS 1 8 2 AB\n", "line 1: \"a..test.\" is no domain name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text that is wrongly accepted gives an empty error, which holds none of the expected
        // parts, so the case fails then too.
        const std::string error = ErrorOf([&] { TrustAnchorsFromText(c.text, "anchors.key"); });
        EXPECT_THAT(error, HasSubstr(c.error));
        // The second argument of TrustAnchorsFromText is the name that starts its errors, so a
        // user can tell which file is meant.
        EXPECT_THAT(error, ::testing::StartsWith("anchors.key: "));
    }
}

// Reads the whole file at once. A file that cannot be opened gives an empty string and no error,
// so the caller checks first that it exists.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TrustAnchors, TheSystemsRootKeyMatchesItsDs) {
    const std::filesystem::path keys = "/usr/share/dns/root.key";
    const std::filesystem::path ds = "/usr/share/dns/root.ds";
    // Both files are needed to compare them. GTEST_SKIP leaves the test here, so a machine without
    // them reports a skip and no failure.
    if (!std::filesystem::exists(keys) || !std::filesystem::exists(ds)) GTEST_SKIP() << "dns-root-data is not installed";
    const std::vector<TDnssecRecord> dnskeys = TrustAnchorsFromText(FileText(keys), keys.string());
    const std::vector<TDnssecRecord> digests = TrustAnchorsFromText(FileText(ds), ds.string());
    ASSERT_FALSE(dnskeys.empty());
    // Every DS of root.ds is the SHA-256 digest of a key of root.key.
    for (const TDnssecRecord& record : digests) {
        SCOPED_TRACE(Summary(record));
        EXPECT_EQ(WireNameText(record.Owner), ".");
        // The assertion ends the test for another type, since the data are read as DS data next.
        ASSERT_EQ(record.Type, DsType);
        const std::optional<TDsData> dsData = ReadDsData(record.Data);
        ASSERT_TRUE(dsData.has_value());
        bool matched = false;
        for (const TDnssecRecord& key : dnskeys) {
            // A key tag is a 16-bit checksum that two keys may share. It just rules keys out, and
            // the digest below decides.
            if (KeyTag(key.Data) != dsData->KeyTag) continue;
            // A DS digest covers the key's owner name in wire form followed by the DNSKEY data, so
            // the bytes are joined in that order.
            TBytes digested = key.Owner;
            digested.insert(digested.end(), key.Data.begin(), key.Data.end());
            // Once a key has matched, a later key with the same tag cannot undo it.
            matched = matched || Digest(*DsHashOf(dsData->DigestType), digested) == dsData->Digest;
        }
        EXPECT_TRUE(matched);
    }
}

}  // namespace
}  // namespace quenvar
