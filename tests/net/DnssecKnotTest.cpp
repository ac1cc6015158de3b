// DNSSEC validation of what a real server signed: knotd signs a zone of its
// own (ECDSA P-256 keys it makes), the resolver asks with DO, and the reply's
// records, compressed names and the query's letter case as they come, are
// validated with the zone's own KSK as the trust anchor; a record changed
// after it came is bogus.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "DnssecChain.h"
#include "IdQuenvar.h"
#include "KnotServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::KnotZone;

const KnotZone kSignedZone{"signed.test.",
                           "$ORIGIN signed.test.\n"
                           "$TTL 3600\n"
                           "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                           "@     IN NS  ns1\n"
                           "@     IN MX  10 Mail\n"
                           "@     IN MX  20 backup.signed.test.\n"
                           "ns1   IN A   192.0.2.53\n"
                           "www   IN A   192.0.2.80\n"
                           "www   IN A   192.0.2.81\n"
                           "www   IN TXT \"signed\" \"twice\"\n",
                           "nsec"};

class DnssecKnotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(kSignedZone);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
    }

    // The answer to name and type, asked with DO: the records of that type
    // at the name and the RRSIGs over them, as DnssecRecordOf takes them in.
    static TSignedRRset Ask(const std::string& name, std::uint16_t type) {
        TIdQuenvar resolver;
        resolver.Host = "127.0.0.1";
        resolver.Port = server_->Port();
        resolver.WaitingTime = 5000;
        resolver.QueryTypeCodes = {type};
        resolver.Edns.Enabled = true;
        resolver.Edns.DnssecOk = true;
        resolver.Resolve(name);
        TSignedRRset rrset;
        for (int i = 0; i < resolver.Header.ANCount && i < resolver.Results.Count(); ++i) {
            std::optional<TDnssecRecord> record = DnssecRecordOf(resolver.Results.Items(i));
            if (!record) throw std::runtime_error("a record of the answer could not be taken in");
            (record->Type == RrsigType ? rrset.Signatures : rrset.Records).push_back(std::move(*record));
        }
        return rrset;
    }

    // The chain: signed.test. as its own trust anchor, by its KSK.
    static TValidationInput Input(TSignedRRset answer) {
        TValidationInput input;
        const TSignedRRset keys = Ask("signed.test", DnskeyType);
        for (const TDnssecRecord& key : keys.Records)
            if ((ReadDnskeyData(key.Data)->Flags & TDnskeyData::SepFlag) != 0) input.TrustAnchors.push_back(key);
        input.Zones = {{*WireNameFromText("signed.test."), keys, {}, std::nullopt}};
        input.Answer = std::move(answer);
        input.Now = std::time(nullptr);
        return input;
    }

    static std::unique_ptr<KnotServer> server_;
};

std::unique_ptr<KnotServer> DnssecKnotTest::server_;

TEST_F(DnssecKnotTest, TheServersSignedAnswersAreSecure) {
    struct Case {
        const char* name;
        const char* question;
        std::uint16_t type;
    };
    const Case cases[] = {
        {"two addresses, in the order the server gives them", "www.signed.test", 1},
        {"the owner in the query's letter case", "WWW.Signed.TEST", 1},
        {"exchanges compressed against the question, one in capitals in the zone", "signed.test", 15},
        {"character-strings", "www.signed.test", 16},
        {"the zone's own name servers", "signed.test", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSignedRRset answer = Ask(c.question, c.type);
        ASSERT_FALSE(answer.Records.empty());
        ASSERT_FALSE(answer.Signatures.empty());
        const TValidationInput input = Input(std::move(answer));
        ASSERT_FALSE(input.TrustAnchors.empty());
        const TDnssecVerdict verdict = ValidateAnswer(input);
        EXPECT_EQ(verdict.Security, TDnssecSecurity::Secure) << verdict.Reason;
        ASSERT_FALSE(verdict.Links.empty());
        EXPECT_EQ(verdict.Links.back().Kind, TDnssecLinkKind::RrsigToRRset);
    }
}

TEST_F(DnssecKnotTest, AnAddressChangedOnTheWayIsBogus) {
    TSignedRRset answer = Ask("www.signed.test", 1);
    ASSERT_FALSE(answer.Records.empty());
    answer.Records[0].Data = {203, 0, 113, 1};
    const TDnssecVerdict verdict = ValidateAnswer(Input(std::move(answer)));
    EXPECT_EQ(verdict.Security, TDnssecSecurity::Bogus);
    EXPECT_TRUE(verdict.Reason.starts_with("RRSIG for www.signed.test. A by key ")) << verdict.Reason;
    EXPECT_TRUE(verdict.Reason.ends_with(" (ECDSAP256SHA256) does not verify")) << verdict.Reason;
}

}  // namespace
}  // namespace quenvar
