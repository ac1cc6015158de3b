// The tree of knotd instances that a walk from the root is tested against:
// asked with dig, recursion off, at the tree's own addresses and port, each
// server answers as the tree's table says, and each zone's fault is there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KnotHierarchy.h"
#include "RootHints.h"

namespace quenvar {
namespace {

using testing::HierarchyNameServer;
using testing::HierarchyZone;
using testing::KnotHierarchy;

// What dig shows of a reply: the status, whether it is authoritative, and
// each section's records as "OWNER TYPE DATA" (TTL and class left out), sorted.
struct Reply {
    // Stays empty when dig prints no header, as after a time-out, so a comparison with "NOERROR"
    // then fails instead of passing by default.
    std::string Status;
    bool Authoritative = false;
    std::vector<std::string> Answer;
    std::vector<std::string> Authority;
    std::vector<std::string> Additional;
};

std::string RecordWithoutTtlAndClass(const std::string& line) {
    std::istringstream words(line);
    std::string owner, ttl, recordClass, type, word;
    words >> owner >> ttl >> recordClass >> type;
    std::string record = owner + " " + type;
    while (words >> word) record += " " + word;
    return record;
}

Reply ReplyOf(const std::string& digOutput) {
    Reply reply;
    // Null outside the three record sections, which is what keeps header, question and footer
    // lines out of the reply.
    std::vector<std::string>* section = nullptr;
    std::istringstream lines(digOutput);
    for (std::string line; std::getline(lines, line);) {
        // The 8 is the length of "status: ". The comma is searched for from there on, past the one
        // after the opcode: "opcode: QUERY, status: REFUSED, id: 7" gives "REFUSED".
        if (const std::size_t at = line.find("status: "); at != std::string::npos)
            reply.Status = line.substr(at + 8, line.find(',', at) - at - 8);
        // Only the flags themselves are searched. Starting at index 3 skips the two leading
        // semicolons, so for ";; flags: qr aa; QUERY: 1" the text is cut before "; QUERY".
        if (line.starts_with(";; flags:"))
            reply.Authoritative = line.substr(0, line.find(';', 3)).find(" aa") != std::string::npos;
        // The headings are compared before the test for a leading ";", which they would fail as
        // well. A blank line ends a section, so the footer after the last one adds nothing.
        if (line == ";; ANSWER SECTION:") section = &reply.Answer;
        else if (line == ";; AUTHORITY SECTION:") section = &reply.Authority;
        else if (line == ";; ADDITIONAL SECTION:") section = &reply.Additional;
        else if (line.empty()) section = nullptr;
        else if (section != nullptr && !line.starts_with(";")) section->push_back(RecordWithoutTtlAndClass(line));
    }
    // The order of records within a section carries no meaning in DNS, so both sides of each
    // comparison are sorted: the reply here, the expected records with Sorted.
    for (auto* records : {&reply.Answer, &reply.Authority, &reply.Additional})
        std::sort(records->begin(), records->end());
    return reply;
}

// Works on a copy, so the constant table rows can be passed in. Duplicates are kept, and a record
// that came twice would still fail the comparison.
std::vector<std::string> Sorted(std::vector<std::string> records) {
    std::sort(records.begin(), records.end());
    return records;
}

// SetUp runs before each test, so every test builds a tree of its own and none depends on what
// another one asked.
class KnotHierarchyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before tree_ is made, and GoogleTest then does not run the test
        // body, so the bodies use tree_ without checking it for null.
        if (!testing::KnotServer::Available()) GTEST_SKIP() << "knotd is not installed; install the knot package";
        tree_ = std::make_unique<KnotHierarchy>();
    }

    // dig at one of the tree's servers, recursion off, nothing else asked.
    Reply Ask(const std::string& address, const std::string& name, const std::string& type) const {
        // The servers share one port and differ only in address. With +nosearch the resolver
        // configuration of the machine cannot add a suffix to the name, and with +noedns the query
        // carries no OPT record. A single try means that a server that stays silent is reported
        // after 5 seconds.
        const testing::ProcessOutcome dig = testing::RunProcess(
            {"dig", "+norec", "+noedns", "+nosearch", "+tries=1", "+time=5", "@" + address, "-p",
             std::to_string(tree_->Port()), name, type});
        // dig exits with 0 for any reply it receives, REFUSED and NXDOMAIN included, so this
        // catches only a missing reply or a failed run. It is an EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_EQ(dig.ExitStatus, 0) << "dig @" << address << " " << name << " " << type << ":\n" << dig.Out << dig.Err;
        return ReplyOf(dig.Out);
    }

    std::unique_ptr<KnotHierarchy> tree_;
};

// Builds the SOA in the form that RecordWithoutTtlAndClass leaves. The origin needs its final dot,
// since it also completes the mailbox: "serial.test." gives "hostmaster.serial.test.". The last
// four numbers are refresh, retry, expire and minimum.
std::string SoaOf(const std::string& origin, const std::string& primary, unsigned long serial) {
    return origin + " SOA " + primary + " hostmaster." + origin + " " + std::to_string(serial) +
           " 7200 900 1209600 300";
}

// A referral shows as NOERROR without the aa flag, with an empty answer and the NS records under
// authority. The name asked for lies two levels down, yet the root names only the servers of test.
TEST_F(KnotHierarchyTest, EachRootServerRefersTestToItsServersWithGlue) {
    for (const HierarchyNameServer& root : KnotHierarchy::RootServers()) {
        const Reply reply = Ask(root.Address, "www.clean.test.", "A");
        EXPECT_EQ(reply.Status, "NOERROR") << root.Name;
        EXPECT_FALSE(reply.Authoritative) << root.Name;
        EXPECT_THAT(reply.Answer, ::testing::IsEmpty()) << root.Name;
        EXPECT_EQ(reply.Authority, Sorted({"test. NS ns1.test.", "test. NS ns2.test."})) << root.Name;
        EXPECT_EQ(reply.Additional, Sorted({"ns1.test. A 127.0.0.4", "ns2.test. A 127.0.0.5"})) << root.Name;
    }
}

TEST_F(KnotHierarchyTest, RootHintsFileNamesServersThatAnswerForTheRoot) {
    std::ifstream file(tree_->RootHintsPath());
    std::ostringstream text;
    text << file.rdbuf();
    const std::vector<TRootServer> hints = RootHintsFromText(text.str());
    // Has to stop the test on a mismatch, because the loop uses the index of a hint to read the
    // tree's own list.
    ASSERT_EQ(hints.size(), KnotHierarchy::RootServers().size());
    for (std::size_t i = 0; i < hints.size(); ++i) {
        const HierarchyNameServer& root = KnotHierarchy::RootServers()[i];
        // The parsed hints have names without the final dot, while the tree's table writes them
        // with it.
        EXPECT_EQ(hints[i].Name + ".", root.Name);
        EXPECT_EQ(hints[i].IPv4, std::vector<std::string>{root.Address}) << root.Name;
        const Reply reply = Ask(root.Address, ".", "NS");
        EXPECT_TRUE(reply.Authoritative) << root.Name;
        EXPECT_EQ(reply.Answer, Sorted({". NS a.root.test.", ". NS b.root.test."})) << root.Name;
        EXPECT_EQ(reply.Additional, Sorted({"a.root.test. A 127.0.0.2", "b.root.test. A 127.0.0.3"})) << root.Name;
    }
}

// Every zone below test. is referred to by both of test.'s servers with the
// NS records and addresses of its delegation in the table.
TEST_F(KnotHierarchyTest, TestRefersEachZoneAsTheTableDelegatesIt) {
    for (const HierarchyZone& zone : KnotHierarchy::Zones()) {
        // The servers asked below are those of test. itself, so they refer neither the root nor
        // their own zone to anyone.
        if (zone.Origin == "." || zone.Origin == "test.") continue;
        std::vector<std::string> authority;
        std::vector<std::string> additional;
        for (const HierarchyNameServer& server : zone.Delegation) {
            authority.push_back(zone.Origin + " NS " + server.Name);
            // An empty address stands for a server that is delegated without glue: its NS record
            // is still expected, its A record must be absent.
            if (!server.Address.empty()) additional.push_back(server.Name + " A " + server.Address);
        }
        // The expected records come from the parent's side, Delegation, and not from the zone's
        // own Apex, as the two may differ on purpose.
        for (const HierarchyNameServer& server : KnotHierarchy::Zone("test.").Apex) {
            const Reply reply = Ask(server.Address, "www." + zone.Origin, "A");
            EXPECT_EQ(reply.Status, "NOERROR") << zone.Origin << " at " << server.Name;
            EXPECT_FALSE(reply.Authoritative) << zone.Origin << " at " << server.Name;
            EXPECT_EQ(reply.Authority, Sorted(authority)) << zone.Origin << " at " << server.Name;
            EXPECT_EQ(reply.Additional, Sorted(additional)) << zone.Origin << " at " << server.Name;
        }
    }
}

struct FaultCase {
    const char* Name;
    std::string Address;  // the server asked
    std::string Question;
    std::string Type;
    std::string Status;
    bool Authoritative;
    std::vector<std::string> Answer;
    // A row that leaves out the last two sections still checks them: they must then be empty in
    // the reply.
    std::vector<std::string> Authority = {};
    std::vector<std::string> Additional = {};
};

// Stands before the table because the rows read it while they are initialized, and objects in one
// source file are initialized in order of definition.
const unsigned long Serial = testing::HierarchySerial;

const FaultCase FaultCases[] = {
    {"the clean zone answers at its first server", "127.0.0.6", "www.clean.test.", "A", "NOERROR", true,
     {"www.clean.test. A 192.0.2.1"}},
    {"the clean zone answers at its second server", "127.0.0.7", "www.clean.test.", "A", "NOERROR", true,
     {"www.clean.test. A 192.0.2.1"}},
    {"lame: ns1.lame.test. serves the zone", "127.0.0.8", "www.lame.test.", "A", "NOERROR", true,
     {"www.lame.test. A 192.0.2.3"}},
    {"lame: ns2.lame.test. refuses it", "127.0.0.7", "www.lame.test.", "A", "REFUSED", false, {}},
    {"serial: ns1 serves the current serial", "127.0.0.9", "serial.test.", "SOA", "NOERROR", true,
     {SoaOf("serial.test.", "ns1.serial.test.", Serial)}},
    {"serial: ns2 serves the one before", "127.0.0.10", "serial.test.", "SOA", "NOERROR", true,
     {SoaOf("serial.test.", "ns1.serial.test.", Serial - 1)}},
    {"serial: ns1 has the current www", "127.0.0.9", "www.serial.test.", "A", "NOERROR", true,
     {"www.serial.test. A 192.0.2.20"}},
    {"serial: ns2 has the older www", "127.0.0.10", "www.serial.test.", "A", "NOERROR", true,
     {"www.serial.test. A 192.0.2.10"}},
    {"nsmismatch: ns2, which the parent names, gives the zone's ns1 and ns3", "127.0.0.12", "nsmismatch.test.",
     "NS", "NOERROR", true,
     {"nsmismatch.test. NS ns1.nsmismatch.test.", "nsmismatch.test. NS ns3.nsmismatch.test."},
     {},
     {"ns1.nsmismatch.test. A 127.0.0.11", "ns3.nsmismatch.test. A 127.0.0.13"}},
    {"nsmismatch: ns3, which only the zone names, serves it", "127.0.0.13", "www.nsmismatch.test.", "A",
     "NOERROR", true, {"www.nsmismatch.test. A 192.0.2.4"}},
    {"noglue: the zone has the address that the parent leaves out", "127.0.0.14", "ns2.noglue.test.", "A",
     "NOERROR", true, {"ns2.noglue.test. A 127.0.0.15"}},
    {"noglue: ns2 serves the zone", "127.0.0.15", "www.noglue.test.", "A", "NOERROR", true,
     {"www.noglue.test. A 192.0.2.5"}},
    {"badglue: the zone's own A of ns2 differs from the glue", "127.0.0.16", "ns2.badglue.test.", "A",
     "NOERROR", true, {"ns2.badglue.test. A 127.0.0.17"}},
    {"badglue: ns2 serves the zone at its true address", "127.0.0.17", "www.badglue.test.", "A", "NOERROR",
     true, {"www.badglue.test. A 192.0.2.6"}},
    {"nxns: the name server gone.clean.test. does not exist", "127.0.0.6", "gone.clean.test.", "A",
     "NXDOMAIN", true, {}, {SoaOf("clean.test.", "ns1.clean.test.", Serial)}},
    {"outofzone: its name server's address is in clean.test.", "127.0.0.7", "ns-other.clean.test.", "A",
     "NOERROR", true, {"ns-other.clean.test. A 127.0.0.19"}},
    {"outofzone: that server serves the zone", "127.0.0.19", "www.outofzone.test.", "A", "NOERROR", true,
     {"www.outofzone.test. A 192.0.2.8"}},
    {"cname: www is an alias into clean.test., not followed", "127.0.0.20", "www.cname.test.", "A", "NOERROR",
     true, {"www.cname.test. CNAME www.clean.test."}},
    {"stale: ns2 serves the one before", "127.0.0.22", "stale.test.", "SOA", "NOERROR", true,
     {SoaOf("stale.test.", "ns1.stale.test.", Serial - 1)}},
    {"stale: ns2 has the same www as ns1", "127.0.0.22", "www.stale.test.", "A", "NOERROR", true,
     {"www.stale.test. A 192.0.2.9"}},
    {"upward: test.'s server refers the zone back to test.'s servers", "127.0.0.5", "www.upward.test.", "A",
     "NOERROR", false, {},
     {"upward.test. NS ns1.test.", "upward.test. NS ns2.test."},
     {"ns1.test. A 127.0.0.4", "ns2.test. A 127.0.0.5"}},
};

// The rows only ask questions and change nothing, so one tree serves them all. With EXPECT a
// failing row does not hide the ones after it, and its name is printed with the failure.
TEST_F(KnotHierarchyTest, TableOfFaults) {
    for (const FaultCase& c : FaultCases) {
        const Reply reply = Ask(c.Address, c.Question, c.Type);
        EXPECT_EQ(reply.Status, c.Status) << c.Name;
        EXPECT_EQ(reply.Authoritative, c.Authoritative) << c.Name;
        EXPECT_EQ(reply.Answer, Sorted(c.Answer)) << c.Name;
        EXPECT_EQ(reply.Authority, Sorted(c.Authority)) << c.Name;
        EXPECT_EQ(reply.Additional, Sorted(c.Additional)) << c.Name;
    }
}

}  // namespace
}  // namespace quenvar
