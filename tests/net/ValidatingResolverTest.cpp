// A validating resolver in front of knotd: Unbound trusts the key of a zone
// that knotd signs, and says in AD whether it validated an answer when the
// query asks so with AD (RFC 6840, 5.7), as quenvar-cli's queries do.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CliBinary.h"
#include "IdQuenvar.h"
#include "KnotServer.h"
#include "UnboundServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::KnotZone;
using testing::UnboundServer;
using ::testing::HasSubstr;

const KnotZone kSignedZone{"signed.test.",
                           "$ORIGIN signed.test.\n"
                           "$TTL 3600\n"
                           "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                           "@     IN NS  ns1\n"
                           "ns1   IN A   192.0.2.53\n"
                           "www   IN A   192.0.2.80\n",
                           "nsec"};

class ValidatingResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KnotServer::Available() || !UnboundServer::Available()) return;
        knot_ = std::make_unique<KnotServer>(kSignedZone);
        unbound_ = std::make_unique<UnboundServer>(
            knot_->Port(), UnboundServer::KeySigningKeys(knot_->Port(), kSignedZone.Origin), kSignedZone.Origin);
    }
    static void TearDownTestSuite() {
        unbound_.reset();
        knot_.reset();
    }

    void SetUp() override {
        if (!KnotServer::Available()) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        if (!unbound_) GTEST_SKIP() << "unbound is not installed (/usr/sbin/unbound); install the unbound package";
    }

    static std::string Port() { return std::to_string(unbound_->Port()); }

    static inline std::unique_ptr<KnotServer> knot_;
    static inline std::unique_ptr<UnboundServer> unbound_;
};

// The library's queries keep AD clear unless asked: the validated answer then
// says nothing of it.
TEST_F(ValidatingResolverTest, TheAnswerSaysAdOnlyWhenTheQueryAsks) {
    const struct {
        const char* Name;
        bool QueryAd;
        bool ReplyAd;
    } cases[] = {
        {"a resolver as it is made: AD clear", false, false},
        {"QueryADFlag set: the validated answer says AD", true, true},
    };
    for (const auto& c : cases) {
        TIdQuenvar resolver;
        resolver.Host = "127.0.0.1";
        resolver.Port = unbound_->Port();
        resolver.QueryType = {qtA};
        resolver.QueryADFlag = c.QueryAd;
        resolver.Resolve("www.signed.test");
        EXPECT_EQ(resolver.Header.HasFlag(TDNSHeader::Flag0020), c.ReplyAd) << c.Name;
        EXPECT_EQ(resolver.Results.Items(0).Name, "www.signed.test") << c.Name;
    }
}

#ifdef QUENVAR_CLI_PATH
// quenvar-cli asks with AD as dig and kdig do, and shows the ad flag of the answer.
TEST_F(ValidatingResolverTest, TheCommandLineShowsAdUnlessToldNotToAsk) {
    const struct {
        const char* Name;
        const char* Option;
        const char* Flags;
    } cases[] = {
        {"by default", "+noqr", ";; flags: qr rd ra ad;"},
        {"--noadflag", "--noadflag", ";; flags: qr rd ra;"},
    };
    for (const auto& c : cases) {
        const auto run = testing::RunCli({"@127.0.0.1", "-p", Port(), c.Option, "www.signed.test"});
        EXPECT_EQ(run.ExitStatus, 0) << c.Name << ": " << run.Err;
        EXPECT_THAT(run.Out, HasSubstr(c.Flags)) << c.Name;
    }
}
#endif

}  // namespace
}  // namespace quenvar
