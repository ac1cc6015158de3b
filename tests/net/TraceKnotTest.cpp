// Walks from the root of the knotd tree: each zone's fault is flagged once
// and nothing else is, the answers are what the servers serve, a loop of
// referrals ends the walk, priming through a server and TCP walk the same
// way, and nothing is asked at an address that the walk was not given.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KnotHierarchy.h"
#include "RootHints.h"
#include "TraceEngine.h"

namespace quenvar {
namespace {

using testing::KnotHierarchy;

// The walk's steps and problems in a few lines, for a failure's message.
std::string Described(const TTraceResult& result) {
    // Step kinds, conclusions and the status are printed as the integers of their enums, so a
    // reader of the message has to count along the declarations; problem kinds come by name.
    std::ostringstream text;
    for (const TTraceStep& step : result.Steps) {
        text << "step " << static_cast<int>(step.Kind) << " zone " << step.Zone << " asks " << step.Question.Name << "/"
             << step.Question.Type << " ->" << static_cast<int>(step.Conclusion);
        if (step.Referral) text << " " << step.Referral->Zone;
        if (!step.AliasTarget.empty()) text << " " << step.AliasTarget;
        for (const TTraceExchange& exchange : step.Asked)
            text << " [" << exchange.Server.Address << " g" << exchange.Group << " " << exchange.Error << "]";
        text << "\n";
    }
    for (const TTraceProblem& problem : result.Problems)
        text << "problem " << TraceProblemKindName(problem.Kind) << " " << problem.Zone << ": " << problem.Text << "\n";
    text << "status " << static_cast<int>(result.Status) << " error " << result.Error << " queries "
         << result.QueriesSent << "\n";
    return text.str();
}

// "kind zone" of each problem, sorted.
std::vector<std::string> ProblemsOf(const TTraceResult& result) {
    // Nothing is merged here: a fault flagged twice gives two equal entries, and the comparison
    // with the single entry in the table fails. That is how the tests check that a fault is
    // flagged once.
    std::vector<std::string> problems;
    for (const TTraceProblem& problem : result.Problems)
        problems.push_back(std::string(TraceProblemKindName(problem.Kind)) + " " + problem.Zone);
    // Sorting frees the comparison from the order in which the walk recorded the problems.
    std::sort(problems.begin(), problems.end());
    return problems;
}

// The addresses of the final answer's records of the type asked.
std::vector<std::string> AnswerAddresses(const TTraceResult& result) {
    std::vector<std::string> addresses;
    // A negative FinalStep is no index: the cast below would turn it into a huge one. The empty
    // list returned instead equals the Answer that a failing case leaves out.
    if (result.FinalStep < 0) return addresses;
    for (const TTraceRecord& record : result.Steps[static_cast<std::size_t>(result.FinalStep)].Answer)
        if (!record.Address.empty()) addresses.push_back(record.Owner + " " + record.Address);
    return addresses;
}

// Every address asked came from the hints (or the priming server and its
// answer), the glue of a referral or a name server lookup's answer, and was
// known before it was asked.
void ExpectOnlyGivenAddressesAsked(const TTraceResult& result, const std::vector<std::string>& start) {
    // The steps are replayed in order while this set grows. A step's exchanges are checked before
    // its own referral is added, so new glue can only justify queries of later steps.
    std::set<std::string> given(start.begin(), start.end());
    std::size_t lookupsSeen = 0;
    for (const TTraceStep& step : result.Steps) {
        // Checks are held to the same rule as Asked. The list holds pointers, so neither vector is
        // copied.
        for (const auto* exchanges : {&step.Asked, &step.Checks})
            for (const TTraceExchange& exchange : *exchanges)
                EXPECT_TRUE(given.contains(exchange.Server.Address))
                    << exchange.Server.Address << " asked in " << step.Zone << "\n" << Described(result);
        // The priming answer names the root servers with their addresses.
        if (step.Kind == TTraceStepKind::Priming)
            for (const testing::HierarchyNameServer& root : KnotHierarchy::RootServers()) given.insert(root.Address);
        // A server listed without glue adds nothing here; its address has to come from a lookup.
        if (step.Referral)
            for (const TTraceNameServer& server : step.Referral->NameServers)
                given.insert(server.Glue.begin(), server.Glue.end());
        // Lookups finish before the zone that needed them is asked.
        for (; lookupsSeen < result.Lookups.size(); ++lookupsSeen)
            given.insert(result.Lookups[lookupsSeen].Addresses.begin(), result.Lookups[lookupsSeen].Addresses.end());
    }
}

// One question with its whole expected outcome. Problems and Answer are compared in full, so an
// empty list is a demand too: the row for nothere.clean.test. fails if any problem or address
// turns up.
struct TraceCase {
    const char* Name;
    std::string Question;
    TTraceStatus Status;
    std::vector<std::string> Problems;  // "kind zone", sorted
    std::vector<std::string> Answer = {};
};

const TraceCase TraceCases[] = {
    {"a clean zone gives its answer and no problem", "www.clean.test.", TTraceStatus::Answer, {},
     {"www.clean.test. 192.0.2.1"}},
    {"a name that does not exist", "nothere.clean.test.", TTraceStatus::NxDomain, {}},
    {"a type the name lacks", "www.clean.test.", TTraceStatus::NoData, {}},
    {"a lame server", "www.lame.test.", TTraceStatus::Answer, {"lame-refused lame.test."},
     {"www.lame.test. 192.0.2.3"}},
    {"an older serial at one server", "www.serial.test.", TTraceStatus::Answer, {"serials-differ serial.test."},
     {"www.serial.test. 192.0.2.20"}},
    {"an older serial at one server with the same data", "www.stale.test.", TTraceStatus::Answer,
     {"serials-differ stale.test."}, {"www.stale.test. 192.0.2.9"}},
    {"parent and child NS sets differ", "www.nsmismatch.test.", TTraceStatus::Answer,
     {"parent-child-ns-differ nsmismatch.test."}, {"www.nsmismatch.test. 192.0.2.4"}},
    {"glue missing for a name inside the zone", "www.noglue.test.", TTraceStatus::Answer,
     {"missing-glue noglue.test."}, {"www.noglue.test. 192.0.2.5"}},
    {"glue unlike the zone's own address", "www.badglue.test.", TTraceStatus::Answer, {"glue-differs badglue.test."},
     {"www.badglue.test. 192.0.2.6"}},
    {"a name server that does not exist", "www.nxns.test.", TTraceStatus::Answer,
     {"name-server-unresolvable nxns.test."}, {"www.nxns.test. 192.0.2.7"}},
    {"a name server found through the tree", "www.outofzone.test.", TTraceStatus::Answer, {},
     {"www.outofzone.test. 192.0.2.8"}},
    {"an alias into another zone is followed", "www.cname.test.", TTraceStatus::Answer, {},
     {"www.clean.test. 192.0.2.1"}},
    {"a zone delegated to its parent's servers", "www.upward.test.", TTraceStatus::Failed,
     {"lame-referral-to-itself upward.test."}},
};

class TraceKnotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp with tree_ still null. gtest then leaves the test body
        // out, so the bodies use tree_ without a check of their own.
        if (!testing::KnotServer::Available()) GTEST_SKIP() << "knotd is not installed; install the knot package";
        tree_ = std::make_unique<KnotHierarchy>();
        // The hierarchy has to exist by now: the port and the path of the hints file are both
        // taken from it.
        settings_.Port = tree_->Port();
        std::ifstream file(tree_->RootHintsPath());
        std::ostringstream text;
        text << file.rdbuf();
        settings_.RootServers = RootHintsFromText(text.str());
    }

    // gtest makes a new fixture for each test, so each test has a hierarchy of its own, destroyed
    // with the fixture.
    std::unique_ptr<KnotHierarchy> tree_;
    TTraceSettings settings_;
};

TEST_F(TraceKnotTest, EachFaultIsFlaggedOnceAndNothingElse) {
    for (const TraceCase& c : TraceCases) {
        const std::uint16_t type = std::string(c.Name) == "a type the name lacks" ? 16 : 1;
        const TTraceResult result = RunTrace(settings_, {c.Question, type, 1});
        // These are EXPECT checks, so a failing row does not keep the rows after it from running.
        EXPECT_EQ(result.Status, c.Status) << c.Name << "\n" << Described(result);
        EXPECT_EQ(ProblemsOf(result), c.Problems) << c.Name << "\n" << Described(result);
        EXPECT_EQ(AnswerAddresses(result), c.Answer) << c.Name << "\n" << Described(result);
        ExpectOnlyGivenAddressesAsked(result, {"127.0.0.2", "127.0.0.3"});
    }
}

TEST_F(TraceKnotTest, ReferralLoopEndsTheWalkWithItsNames) {
    const TTraceResult result = RunTrace(settings_, {"www.loop1.test.", 1, 1});
    EXPECT_EQ(result.Status, TTraceStatus::Failed) << Described(result);
    EXPECT_EQ(result.ErrorKind, TTraceErrorKind::ReferralLoop) << Described(result);
    // The chain closes on the name it began with, ns.loop2.test., which is what makes it a loop.
    // Only this part of the error is compared, so the words around it may change.
    EXPECT_THAT(result.Error, ::testing::HasSubstr("ns.loop2.test. -> ns.loop1.test. -> ns.loop2.test."));
    // The loop is reported through ErrorKind and Error alone, not as a problem of one of the
    // zones.
    EXPECT_THAT(result.Problems, ::testing::IsEmpty()) << Described(result);
    ExpectOnlyGivenAddressesAsked(result, {"127.0.0.2", "127.0.0.3"});
}

// Each way of asking walks the same tree to the same answer: priming through
// a root server given as @SERVER, TCP for every query, and EDNS.
TEST_F(TraceKnotTest, PrimingTcpAndEdnsWalkTheSameWay) {
    // An empty PrimingServer keeps the root servers that SetUp read from the hints file.
    struct Case {
        const char* Name;
        std::string PrimingServer;
        TTransport Transport;
        bool Edns;
    };
    const Case cases[] = {
        {"priming at a root server", "127.0.0.3", TTransport::UDP, false},
        {"every query over TCP", "", TTransport::TCP, false},
        {"with EDNS", "", TTransport::UDP, true},
    };
    for (const Case& c : cases) {
        TTraceSettings settings = settings_;
        settings.PrimingServer = c.PrimingServer;
        // With the hints gone, the walk can learn the root servers only from the priming answer.
        if (!c.PrimingServer.empty()) settings.RootServers.clear();
        settings.Transport = c.Transport;
        settings.Edns.Enabled = c.Edns;
        const TTraceResult result = RunTrace(settings, {"WWW.Lame.Test", 1, 1});
        EXPECT_EQ(result.Question.Name, "www.lame.test.") << c.Name;
        EXPECT_EQ(result.Status, TTraceStatus::Answer) << c.Name << "\n" << Described(result);
        EXPECT_EQ(AnswerAddresses(result), std::vector<std::string>{"www.lame.test. 192.0.2.3"}) << c.Name;
        EXPECT_EQ(ProblemsOf(result), std::vector<std::string>{"lame-refused lame.test."}) << c.Name;
        // This is an ASSERT because front() on an empty vector is undefined; a failure here also
        // ends the remaining cases.
        ASSERT_FALSE(result.Steps.empty()) << c.Name;
        EXPECT_EQ(result.Steps.front().Kind,
                  c.PrimingServer.empty() ? TTraceStepKind::Main : TTraceStepKind::Priming)
            << c.Name;
        for (const TTraceStep& step : result.Steps)
            for (const TTraceExchange& exchange : step.Asked) {
                // A single exchange recorded with the other transport fails the case, so a UDP
                // case does not pass by way of TCP.
                EXPECT_EQ(exchange.Transport, c.Transport) << c.Name << " " << exchange.Server.Address;
                EXPECT_EQ(exchange.Port, tree_->Port()) << c.Name;
            }
        ExpectOnlyGivenAddressesAsked(result, {c.PrimingServer.empty() ? "127.0.0.2" : c.PrimingServer, "127.0.0.3"});
    }
}

}  // namespace
}  // namespace quenvar
