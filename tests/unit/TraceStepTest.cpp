// One server's reply read for a step of a walk from the root: referrals
// (only below the zone asked and above the name, glue only where the zone is
// authoritative), answers, aliases, names that do not exist, and the ways a
// server is lame; and a step's replies grouped and followed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FakeTree.h"
#include "TraceStep.h"

namespace quenvar {
namespace {

using testing::BuiltReply;
using testing::BuiltReplySpec;
using testing::ExchangeWith;

// Each row gives one server's reply and what ReadServerReply must make of it. ReadsEachKindOfReply
// builds the bytes from Reply, hands them over as coming from a server of Zone, and compares Lame
// first; a row with Lame set is done there, so it leaves Conclusion, Target and NameServers at
// their defaults. A usable row has to state its Conclusion, since the default Failure fits none of
// them.
struct ReadingCase {
    const char* Name;
    std::string Zone;
    TTraceQuestion Question;
    std::optional<BuiltReplySpec> Reply;  // none: no reply came
    std::optional<TTraceProblemKind> Lame;
    TTraceConclusion Conclusion = TTraceConclusion::Failure;
    std::string Target = {};                   // the referral's zone or the alias's target
    std::vector<std::string> NameServers = {}; // "NAME GLUE..." of a referral
};

const TTraceQuestion WwwA{"www.sub.test.", 1, 1};

const ReadingCase ReadingCases[] = {
    {"a referral below takes the glue inside the zone asked", "test.", WwwA,
     BuiltReplySpec{false, 0, {}, {"sub.test. NS ns1.sub.test.", "sub.test. NS ns.test."},
                    {"ns1.sub.test. A 192.0.2.1", "ns1.sub.test. AAAA 2001:db8::1", "ns.test. A 192.0.2.2"}},
     std::nullopt, TTraceConclusion::Referral, "sub.test.",
     {"ns1.sub.test. 192.0.2.1 2001:db8::1 inside", "ns.test. 192.0.2.2"}},
    {"glue the zone asked is not authoritative for is left out", "test.", WwwA,
     BuiltReplySpec{false, 0, {}, {"sub.test. NS ns.other."}, {"ns.other. A 192.0.2.9"}}, std::nullopt,
     TTraceConclusion::Referral, "sub.test.", {"ns.other."}},
    {"the root is authoritative for every glue", ".", WwwA,
     BuiltReplySpec{false, 0, {}, {"test. NS ns.other."}, {"ns.other. A 192.0.2.9", "unrelated. A 192.0.2.8"}},
     std::nullopt, TTraceConclusion::Referral, "test.", {"ns.other. 192.0.2.9"}},
    {"a referral to the zone asked", "sub.test.", WwwA,
     BuiltReplySpec{false, 0, {}, {"sub.test. NS ns.test."}, {"ns.test. A 192.0.2.2"}},
     TTraceProblemKind::LameReferralToItself},
    {"a referral upwards", "sub.test.", WwwA, BuiltReplySpec{false, 0, {}, {"test. NS ns.test."}},
     TTraceProblemKind::LameReferralUpwards},
    {"a referral beside the name", "test.", WwwA, BuiltReplySpec{false, 0, {}, {"other.test. NS ns.test."}},
     TTraceProblemKind::LameReferralUpwards},
    {"a referral below the name", "test.", WwwA, BuiltReplySpec{false, 0, {}, {"a.www.sub.test. NS ns.test."}},
     TTraceProblemKind::LameReferralUpwards},
    {"the zone's own NS beside an empty authoritative answer", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {}, {"sub.test. NS ns.test."}}, std::nullopt, TTraceConclusion::NoData},
    {"an answer", "sub.test.", WwwA, BuiltReplySpec{true, 0, {"www.sub.test. A 192.0.2.7"}}, std::nullopt,
     TTraceConclusion::Answer},
    {"an answer without AA", "sub.test.", WwwA, BuiltReplySpec{false, 0, {"www.sub.test. A 192.0.2.7"}},
     TTraceProblemKind::LameNotAuthoritative},
    {"NXDOMAIN without AA", "sub.test.", WwwA, BuiltReplySpec{false, 3, {}, {"sub.test. SOA 5"}},
     TTraceProblemKind::LameNotAuthoritative},
    {"an empty reply without AA", "sub.test.", WwwA, BuiltReplySpec{false, 0}, TTraceProblemKind::LameNotAuthoritative},
    {"REFUSED", "sub.test.", WwwA, BuiltReplySpec{false, 5}, TTraceProblemKind::LameRefused},
    {"SERVFAIL", "sub.test.", WwwA, BuiltReplySpec{false, 2}, TTraceProblemKind::LameServerFailure},
    {"NOTAUTH", "sub.test.", WwwA, BuiltReplySpec{false, 9}, TTraceProblemKind::LameNotAuth},
    {"FORMERR", "sub.test.", WwwA, BuiltReplySpec{false, 1}, TTraceProblemKind::LameOtherError},
    {"no reply", "sub.test.", WwwA, std::nullopt, TTraceProblemKind::LameTimeout},
    {"a CNAME out of the zone is followed", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {"www.sub.test. CNAME www.other."}}, std::nullopt, TTraceConclusion::Alias,
     "www.other."},
    {"a CNAME chain answered in the reply", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {"www.sub.test. CNAME a.sub.test.", "a.sub.test. CNAME b.sub.test.", "b.sub.test. A 192.0.2.3"}},
     std::nullopt, TTraceConclusion::Answer},
    {"records out of the zone at the end of a chain are not taken", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {"www.sub.test. CNAME a.sub.test.", "a.sub.test. CNAME www.other.", "www.other. A 192.0.2.3"}},
     std::nullopt, TTraceConclusion::Alias, "www.other."},
    {"a CNAME to a name of the zone that does not exist", "sub.test.", WwwA,
     BuiltReplySpec{true, 3, {"www.sub.test. CNAME gone.sub.test."}, {"sub.test. SOA 5"}}, std::nullopt,
     TTraceConclusion::NxDomain},
    {"a CNAME to a name of the zone without its records is followed", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {"www.sub.test. CNAME a.sub.test."}}, std::nullopt, TTraceConclusion::Alias,
     "a.sub.test."},
    {"a CNAME to a name of the zone that lacks the type", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {"www.sub.test. CNAME a.sub.test."}, {"sub.test. SOA 5"}}, std::nullopt,
     TTraceConclusion::NoData},
    {"a CNAME loop inside the reply leads nowhere new", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {"www.sub.test. CNAME a.other.", "a.other. CNAME www.sub.test."}}, std::nullopt,
     TTraceConclusion::Alias, "a.other."},
    {"a DNAME alone is applied to the name", "sub.test.", WwwA,
     BuiltReplySpec{true, 0, {"sub.test. DNAME elsewhere.example."}}, std::nullopt, TTraceConclusion::Alias,
     "www.elsewhere.example."},
    {"NXDOMAIN", "sub.test.", WwwA, BuiltReplySpec{true, 3, {}, {"sub.test. SOA 5"}}, std::nullopt,
     TTraceConclusion::NxDomain},
    {"NODATA", "sub.test.", WwwA, BuiltReplySpec{true, 0, {}, {"sub.test. SOA 5"}}, std::nullopt,
     TTraceConclusion::NoData},
};

std::vector<std::string> NameServersOf(const TTraceDelegation& delegation) {
    std::vector<std::string> servers;
    for (const TTraceNameServer& server : delegation.NameServers) {
        std::string text = server.Name;
        for (const std::string& glue : server.Glue) text += " " + glue;
        if (server.InsideZone) text += " inside";
        servers.push_back(text);
    }
    return servers;
}

TEST(TraceStepTest, ReadsEachKindOfReply) {
    for (const ReadingCase& c : ReadingCases) {
        std::optional<TBytes> reply;
        // Without a Reply the bytes stay absent and the exchange is one that got no reply; that
        // row expects LameTimeout.
        if (c.Reply) reply = BuiltReply(c.Question, *c.Reply);
        const TTraceReading reading = ReadServerReply(c.Zone, c.Question, ExchangeWith("192.0.2.53", c.Question, reply));
        EXPECT_EQ(reading.Lame, c.Lame) << c.Name << ": " << reading.LameWords;
        if (c.Lame) continue;
        EXPECT_EQ(reading.Conclusion, c.Conclusion) << c.Name;
        if (c.Conclusion == TTraceConclusion::Referral) {
            ASSERT_TRUE(reading.Referral) << c.Name;
            EXPECT_EQ(reading.Referral->Zone, c.Target) << c.Name;
            EXPECT_EQ(NameServersOf(*reading.Referral), c.NameServers) << c.Name;
        }
        if (c.Conclusion == TTraceConclusion::Alias) {
            EXPECT_EQ(reading.AliasTarget, c.Target) << c.Name;
        }
        if (c.Conclusion == TTraceConclusion::NxDomain || c.Conclusion == TTraceConclusion::NoData) {
            // NoData also comes without an SOA: in the row with the zone's own NS beside an empty
            // answer, the first authority record is an NS. Looking for "SOA" in the row's text
            // keeps that row from demanding a record its reply never had. The 5 below is the
            // serial of "sub.test. SOA 5".
            if (c.Reply && !c.Reply->Authority.empty() && c.Reply->Authority.front().find("SOA") != std::string::npos) {
                ASSERT_TRUE(reading.Soa) << c.Name;
                EXPECT_EQ(reading.Soa->Serial, 5u) << c.Name;
            }
        }
    }
}

// Only the records at the end of the chain, of the type asked, answer; an
// address of another name in the same section is no answer.
TEST(TraceStepTest, AnsweringRecordsFollowTheChainInsideTheZone) {
    const std::vector<TTraceRecord> answer =
        ReadTraceMessage(BuiltReply(WwwA, {true, 0,
                                           {"www.sub.test. CNAME a.sub.test.", "a.sub.test. A 192.0.2.1",
                                            "other.sub.test. A 192.0.2.66", "a.sub.test. AAAA 2001:db8::1"}}))
            .Answer;
    const std::vector<TTraceRecord> records = AnsweringRecords("sub.test.", WwwA, answer);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Owner, "a.sub.test.");
    EXPECT_EQ(records[0].Address, "192.0.2.1");
    // Seen from other.test., even the name asked lies outside the zone, so the chain has no first
    // link and the same records yield nothing.
    EXPECT_THAT(AnsweringRecords("other.test.", WwwA, answer), ::testing::IsEmpty());
}

// ReadTraceMessage refuses a record whose data runs past the end by throwing EIdMalformedReply.
// ReadServerReply has to turn such a reply into a lame reading with words that explain it, so one
// broken server does not end the walk.
TEST(TraceStepTest, UnreadableReplyIsLame) {
    TBytes reply = BuiltReply(WwwA, {true, 0, {"www.sub.test. A 192.0.2.7"}});
    reply.resize(reply.size() - 2);  // the address cut short
    const TTraceReading reading = ReadServerReply("sub.test.", WwwA, ExchangeWith("192.0.2.53", WwwA, reply));
    EXPECT_EQ(reading.Lame, TTraceProblemKind::LameOtherError);
    EXPECT_THAT(reading.LameWords, ::testing::HasSubstr("cannot be read"));
}

// A step's servers: equal replies grouped (TTLs and record order aside), the
// largest group of usable ones followed, lame ones never.
TEST(TraceStepTest, GroupsEqualRepliesAndFollowsTheLargestUsable) {
    const TBytes first = BuiltReply(WwwA, {true, 0, {"www.sub.test. A 192.0.2.1", "www.sub.test. A 192.0.2.2"}});
    const TBytes reordered = BuiltReply(WwwA, {true, 0, {"www.sub.test. A 192.0.2.2", "www.sub.test. A 192.0.2.1"}});
    TBytes otherTtl = first;
    // Counted back from the end, the last record has 4 bytes of address, 2 of length and 4 of TTL,
    // so size() - 10 is the TTL's highest byte. Anything put behind that record would move the
    // offset.
    otherTtl[otherTtl.size() - 10] = 0x7F;  // the second record's TTL
    const TBytes other = BuiltReply(WwwA, {true, 0, {"www.sub.test. A 192.0.2.9"}});
    const TBytes refused = BuiltReply(WwwA, {false, 5});

    TTraceStep step;
    step.Zone = "sub.test.";
    step.Question = WwwA;
    // The order here is part of the test, as Members and ChosenReply are indexes into Asked: 0 has
    // the odd address, 1 to 3 refuse, 4 to 6 agree, and 7 stays silent.
    step.Asked = {ExchangeWith("192.0.2.50", WwwA, other),    ExchangeWith("192.0.2.51", WwwA, refused),
                  ExchangeWith("192.0.2.52", WwwA, refused),  ExchangeWith("192.0.2.53", WwwA, refused),
                  ExchangeWith("192.0.2.54", WwwA, first),    ExchangeWith("192.0.2.55", WwwA, reordered),
                  ExchangeWith("192.0.2.56", WwwA, otherTtl), ExchangeWith("192.0.2.57", WwwA, std::nullopt)};
    ConcludeStep(step);
    // Groups are expected largest first, and two of equal size in the order in which their first
    // members were asked. Thus {1, 2, 3} stands before {4, 5, 6}, and {0} comes last although it
    // was asked first. Lame replies are grouped like the others, so the first group need not be
    // the one followed.
    ASSERT_EQ(step.Groups.size(), 3u);
    EXPECT_EQ(step.Groups[0].Members, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(step.Groups[0].RCode, 5);
    EXPECT_EQ(step.Groups[1].Members, (std::vector<std::size_t>{4, 5, 6}));
    EXPECT_TRUE(step.Groups[1].Authoritative);
    EXPECT_EQ(step.Groups[2].Members, (std::vector<std::size_t>{0}));
    // A server that sent nothing has no reply to compare, so it belongs to no group, which -1
    // stands for.
    EXPECT_EQ(step.Asked[7].Group, -1);
    // The refusals form a group just as large and listed earlier, but they are lame; the choice
    // falls on the first member of the largest usable group.
    EXPECT_EQ(step.ChosenReply, 4);
    EXPECT_EQ(step.Conclusion, TTraceConclusion::Answer);
    EXPECT_EQ(step.Answer.size(), 2u);
}

TEST(TraceStepTest, NoUsableReplyIsAFailure) {
    TTraceStep step;
    step.Zone = "sub.test.";
    step.Question = WwwA;
    step.Asked = {ExchangeWith("192.0.2.50", WwwA, BuiltReply(WwwA, {false, 2})),
                  ExchangeWith("192.0.2.51", WwwA, std::nullopt)};
    ConcludeStep(step);
    EXPECT_EQ(step.Conclusion, TTraceConclusion::Failure);
    EXPECT_EQ(step.ChosenReply, -1);
    // The SERVFAIL reply is still grouped though it cannot be followed; the silent server adds no
    // group.
    EXPECT_EQ(step.Groups.size(), 1u);
}

}  // namespace
}  // namespace quenvar
