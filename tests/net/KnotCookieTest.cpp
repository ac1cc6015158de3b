// DNS cookies against knotd guarding its zone with mod-cookies (badcookie-slip
// 1): a first query with only a client cookie is answered BADCOOKIE with a
// fresh server cookie, and the lookup is asked once more with it, as dig and
// kdig do.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "IdQuenvar.h"
#include "KnotServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::KnotZone;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* DigPath = "/usr/bin/dig";
// A throwaway key that knotd knows, so that it verifies and signs lookups with it.
constexpr const char* KeyText = "hmac-sha256:cookie.key:bW9kLWNvb2tpZXMgdGVzdCBrZXksIHRocm93YXdheSE=";

const KnotZone kGuardedZone{"guarded.test.",
                            "$ORIGIN guarded.test.\n"
                            "$TTL 3600\n"
                            "@     IN SOA ns1 hostmaster 2024010101 3600 900 604800 300\n"
                            "@     IN NS  ns1\n"
                            "ns1   IN A   192.0.2.53\n"
                            "www   IN A   192.0.2.80\n",
                            {},
                            KeyText,
                            true};

class KnotCookieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KnotServer::Available()) server_ = std::make_unique<KnotServer>(kGuardedZone);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "knotd is not installed (/usr/sbin/knotd); install the knot package";
        resolver.Host = "127.0.0.1";
        resolver.Port = server_->Port();
        resolver.WaitingTime = 5000;
        resolver.QueryType = {qtA};
        resolver.Edns.Enabled = true;
        resolver.Edns.Cookie = true;
    }

    static std::string Port() { return std::to_string(server_->Port()); }

    TIdQuenvar resolver;
    static inline std::unique_ptr<KnotServer> server_;
};

// The first lookup is asked again with the server cookie that came; the
// next one sends the kept cookie at once and is answered the first time.
TEST_F(KnotCookieTest, TheFirstLookupIsAskedAgainWithTheServerCookieAndTheNextIsNot) {
    resolver.Resolve("www.guarded.test");
    EXPECT_TRUE(resolver.RetriedAfterBadCookie);
    ASSERT_TRUE(resolver.ReplyEdns);
    EXPECT_EQ(resolver.ReplyEdns->RCode(resolver.Header.RCode()), 0);
    ASSERT_GE(resolver.Results.Count(), 1);
    EXPECT_EQ(resolver.Results.Items(0).Name, "www.guarded.test");

    resolver.Resolve("www.guarded.test");
    EXPECT_FALSE(resolver.RetriedAfterBadCookie);
    EXPECT_GE(resolver.Results.Count(), 1);
}

// A signed lookup: the query asked again is signed afresh, and knotd's
// signed answer to it verifies.
TEST_F(KnotCookieTest, ASignedLookupIsSignedAfreshWhenAskedAgain) {
    resolver.Tsig = TsigKeyFromText(KeyText);
    resolver.Resolve("www.guarded.test");
    EXPECT_TRUE(resolver.RetriedAfterBadCookie);
    EXPECT_EQ(resolver.Results.Items(0).Name, "www.guarded.test");
}

#ifdef QUENVAR_CLI_PATH
// quenvar-cli --cookie gets the answer where it stopped at BADCOOKIE before,
// and begins with dig's line where dig writes it; JSON says so in a member.
TEST_F(KnotCookieTest, TheCommandLineSaysItRetriedAsDigDoes) {
    const auto run = testing::RunCli({"@127.0.0.1", "-p", Port(), "--cookie", "www.guarded.test"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_THAT(run.Out, StartsWith(";; BADCOOKIE, retrying.\n;; ->>HEADER<<- opcode: QUERY, status: NOERROR"));
    EXPECT_THAT(run.Out, HasSubstr("www.guarded.test.\t3600\tIN\tA\t192.0.2.80\n"));
    EXPECT_EQ(run.Err, "");

    const auto json = testing::RunCli({"@127.0.0.1", "-p", Port(), "--cookie", "--json", "www.guarded.test"});
    EXPECT_EQ(json.ExitStatus, 0) << json.Err;
    const auto document = nlohmann::json::parse(json.Out);
    EXPECT_EQ(document.value("retriedAfterBadCookie", false), true);
    EXPECT_EQ(document.value("RCODE", -1), 0);

    const auto signedRun =
        testing::RunCli({"@127.0.0.1", "-p", Port(), "--cookie", "-y", KeyText, "+noall", "+answer", "www.guarded.test"});
    EXPECT_EQ(signedRun.ExitStatus, 0) << signedRun.Err;
    EXPECT_EQ(signedRun.Out, "www.guarded.test.\t3600\tIN\tA\t192.0.2.80\n");

    if (::access(DigPath, X_OK) != 0) GTEST_SKIP() << "dig is not installed; install bind9-dnsutils";
    const auto dig = testing::RunProcess({DigPath, "@127.0.0.1", "-p", Port(), "+cookie", "+nocmd", "+time=5",
                                          "+tries=1", "www.guarded.test"});
    EXPECT_EQ(dig.ExitStatus, 0) << dig.Err;
    const auto cli = testing::RunCli({"@127.0.0.1", "-p", Port(), "--cookie", "www.guarded.test"});
    const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    EXPECT_EQ(firstLine(cli.Out), firstLine(dig.Out));
}
#endif

}  // namespace
}  // namespace quenvar
