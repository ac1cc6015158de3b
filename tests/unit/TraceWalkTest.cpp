// Whole walks from the root over a tree of zones answered without a network:
// where each walk ends, what it flags, the bounds that stop it, priming, the
// families of addresses, and that nothing is asked at an address the walk
// was not given.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FakeTree.h"
#include "Interrupt.h"
#include "TraceMessage.h"
#include "TraceWalk.h"

namespace quenvar {
namespace {

using testing::BuiltReply;
using testing::BuiltReplySpec;
using testing::FakeTree;
using testing::FakeZone;

// The root, test. and other., with an alias from each into the other, an
// alias loop, a zone whose one name server lies in other. without glue, and
// one whose referral carries an address test. is not authoritative for.
std::vector<FakeZone> SmallTree() {
    return {
        {".", {"127.0.0.1", "127.0.0.2"},
         {". NS a.root.", ". NS b.root.", "a.root. A 127.0.0.1", "b.root. A 127.0.0.2", "test. NS ns1.test.",
          "ns1.test. A 127.0.1.1", "other. NS ns.other.", "ns.other. A 127.0.2.1"}},
        {"test.", {"127.0.1.1"},
         {"test. NS ns1.test.", "ns1.test. A 127.0.1.1", "www.test. A 192.0.2.1", "alias.test. CNAME www.other.",
          "loopa.test. CNAME loopb.other.", "sub.test. NS ns.sub.other.", "side.test. NS ns2.other.",
          "ns2.other. A 127.6.6.6"}},
        {"other.", {"127.0.2.1"},
         {"other. NS ns.other.", "ns.other. A 127.0.2.1", "www.other. A 192.0.2.2", "loopb.other. CNAME loopa.test.",
          "ns.sub.other. A 127.0.3.1", "ns2.other. A 127.0.4.1"}},
        {"sub.test.", {"127.0.3.1"}, {"sub.test. NS ns.sub.other.", "www.sub.test. A 192.0.2.3"}},
        {"side.test.", {"127.0.4.1"}, {"side.test. NS ns2.other.", "www.side.test. A 192.0.2.4"}},
    };
}

TTraceSettings RootsOf(std::vector<std::pair<std::string, std::string>> servers, TTraceFamily family = TTraceFamily::Any) {
    TTraceSettings settings;
    settings.Family = family;
    for (const auto& [name, address] : servers) {
        TRootServer root{name, {}, {}};
        (address.find(':') == std::string::npos ? root.IPv4 : root.IPv6).push_back(address);
        settings.RootServers.push_back(root);
    }
    return settings;
}

const TTraceSettings SmallRoots = RootsOf({{"a.root", "127.0.0.1"}, {"b.root", "127.0.0.2"}}, TTraceFamily::IPv4);

// Gives "OWNER ADDRESS" for the address records of the final step, and nothing unless the walk
// ended in an answer. Walks that end in NxDomain, NoData or a failure therefore compare equal to
// an empty list.
std::vector<std::string> AnswerOf(const TTraceResult& result) {
    std::vector<std::string> answer;
    // A negative FinalStep points at no step; testing it first keeps the cast below from turning
    // -1 into a huge index.
    if (result.FinalStep < 0 || result.Status != TTraceStatus::Answer) return answer;
    for (const TTraceRecord& record : result.Steps[static_cast<std::size_t>(result.FinalStep)].Answer)
        if (!record.Address.empty()) answer.push_back(record.Owner + " " + record.Address);
    return answer;
}

std::vector<std::string> ProblemsOf(const TTraceResult& result) {
    std::vector<std::string> problems;
    for (const TTraceProblem& problem : result.Problems)
        problems.push_back(std::string(TraceProblemKindName(problem.Kind)) + " " + problem.Zone);
    // Sorting frees the expectations from the order in which the walk flags problems, but a row
    // must then list its own in this order, "answers-differ test." before "serials-differ test.".
    // Repeats are kept, so a problem flagged twice fails the comparison.
    std::sort(problems.begin(), problems.end());
    return problems;
}

std::vector<std::string> AddressesAsked(const FakeTree& tree) {
    std::vector<std::string> addresses;
    for (const TTraceQuery& query : tree.Queries) addresses.push_back(query.Server.Address);
    return addresses;
}

struct WalkCase {
    const char* Name;
    TTraceQuestion Question;
    TTraceStatus Status;
    std::vector<std::string> Answer = {};
    TTraceErrorKind Error = TTraceErrorKind::None;
};

const WalkCase WalkCases[] = {
    {"an answer two cuts down", {"WWW.Test", 1, 1}, TTraceStatus::Answer, {"www.test. 192.0.2.1"}},
    {"an alias into another zone", {"alias.test.", 1, 1}, TTraceStatus::Answer, {"www.other. 192.0.2.2"}},
    {"an alias loop across zones", {"loopa.test.", 1, 1}, TTraceStatus::Failed, {}, TTraceErrorKind::AliasLoop},
    {"a zone whose name server is found through the tree", {"www.sub.test.", 1, 1}, TTraceStatus::Answer,
     {"www.sub.test. 192.0.2.3"}},
    {"glue from outside the referring zone is looked up instead", {"www.side.test.", 1, 1}, TTraceStatus::Answer,
     {"www.side.test. 192.0.2.4"}},
    {"a name that does not exist", {"nothere.test.", 1, 1}, TTraceStatus::NxDomain},
    {"a type the name lacks", {"www.test.", 28, 1}, TTraceStatus::NoData},
};

TEST(TraceWalkTest, WalksEndAsTheTreeSays) {
    for (const WalkCase& c : WalkCases) {
        FakeTree tree(SmallTree());
        const TTraceResult result = WalkFromRoot(SmallRoots, c.Question, tree.Ask());
        EXPECT_EQ(result.Status, c.Status) << c.Name << ": " << result.Error;
        EXPECT_EQ(result.ErrorKind, c.Error) << c.Name << ": " << result.Error;
        EXPECT_EQ(AnswerOf(result), c.Answer) << c.Name;
        EXPECT_THAT(ProblemsOf(result), ::testing::IsEmpty()) << c.Name;
        EXPECT_THAT(AddressesAsked(tree), ::testing::Not(::testing::Contains("127.6.6.6"))) << c.Name;
        // The walk asks servers for what they hold themselves, so none of these queries may ask
        // for recursion; priming does, since it speaks to a resolver.
        for (const TTraceQuery& query : tree.Queries) EXPECT_FALSE(query.RecursionDesired) << c.Name;
        EXPECT_EQ(result.QueriesSent, tree.Queries.size()) << c.Name;
    }
}

// Each zone is one round: the question, the zone's NS and its SOA at every
// server at once the first time the zone is asked, the question alone after.
TEST(TraceWalkTest, EachZoneIsAskedInOneRoundWithItsChecks) {
    FakeTree tree(SmallTree());
    const TTraceAsk ask = tree.Ask();
    std::vector<std::vector<TTraceQuery>> rounds;
    // The wrapper notes each batch before passing it to the tree. WalkFromRoot is to call its ask
    // function once per step, so rounds[i] holds what was sent for Steps[i].
    const TTraceResult result = WalkFromRoot(SmallRoots, {"alias.test.", 1, 1}, [&](const std::vector<TTraceQuery>& queries) {
        rounds.push_back(queries);
        return ask(queries);
    });
    ASSERT_EQ(result.Status, TTraceStatus::Answer) << result.Error;
    ASSERT_EQ(rounds.size(), result.Steps.size());
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const TTraceStep& step = result.Steps[i];
        std::vector<TTraceQuestion> checks;
        for (const TTraceExchange& check : step.Checks) checks.push_back(check.Question);
        std::vector<TTraceQuestion> expected;
        // insert().second is true only when the zone was not in the set yet, so checks are
        // expected at its first visit alone.
        if (seen.insert(step.Zone).second)
            for (const std::uint16_t type : {tracetype::NS, tracetype::SOA})
                expected.insert(expected.end(), step.Asked.size(), TTraceQuestion{step.Zone, type, 1});
        // The order counts: one NS query per server, then one SOA query per server. At the root
        // with its two servers that makes NS, NS, SOA, SOA, and with the question itself 2 + 4 = 6
        // queries in the round.
        EXPECT_EQ(checks, expected) << step.Zone;
        EXPECT_EQ(rounds[i].size(), step.Asked.size() + step.Checks.size()) << step.Zone;
    }
}

// A question for a zone's own NS or SOA is that zone's check: asked once per server.
TEST(TraceWalkTest, ZoneNsOrSoaQuestionIsNotAskedTwice) {
    for (const std::uint16_t type : {tracetype::NS, tracetype::SOA}) {
        FakeTree tree(SmallTree());
        const TTraceResult result = WalkFromRoot(SmallRoots, {"test.", type, 1}, tree.Ask());
        EXPECT_EQ(result.Status, TTraceStatus::Answer) << type << ": " << result.Error;
        for (const std::uint16_t asked : {tracetype::NS, tracetype::SOA}) {
            const auto atTest = std::count_if(tree.Queries.begin(), tree.Queries.end(), [&](const TTraceQuery& query) {
                return query.Server.Address == "127.0.1.1" && query.Question.Type == asked;
            });
            EXPECT_EQ(atTest, 1) << type << " asked, " << asked << " counted";
        }
        ASSERT_FALSE(result.Steps.empty());
        // With the question taking the place of one check, only the other type is left, at the one
        // server of test.: a single entry, whose type is not the one asked.
        ASSERT_EQ(result.Steps.back().Checks.size(), 1u) << type;
        EXPECT_NE(result.Steps.back().Checks.front().Question.Type, type);
    }
}

// Both refusals come as exceptions, not as a failed result, and before the first query: the
// priming server has to be given as an address, and "a..test." has an empty label. The second
// check leaves the kind of exception open.
TEST(TraceWalkTest, RefusesWhatNeedsANameLookupOrCannotBeAsked) {
    FakeTree tree(SmallTree());
    TTraceSettings byName;
    byName.PrimingServer = "resolver.example";
    EXPECT_THROW(WalkFromRoot(byName, {"www.test.", 1, 1}, tree.Ask()), EIdInputRefused);
    EXPECT_ANY_THROW(WalkFromRoot(SmallRoots, {"a..test.", 1, 1}, tree.Ask()));
    EXPECT_THAT(tree.Queries, ::testing::IsEmpty());
}

TEST(TraceWalkTest, GluelessNameServerLookupIsMarked) {
    FakeTree tree(SmallTree());
    const TTraceResult result = WalkFromRoot(SmallRoots, {"www.sub.test.", 1, 1}, tree.Ask());
    ASSERT_EQ(result.Lookups.size(), 1u);
    EXPECT_EQ(result.Lookups[0].Zone, "sub.test.");
    EXPECT_EQ(result.Lookups[0].Name, "ns.sub.other.");
    EXPECT_EQ(result.Lookups[0].Addresses, std::vector<std::string>{"127.0.3.1"});
    // The lookup takes steps of its own, which stand in result.Steps among those of the main walk
    // and are told apart by Kind, ForZone and Depth. How many there are is left open.
    const auto lookupSteps = std::count_if(result.Steps.begin(), result.Steps.end(), [](const TTraceStep& step) {
        return step.Kind == TTraceStepKind::NameServerLookup && step.ForZone == "sub.test." && step.Depth == 1;
    });
    EXPECT_GT(lookupSteps, 0);
}

// Replies that a server of the tree gives instead of its own.
struct OverrideCase {
    const char* Name;
    std::vector<FakeZone> Extra;  // more servers, for zones with a second one
    std::string Address;          // the server that answers otherwise
    std::string Question;         // ... to this name ("": every question)
    std::optional<BuiltReplySpec> Reply;  // none: silence
    TTraceStatus Status;
    std::vector<std::string> Problems;
};

const OverrideCase OverrideCases[] = {
    {"a silent root server", {}, "127.0.0.2", "", std::nullopt, TTraceStatus::Answer, {"lame-timeout ."}},
    {"a root server answering SERVFAIL", {}, "127.0.0.1", "", BuiltReplySpec{false, 2}, TTraceStatus::Answer,
     {"lame-servfail ."}},
    {"the only server of a zone silent", {}, "127.0.1.1", "", std::nullopt, TTraceStatus::NoReply,
     {"lame-timeout test."}},
    {"a second server of test. with other data at the same serial",
     {{"test.", {"127.0.1.2"}, {"test. NS ns1.test.", "ns1.test. A 127.0.1.1", "www.test. A 192.0.2.99"}}},
     "", "", std::nullopt, TTraceStatus::Answer, {"answers-differ test."}},
    {"a second server of test. on an older serial, silent to the zone's NS and SOA: the question alone judges it",
     {{"test.", {"127.0.1.2"}, {"test. NS ns1.test.", "ns1.test. A 127.0.1.1", "www.test. A 192.0.2.1"}, 0}},
     "127.0.1.2", "test.", std::nullopt, TTraceStatus::Answer, {}},
    {"a second server of test. with an NS set of its own",
     {{"test.", {"127.0.1.2"}, {"test. NS ns1.test.", "test. NS ns9.test.", "ns1.test. A 127.0.1.1", "www.test. A 192.0.2.1"}}},
     "", "", std::nullopt, TTraceStatus::Answer, {"ns-sets-differ test."}},
};

TEST(TraceWalkTest, FlagsWhatServersDoWrong) {
    for (const OverrideCase& c : OverrideCases) {
        std::vector<FakeZone> zones = SmallTree();
        zones.insert(zones.end(), c.Extra.begin(), c.Extra.end());
        if (!c.Extra.empty()) {
            // The root gives the second server of test. as glue too.
            zones[0].Records.push_back("test. NS ns2.test.");
            zones[0].Records.push_back("ns2.test. A 127.0.1.2");
            // Parent, child and, in the loop below, the second server all name ns2.test., so the
            // NS sets agree but for what the row itself adds, such as ns9.test. Otherwise a
            // further problem could stand beside the expected one.
            zones[1].Records.push_back("test. NS ns2.test.");
            zones[1].Records.push_back("ns2.test. A 127.0.1.2");
            for (FakeZone& extra : zones)
                if (extra.Servers == std::vector<std::string>{"127.0.1.2"}) {
                    extra.Records.push_back("test. NS ns2.test.");
                    extra.Records.push_back("ns2.test. A 127.0.1.2");
                }
        }
        FakeTree tree(zones);
        if (!c.Address.empty())
            tree.Override = [&](const std::string& address,
                                const TTraceQuestion& question) -> std::optional<std::optional<TBytes>> {
                // The outer optional says whether the override applies at all: std::nullopt lets
                // the tree answer from its records.
                if (address != c.Address || (!c.Question.empty() && question.Name != c.Question)) return std::nullopt;
                // An empty inner optional means silence. The type has to be spelled out, because a
                // bare std::nullopt would leave the outer one empty and the server would answer as
                // usual.
                if (!c.Reply) return std::optional<TBytes>{};
                return std::optional<TBytes>{BuiltReply(question, *c.Reply)};
            };
        const TTraceResult result = WalkFromRoot(SmallRoots, {"www.test.", 1, 1}, tree.Ask());
        EXPECT_EQ(result.Status, c.Status) << c.Name << ": " << result.Error;
        EXPECT_EQ(ProblemsOf(result), c.Problems) << c.Name;
        for (const TTraceProblem& problem : result.Problems) EXPECT_FALSE(problem.Text.empty()) << c.Name;
    }
}

// Faults of the delegations and of the zones' data, each made in the small
// tree by a change of its records, flagged once and alone.
struct TreeFaultCase {
    const char* Name;
    // Receives a fresh SmallTree and edits it by index. A name server added for a fault goes into
    // parent and child alike, unless the difference between their NS sets is the fault wanted.
    std::function<void(std::vector<FakeZone>&)> Change;
    std::string Question;
    std::vector<std::string> Problems;
    TTraceFamily Family = TTraceFamily::IPv4;
    std::uint16_t Type = tracetype::A;
};

// A second server of test., serving the zone one serial before the first.
void OlderSecondServerOfTest(std::vector<FakeZone>& zones) {
    zones[0].Records.insert(zones[0].Records.end(), {"test. NS ns2.test.", "ns2.test. A 127.0.1.2"});
    zones[1].Records.insert(zones[1].Records.end(), {"test. NS ns2.test.", "ns2.test. A 127.0.1.2"});
    // The copy is taken after ns2.test. has been added, so both servers hold the same records and
    // differ in Serial alone.
    FakeZone older = zones[1];
    older.Servers = {"127.0.1.2"};
    older.Serial = 0;
    zones.push_back(older);
}

const TreeFaultCase TreeFaultCases[] = {
    {"a second server of test. on an older serial",
     [](std::vector<FakeZone>& zones) {
         zones[0].Records.insert(zones[0].Records.end(), {"test. NS ns2.test.", "ns2.test. A 127.0.1.2"});
         zones[1].Records.insert(zones[1].Records.end(), {"test. NS ns2.test.", "ns2.test. A 127.0.1.2"});
         FakeZone older = zones[1];
         older.Servers = {"127.0.1.2"};
         older.Serial = 0;
         std::replace(older.Records.begin(), older.Records.end(), std::string("www.test. A 192.0.2.1"),
                      std::string("www.test. A 192.0.2.100"));
         zones.push_back(older);
     },
     "www.test.", {"serials-differ test."}},
    {"a second server of test. on an older serial with the same data", OlderSecondServerOfTest, "www.test.",
     {"serials-differ test."}},
    {"the zone's SOA asked of a server on an older serial: the serials stand for the answers",
     OlderSecondServerOfTest, "test.", {"serials-differ test."}, TTraceFamily::IPv4, tracetype::SOA},
    {"servers of one serial that disagree beside an older one: the serial does not explain it",
     [](std::vector<FakeZone>& zones) {
         zones[0].Records.insert(zones[0].Records.end(), {"test. NS ns2.test.", "ns2.test. A 127.0.1.2",
                                                          "test. NS ns3.test.", "ns3.test. A 127.0.1.3"});
         zones[1].Records.insert(zones[1].Records.end(), {"test. NS ns2.test.", "ns2.test. A 127.0.1.2",
                                                          "test. NS ns3.test.", "ns3.test. A 127.0.1.3"});
         FakeZone older = zones[1];
         older.Servers = {"127.0.1.2"};
         older.Serial = 0;
         FakeZone other = zones[1];
         other.Servers = {"127.0.1.3"};
         std::replace(other.Records.begin(), other.Records.end(), std::string("www.test. A 192.0.2.1"),
                      std::string("www.test. A 192.0.2.100"));
         zones.push_back(older);
         zones.push_back(other);
     },
     "www.test.", {"answers-differ test.", "serials-differ test."}},
    {"the zone names a server the parent does not",
     [](std::vector<FakeZone>& zones) { zones[1].Records.push_back("test. NS ns9.test."); }, "www.test.",
     {"parent-child-ns-differ test."}},
    {"no glue for a name server inside the zone",
     [](std::vector<FakeZone>& zones) {
         zones[0].Records.insert(zones[0].Records.end(), {"test. NS ns2.test."});
         // The zone itself does hold an address for ns2.test., and it is the one where test. is
         // already served, so the missing glue stays the only fault.
         zones[1].Records.insert(zones[1].Records.end(), {"test. NS ns2.test.", "ns2.test. A 127.0.1.1"});
     },
     "www.test.", {"missing-glue test."}},
    {"glue unlike the zone's own address",
     [](std::vector<FakeZone>& zones) {
         std::replace(zones[1].Records.begin(), zones[1].Records.end(), std::string("ns1.test. A 127.0.1.1"),
                      std::string("ns1.test. A 127.0.1.7"));
     },
     "www.test.", {"glue-differs test."}},
    {"a name server whose name does not exist",
     [](std::vector<FakeZone>& zones) {
         // gone.other. joins ns.sub.other. in parent and child. The zone other. has no such name,
         // but the server already there still answers, so the walk goes on with just this one
         // flagged.
         zones[1].Records.push_back("sub.test. NS gone.other.");
         zones[3].Records.push_back("sub.test. NS gone.other.");
     },
     "www.sub.test.", {"name-server-unresolvable sub.test."}},
    {"a name server without an address of the family asked",
     [](std::vector<FakeZone>& zones) {
         zones[1].Records.push_back("sub.test. NS bare.other.");
         zones[2].Records.push_back("bare.other. AAAA fd00::9");
         zones[3].Records.push_back("sub.test. NS bare.other.");
     },
     "www.sub.test.", {"name-server-no-address sub.test."}},
    {"a name server whose name is an alias, its target's records left out",
     [](std::vector<FakeZone>& zones) {
         // Index 1 is the parent and 3 the child; the alias takes the place of ns.sub.other. in
         // both. With no other name server left, the walk reaches sub.test. only by following
         // alias.other. to 127.0.3.1.
         for (const int zone : {1, 3})
             std::replace(zones[zone].Records.begin(), zones[zone].Records.end(),
                          std::string("sub.test. NS ns.sub.other."), std::string("sub.test. NS alias.other."));
         zones[2].Records.push_back("alias.other. CNAME ns.sub.other.");
     },
     "www.sub.test.", {}},
    {"over IPv6 a name server inside the zone with IPv4 glue alone",
     [](std::vector<FakeZone>& zones) {
         zones[0].Records.insert(zones[0].Records.end(), {"ns1.test. AAAA fd00::11", "test. NS ns2.test.", "ns2.test. A 127.0.1.2"});
         zones[0].Servers.push_back("fd00::1");
         zones[1].Records.insert(zones[1].Records.end(), {"ns1.test. AAAA fd00::11", "test. NS ns2.test.", "ns2.test. A 127.0.1.2"});
         zones[1].Servers.push_back("fd00::11");
     },
     "www.test.", {"name-server-no-address test."}, TTraceFamily::IPv6},
};

TEST(TraceWalkTest, FlagsEachFaultOfTheTreeOnce) {
    for (const TreeFaultCase& c : TreeFaultCases) {
        std::vector<FakeZone> zones = SmallTree();
        c.Change(zones);
        FakeTree tree(zones);
        // a.root is given in both families so that the same settings serve the IPv4 rows and the
        // IPv6 row; Family decides which address is used.
        TTraceSettings settings = RootsOf({{"a.root", "127.0.0.1"}, {"a.root", "fd00::1"}}, c.Family);
        const TTraceResult result = WalkFromRoot(settings, {c.Question, c.Type, 1}, tree.Ask());
        EXPECT_NE(result.Status, TTraceStatus::Failed) << c.Name << ": " << result.Error;
        EXPECT_EQ(ProblemsOf(result), c.Problems) << c.Name;
        for (const TTraceProblem& problem : result.Problems) EXPECT_FALSE(problem.Text.empty()) << c.Name;
    }
}

// A chain of zones one label deeper each, every zone served at addresses of
// its own (width of them), each referral with glue.
std::vector<FakeZone> DeepTree(int depth, int width) {
    std::vector<FakeZone> zones;
    std::string origin = ".";
    for (int level = 0; level <= depth; ++level) {
        FakeZone zone{origin, {}, {}};
        const std::string child = "l" + std::to_string(level + 1) + "." + (origin == "." ? "" : origin);
        for (int i = 0; i < width; ++i) {
            zone.Servers.push_back("10." + std::to_string(level) + ".0." + std::to_string(i + 1));
            const std::string name = "ns" + std::to_string(i) + "." + child;
            zone.Records.push_back(child + " NS " + name);
            zone.Records.push_back(name + " A 10." + std::to_string(level + 1) + ".0." + std::to_string(i + 1));
        }
        zones.push_back(zone);
        origin = child;
    }
    return zones;
}

TTraceSettings DeepRoots(int width) {
    std::vector<std::pair<std::string, std::string>> roots;
    for (int i = 0; i < width; ++i) roots.push_back({"r" + std::to_string(i), "10.0.0." + std::to_string(i + 1)});
    return RootsOf(roots);
}

std::string DeepName(int depth) {
    std::string name = ".";
    for (int level = 1; level <= depth; ++level) name = "l" + std::to_string(level) + "." + (name == "." ? "" : name);
    return "www." + name;
}

TEST(TraceWalkTest, BoundsEndTheWalkWithTheirWords) {
    struct BoundCase {
        const char* Name;
        int Depth;
        int Width;
        TTraceErrorKind Error;
        std::string Words;
    };
    // Each row passes one bound. Depth 40 makes 41 zones against 30. At width 32 a new zone costs
    // 32 x 3 = 96 queries, the question and two checks per server, so four zones take 384 and the
    // fifth would make 480. Width 33 is one address over the 32.
    const BoundCase cases[] = {
        {"more zone cuts than allowed", 40, 1, TTraceErrorKind::TooManyZoneCuts, "more than 30 zones"},
        {"more queries than allowed", 10, 32, TTraceErrorKind::TooManyQueries, "more than 400 queries"},
        {"more addresses in a zone than allowed", 3, 33, TTraceErrorKind::TooManyAddresses, "more than the 32"},
    };
    for (const BoundCase& c : cases) {
        FakeTree tree(DeepTree(c.Depth, c.Width));
        // The root servers are held at 32, so the settings themselves stay within the bound; the
        // 33 addresses then first turn up in the root's glue for l1.
        const int rootWidth = std::min(c.Width, 32);
        const TTraceResult result = WalkFromRoot(DeepRoots(rootWidth), {DeepName(c.Depth), 1, 1}, tree.Ask());
        EXPECT_EQ(result.Status, TTraceStatus::Failed) << c.Name;
        EXPECT_EQ(result.ErrorKind, c.Error) << c.Name << ": " << result.Error;
        EXPECT_THAT(result.Error, ::testing::HasSubstr(c.Words)) << c.Name;
        EXPECT_LE(tree.Queries.size(), TraceMaxQueries) << c.Name;
    }
    FakeTree shallow(DeepTree(29, 1));
    EXPECT_EQ(WalkFromRoot(DeepRoots(1), {DeepName(29), 1, 1}, shallow.Ask()).Status, TTraceStatus::NxDomain)
        << "30 zones are within the bound";
}

TEST(TraceWalkTest, AliasesAreFollowedAtMostEightTimes) {
    // PREFIX0.test. -> PREFIX1.other. -> PREFIX2.test. -> ..., each answered
    // by the zone of its name, the last one with an address.
    std::vector<FakeZone> zones = SmallTree();
    // Even numbers live in test. (index 1) and odd ones in other. (index 2), so each alias leaves
    // the zone that answers it and the walk has to follow it itself.
    const auto chain = [&](const std::string& prefix, int aliases) {
        const auto name = [&](int i) { return prefix + std::to_string(i) + (i % 2 == 0 ? ".test." : ".other."); };
        for (int i = 0; i < aliases; ++i) zones[i % 2 == 0 ? 1 : 2].Records.push_back(name(i) + " CNAME " + name(i + 1));
        zones[aliases % 2 == 0 ? 1 : 2].Records.push_back(name(aliases) + " A 192.0.2.8");
    };
    // This chain has eight CNAMEs, c0 to c7, and its address at c8.test., the highest count
    // allowed; "n" adds a ninth and ends at n9.other. Separate prefixes let both live in one tree.
    chain("c", 8);
    chain("n", 9);
    FakeTree tree(zones);
    const TTraceResult eight = WalkFromRoot(SmallRoots, {"c0.test.", 1, 1}, tree.Ask());
    EXPECT_EQ(eight.Status, TTraceStatus::Answer) << eight.Error;
    EXPECT_EQ(AnswerOf(eight), std::vector<std::string>{"c8.test. 192.0.2.8"});
    const TTraceResult nine = WalkFromRoot(SmallRoots, {"n0.test.", 1, 1}, tree.Ask());
    EXPECT_EQ(nine.ErrorKind, TTraceErrorKind::TooManyAliases) << nine.Error;
    EXPECT_THAT(nine.Error, ::testing::HasSubstr("more than 8"));
}

TEST(TraceWalkTest, NestedGluelessLookupsAreBounded) {
    // d1. is served by ns.d2., d2. by ns.d3., ... d7. by ns.d7., the only
    // name the root has glue for; every zone lives on that one server.
    std::vector<FakeZone> zones{{".", {"127.0.0.1"}, {"ns.d7. A 127.0.7.1"}}};
    for (int i = 1; i <= 7; ++i) {
        const std::string zone = "d" + std::to_string(i) + ".";
        const std::string server = "ns.d" + std::to_string(std::min(i + 1, 7)) + ".";
        zones[0].Records.push_back(zone + " NS " + server);
        zones.push_back({zone, {"127.0.7.1"}, {zone + " NS " + server, "www." + zone + " A 192.0.2.1"}});
        zones.back().Records.push_back("ns." + zone + " A 127.0.7.1");
    }
    FakeTree tree(zones);
    const TTraceSettings roots = RootsOf({{"a.root", "127.0.0.1"}}, TTraceFamily::IPv4);
    // d3. needs the addresses of ns.d4., ns.d5. and ns.d6., each lookup inside the one before, and
    // ns.d7. comes as glue: three deep, within the bound. d1. starts two names earlier, from
    // ns.d2., and needs five, one more than the 4 allowed.
    const TTraceResult near = WalkFromRoot(roots, {"www.d3.", 1, 1}, tree.Ask());
    EXPECT_EQ(near.Status, TTraceStatus::Answer) << near.Error;
    const TTraceResult far = WalkFromRoot(roots, {"www.d1.", 1, 1}, tree.Ask());
    EXPECT_EQ(far.ErrorKind, TTraceErrorKind::TooDeep) << far.Error;
    EXPECT_THAT(far.Error, ::testing::HasSubstr("deeper than 4"));
}

TEST(TraceWalkTest, PrimingServerGivesTheRootServers) {
    FakeTree tree(SmallTree());
    tree.Override = [](const std::string& address, const TTraceQuestion& question) -> std::optional<std::optional<TBytes>> {
        if (address != "127.9.9.9") return std::nullopt;
        return std::optional<TBytes>{BuiltReply(question, {false, 0, {". NS b.root."}, {}, {"b.root. A 127.0.0.2"}})};
    };
    TTraceSettings settings;
    settings.PrimingServer = "127.9.9.9";
    const TTraceResult result = WalkFromRoot(settings, {"www.test.", 1, 1}, tree.Ask());
    EXPECT_EQ(result.Status, TTraceStatus::Answer) << result.Error;
    ASSERT_GE(tree.Queries.size(), 2u);
    EXPECT_EQ(tree.Queries[0].Server.Address, "127.9.9.9");
    EXPECT_TRUE(tree.Queries[0].RecursionDesired);
    EXPECT_EQ(tree.Queries[0].Question, (TTraceQuestion{".", tracetype::NS, 1}));
    EXPECT_EQ(result.Steps.front().Kind, TTraceStepKind::Priming);
    EXPECT_THAT(AddressesAsked(tree), ::testing::Not(::testing::Contains("127.0.0.1")));
    EXPECT_THAT(ProblemsOf(result), ::testing::IsEmpty());

    // A resolver's answer that leaves the addresses out: they are asked of it too.
    FakeTree bare(SmallTree());
    bare.Override = [](const std::string& address, const TTraceQuestion& question) -> std::optional<std::optional<TBytes>> {
        if (address != "127.9.9.9") return std::nullopt;
        if (question.Name == ".") return std::optional<TBytes>{BuiltReply(question, {false, 0, {". NS b.root."}})};
        if (question.Name == "b.root." && question.Type == tracetype::A)
            return std::optional<TBytes>{BuiltReply(question, {false, 0, {"b.root. A 127.0.0.2"}})};
        // Whatever else is asked of the resolver gets a reply with no error and no records, which
        // must not spoil the IPv4 address already found for b.root.
        return std::optional<TBytes>{BuiltReply(question, {false, 0})};
    };
    const TTraceResult asked = WalkFromRoot(settings, {"www.test.", 1, 1}, bare.Ask());
    EXPECT_EQ(asked.Status, TTraceStatus::Answer) << asked.Error;
    ASSERT_GE(bare.Queries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bare.Queries[i].Server.Address, "127.9.9.9");
        EXPECT_TRUE(bare.Queries[i].RecursionDesired);
    }
    EXPECT_EQ(bare.Queries[1].Question, (TTraceQuestion{"b.root.", tracetype::A, 1}));
    EXPECT_EQ(bare.Queries[3].Server.Address, "127.0.0.2");

    FakeTree silent(SmallTree());
    silent.Override = [](const std::string&, const TTraceQuestion&) -> std::optional<std::optional<TBytes>> {
        return std::optional<TBytes>{};
    };
    const TTraceResult failed = WalkFromRoot(settings, {"www.test.", 1, 1}, silent.Ask());
    EXPECT_EQ(failed.ErrorKind, TTraceErrorKind::PrimingFailed);
    EXPECT_THAT(failed.Error, ::testing::HasSubstr("127.9.9.9"));
    EXPECT_EQ(silent.Queries.size(), 1u);
}

// An address this host cannot reach (IPv6 without IPv6 here) is no lame
// server; a zone none of whose addresses can be reached is a walk that
// cannot go on.
TEST(TraceWalkTest, UnreachableAddressesAreNoFault) {
    std::vector<FakeZone> zones = SmallTree();
    zones[0].Records.push_back("ns1.test. AAAA fd00::11");
    zones[0].Servers.push_back("fd00::1");
    zones[1].Servers.push_back("fd00::11");
    const TTraceSettings roots = RootsOf({{"a.root", "127.0.0.1"}, {"b.root", "fd00::1"}});
    FakeTree tree(zones);
    tree.Unreachable = {"fd00::1", "fd00::11"};
    const TTraceResult result = WalkFromRoot(roots, {"www.test.", 1, 1}, tree.Ask());
    EXPECT_EQ(result.Status, TTraceStatus::Answer) << result.Error;
    EXPECT_THAT(ProblemsOf(result), ::testing::IsEmpty());
    // Asked keeps the order of the root settings, so index 1 is b.root at fd00::1. It is marked
    // Unreachable instead of being flagged as lame-timeout.
    EXPECT_TRUE(result.Steps.front().Asked[1].Unreachable);

    FakeTree cut(zones);
    // Here the root still answers, but neither address of test. can be reached. That fails with
    // NoUsableServer, unlike a reachable server that stays silent, which gives the status NoReply.
    cut.Unreachable = {"127.0.1.1", "fd00::11"};
    const TTraceResult failed = WalkFromRoot(roots, {"www.test.", 1, 1}, cut.Ask());
    EXPECT_EQ(failed.Status, TTraceStatus::Failed);
    EXPECT_EQ(failed.ErrorKind, TTraceErrorKind::NoUsableServer);
    EXPECT_THAT(failed.Error, ::testing::HasSubstr("cannot be reached from this host"));
}

TEST(TraceWalkTest, InterruptedRoundEndsTheWalk) {
    FakeTree tree(SmallTree());
    const TTraceAsk ask = tree.Ask();
    int rounds = 0;
    const TTraceResult result = WalkFromRoot(SmallRoots, {"www.sub.test.", 1, 1}, [&](const std::vector<TTraceQuery>& queries) {
        // Throwing before the tree is asked leaves the second round without replies. WalkFromRoot
        // must not let the exception out but return what it has: the finished root step, and no
        // half-done second one.
        if (++rounds == 2) throw EInterrupted();
        return ask(queries);
    });
    EXPECT_EQ(result.Status, TTraceStatus::Failed);
    EXPECT_EQ(result.ErrorKind, TTraceErrorKind::Interrupted);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(result.Steps.size(), 1u);
}

TEST(TraceWalkTest, OnlyTheFamilyAskedIsUsed) {
    std::vector<FakeZone> zones = SmallTree();
    zones[0].Records.push_back("ns1.test. AAAA fd00::11");
    zones[1].Servers.push_back("fd00::11");
    FakeTree tree(zones);
    const TTraceSettings roots = RootsOf({{"a.root", "127.0.0.1"}, {"b.root", "fd00::2"}}, TTraceFamily::IPv4);
    const TTraceResult four = WalkFromRoot(roots, {"www.test.", 1, 1}, tree.Ask());
    EXPECT_EQ(four.Status, TTraceStatus::Answer) << four.Error;
    for (const std::string& address : AddressesAsked(tree)) EXPECT_EQ(address.find(':'), std::string::npos) << address;

    // Over IPv6 test.'s server is there, but other.'s has an IPv4 address only.
    zones[0].Servers.push_back("fd00::2");
    FakeTree six(zones);
    TTraceSettings sixRoots = roots;
    sixRoots.Family = TTraceFamily::IPv6;
    // The alias leads from test., served at fd00::11, to other., whose only address is 127.0.2.1.
    // The walk must end there with NoAddresses and not fall back to IPv4.
    const TTraceResult alias = WalkFromRoot(sixRoots, {"alias.test.", 1, 1}, six.Ask());
    EXPECT_EQ(alias.ErrorKind, TTraceErrorKind::NoAddresses) << alias.Error;
    for (const std::string& address : AddressesAsked(six)) EXPECT_NE(address.find(':'), std::string::npos) << address;

    const TTraceSettings noRoots = RootsOf({{"a.root", "127.0.0.1"}}, TTraceFamily::IPv6);
    EXPECT_EQ(WalkFromRoot(noRoots, {"www.test.", 1, 1}, tree.Ask()).ErrorKind, TTraceErrorKind::NoAddresses);
}

}  // namespace
}  // namespace quenvar
