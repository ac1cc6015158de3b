// The signed tree against a validating Unbound that trusts only the tree's
// root key and asks only the tree's servers: each zone's chain or fault
// gives the verdict it should, secure (AD set), insecure (AD clear) or bogus
// (SERVFAIL with CD clear, the data with CD set), with the reason Unbound
// gives as an extended error. These verdicts are the reference for the
// library's own validation. The library's denial proofs read the NSEC and
// NSEC3 records that the tree's servers send, as dnssec-signzone made them.

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "DnssecDenial.h"
#include "ErrorReply.h"
#include "IdQuenvar.h"
#include "SignedHierarchy.h"
#include "UnboundServer.h"

namespace quenvar {
namespace {

using testing::KnotServer;
using testing::RunProcess;
using testing::SignedHierarchy;
using testing::SignedZone;
using testing::UnboundServer;
using testing::UnboundStub;
using ::testing::Contains;
using ::testing::HasSubstr;

// What dig shows of a reply: the status, the AD bit, the extended error, the answer's types.
struct Reply {
    std::string Status;
    bool Authenticated = false;
    std::string ExtendedError;  // "7 (Signature Expired)"
    std::vector<std::string> AnswerTypes;
    std::string Text;
};

Reply ReplyOf(const std::string& digOutput) {
    Reply reply;
    reply.Text = digOutput;
    bool inAnswer = false;
    std::istringstream lines(digOutput);
    for (std::string line; std::getline(lines, line);) {
        if (const std::size_t at = line.find("status: "); at != std::string::npos)
            reply.Status = line.substr(at + 8, line.find(',', at) - at - 8);
        if (line.starts_with(";; flags:"))
            reply.Authenticated = line.substr(0, line.find(';', 3)).find(" ad") != std::string::npos;
        if (line.starts_with("; EDE: ")) reply.ExtendedError = line.substr(7, line.find(')') - 6);
        if (line == ";; ANSWER SECTION:") inAnswer = true;
        else if (line.empty()) inAnswer = false;
        else if (inAnswer && !line.starts_with(";")) {
            std::istringstream words(line);
            std::string owner, ttl, recordClass, type;
            words >> owner >> ttl >> recordClass >> type;
            reply.AnswerTypes.push_back(type);
        }
    }
    return reply;
}

class SignedHierarchyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Tools()) return;
        tree_ = std::make_unique<SignedHierarchy>();
        std::vector<UnboundStub> stubs;
        for (const SignedZone& zone : SignedHierarchy::Zones())
            stubs.push_back({zone.Origin, {zone.Address + "@" + std::to_string(tree_->Port())}});
        unbound_ = std::make_unique<UnboundServer>(stubs, std::vector<std::string>{SignedHierarchy::TrustAnchor()},
                                                   "test.");
    }
    static void TearDownTestSuite() {
        unbound_.reset();
        tree_.reset();
    }

    static bool Tools() {
        return KnotServer::Available() && UnboundServer::Available() && ::access("/usr/bin/dnssec-keygen", X_OK) == 0 &&
               ::access("/usr/bin/dnssec-signzone", X_OK) == 0 && ::access("/usr/bin/dig", X_OK) == 0;
    }

    void SetUp() override {
        if (!Tools())
            GTEST_SKIP() << "needs knotd, unbound, dig and dnssec-signzone: install knot, unbound, "
                            "bind9-dnsutils and bind9-utils";
    }

    // dig's view of Unbound's answer, with checking disabled or not.
    static Reply AskUnbound(const std::string& name, const std::string& type, bool checkingDisabled) {
        std::vector<std::string> dig = {"dig", "@127.0.0.1", "-p", std::to_string(unbound_->Port()), "+dnssec",
                                        "+tries=1", "+time=10", checkingDisabled ? "+cd" : "+nocd", name, type};
        return ReplyOf(RunProcess(dig).Out);
    }

    static inline std::unique_ptr<SignedHierarchy> tree_;
    static inline std::unique_ptr<UnboundServer> unbound_;
};

// The signed tree's verdicts: Unbound's, the reference, and ours with its reason.
struct VerdictCase {
    const char* Name;
    const char* Type;
    const char* Verdict;  // secure, insecure or bogus
    const char* Status;   // the answer's status, with CD set for a bogus one
    const char* Reason;   // Unbound's extended error for a bogus one
    const char* OurReason;  // what quenvar-cli --validate gives as the reason (a part of it)
};
const VerdictCase VerdictCases[] = {
    {"www.alg8.test.", "A", "secure", "NOERROR", "", ""},
    {"www.alg13.test.", "A", "secure", "NOERROR", "", ""},
    {"www.alg15.test.", "A", "secure", "NOERROR", "", ""},
    {"www.alg16.test.", "A", "secure", "NOERROR", "", ""},
    {"www.nsec3.test.", "A", "secure", "NOERROR", "", ""},
    {"www.optout.test.", "A", "secure", "NOERROR", "", ""},
    {"nx.alg13.test.", "A", "secure", "NXDOMAIN", "", ""},
    {"www.alg13.test.", "MX", "secure", "NOERROR", "", ""},
    {"nx.nsec3.test.", "A", "secure", "NXDOMAIN", "", ""},
    {"www.nsec3.test.", "MX", "secure", "NOERROR", "", ""},
    {"any.wild.alg13.test.", "A", "secure", "NOERROR", "", ""},
    {"any.wild.nsec3.test.", "A", "secure", "NOERROR", "", ""},
    {"www.expired.test.", "A", "bogus", "NOERROR", "7 (Signature Expired)",
     "RRSIG for expired.test. DNSKEY by key"},
    {"www.future.test.", "A", "bogus", "NOERROR", "8 (Signature Not Yet Valid)",
     "is not valid before"},
    {"www.baddigest.test.", "A", "bogus", "NOERROR", "9 (DNSKEY Missing)",
     "in test. matches no DNSKEY of baddigest.test."},
    {"www.unknownalg.test.", "A", "insecure", "NOERROR", "",
     "name only algorithms or digests that cannot be checked"},
    {"www.unnamedkey.test.", "A", "bogus", "NOERROR", "10 (RRSIGs Missing)",
     "no such DNSKEY among the trusted keys of unnamedkey.test."},
    {"www.nosig.test.", "A", "bogus", "NOERROR", "10 (RRSIGs Missing)",
     "no RRSIG for www.nosig.test. A"},
    {"nx.nodenial.test.", "A", "bogus", "NXDOMAIN", "12 (NSEC Missing)",
     "no answer for nx.nodenial.test. A, and no proof that there is none"},
    {"www.nodenial.test.", "MX", "bogus", "NOERROR", "12 (NSEC Missing)",
     "no answer for www.nodenial.test. MX, and no proof"},
    {"nx.nodenial3.test.", "A", "bogus", "NXDOMAIN", "12 (NSEC Missing)",
     "no answer for nx.nodenial3.test. A, and no proof"},
    {"www.nodenial3.test.", "MX", "bogus", "NOERROR", "12 (NSEC Missing)",
     "no answer for www.nodenial3.test. MX, and no proof"},
    {"www.insecure.test.", "A", "insecure", "NOERROR", "",
     "NSEC insecure.test. -> nodenial.test. has NS and no DS"},
    {"www.noproof.test.", "A", "bogus", "NOERROR", "12 (NSEC Missing)",
     "the reply holds no NSEC or NSEC3 record"},
};

TEST_F(SignedHierarchyTest, UnboundGivesEachZoneItsVerdict) {
    for (const VerdictCase& c : VerdictCases) {
        const std::string label = std::string(c.Name) + " " + c.Type + " (" + c.Verdict + ")";
        const Reply checked = AskUnbound(c.Name, c.Type, false);
        const Reply unchecked = AskUnbound(c.Name, c.Type, true);
        const std::string verdict = std::string(c.Verdict);
        if (verdict == "bogus") {
            EXPECT_EQ(checked.Status, "SERVFAIL") << label << "\n" << checked.Text;
            EXPECT_EQ(checked.ExtendedError, c.Reason) << label << "\n" << checked.Text;
            EXPECT_EQ(unchecked.Status, c.Status) << label << ", CD set\n" << unchecked.Text;
        } else {
            EXPECT_EQ(checked.Status, c.Status) << label << "\n" << checked.Text;
            EXPECT_EQ(checked.Authenticated, verdict == "secure") << label << "\n" << checked.Text;
        }
        // The address itself, validated or (with CD set) handed over unchecked.
        if (std::string(c.Type) == "A" && std::string(c.Status) == "NOERROR") {
            EXPECT_THAT(verdict == "bogus" ? unchecked.AnswerTypes : checked.AnswerTypes, Contains("A")) << label;
        }
    }
}

// quenvar-cli --validate through Unbound (asked with CD set) gives every
// zone Unbound's own verdict, with the reason it names, and exits 5 for a
// bogus answer only.
TEST_F(SignedHierarchyTest, ValidationGivesUnboundsVerdict) {
    for (const VerdictCase& c : VerdictCases) {
        const std::string label = std::string(c.Name) + " " + c.Type + " (" + c.Verdict + ")";
        const testing::ProcessOutcome run =
            testing::RunCli({"@127.0.0.1", "-p", std::to_string(unbound_->Port()), "--validate", "--trust-anchor",
                             tree_->TrustAnchorPath(), "+time=10", c.Name, c.Type});
        const std::string verdictLine = ";; VALIDATION: " + std::string(c.Verdict);
        EXPECT_THAT(run.Out, HasSubstr(verdictLine)) << label << "\n" << run.Out << run.Err;
        EXPECT_THAT(run.Out, HasSubstr(c.OurReason)) << label << "\n" << run.Out;
        const int plainStatus = std::string(c.Status) == "NOERROR" ? 0 : 2;
        EXPECT_EQ(run.ExitStatus, std::string(c.Verdict) == "bogus" ? 5 : plainStatus) << label << "\n" << run.Err;
        // Unbound's own verdict, the reference, for the same question.
        const Reply checked = AskUnbound(c.Name, c.Type, false);
        if (std::string(c.Verdict) == "bogus") EXPECT_EQ(checked.Status, "SERVFAIL") << label;
        else EXPECT_EQ(checked.Authenticated, std::string(c.Verdict) == "secure") << label;
    }
}

// The verdict in each output form: --short the data and the verdict line,
// --json a validation member with the chain, the default form a line per link.
TEST_F(SignedHierarchyTest, EachOutputFormShowsTheVerdict) {
    struct Case {
        const char* Label;
        std::vector<std::string> Words;
        std::vector<std::string> Expected;  // parts of the output, in any order
    };
    const Case cases[] = {
        {"secure, dig's layout", {"www.alg13.test.", "A"},
         {";; ANSWER SECTION:", ";; VALIDATION CHAIN:\n;; .\ttrust anchor\tpassed",
          "alg13.test.\tRRSIG\tpassed\tRRSIG for www.alg13.test. A by key", ";; VALIDATION: secure\n"}},
        {"bogus, --short", {"--short", "www.expired.test.", "A"},
         {"\n;; VALIDATION: bogus (RRSIG for expired.test. DNSKEY by key"}},
        {"secure, --json", {"--json", "www.alg13.test.", "A"},
         {R"("validation":{"security":"secure","chain":[{"zone":".","link":"trust anchor","result":"passed")"}},
        {"secure over TCP, each zone's DNSKEY and DS asked together", {"--tcp", "--short", "www.alg13.test.", "A"},
         {"192.0.2.1\n", ";; VALIDATION: secure\n"}},
        {"two types over TCP, each validated", {"--tcp", "--short", "www.alg13.test.", "A", "MX"},
         {"192.0.2.1\n", ";; VALIDATION: secure\n;; VALIDATION: secure\n"}},
        {"bogus over TCP", {"--tcp", "--short", "www.baddigest.test.", "A"},
         {";; VALIDATION: bogus (DS ", "in test. matches no DNSKEY of baddigest.test.)"}},
        {"bogus, --json", {"--json", "www.baddigest.test.", "A"},
         {R"("link":"DS to DNSKEY","result":"failed")", R"("security":"bogus")"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"@127.0.0.1", "-p", std::to_string(unbound_->Port()), "--validate",
                                          "--trust-anchor", tree_->TrustAnchorPath(), "+time=10"};
        words.insert(words.end(), c.Words.begin(), c.Words.end());
        const testing::ProcessOutcome run = testing::RunCli(words);
        for (const std::string& part : c.Expected) EXPECT_THAT(run.Out, HasSubstr(part)) << c.Label << "\n" << run.Out;
    }
}

// The records of a zone file in dnssec-signzone's full form: owner, TTL,
// class, type, then the data's words.
struct ZoneRecord {
    std::string Owner, Type;
    std::vector<std::string> Data;
};

std::vector<ZoneRecord> RecordsOf(const std::string& text) {
    std::vector<ZoneRecord> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        ZoneRecord record;
        std::string ttl, recordClass, word;
        words >> record.Owner >> ttl >> recordClass >> record.Type;
        while (words >> word) record.Data.push_back(word);
        records.push_back(record);
    }
    return records;
}

std::vector<ZoneRecord> Matching(const std::string& origin, const std::string& owner, const std::string& type,
                                 const std::string& covered = "") {
    std::vector<ZoneRecord> found;
    for (const ZoneRecord& record : RecordsOf(SignedHierarchy::SignedText(origin)))
        if (record.Owner == owner && record.Type == type && (covered.empty() || record.Data.at(0) == covered))
            found.push_back(record);
    return found;
}

// The DS (SHA-256) of each DNSKEY the zone serves, as dnssec-dsfromkey
// computes it from the zone file: "TAG ALGORITHM 2 DIGEST".
std::vector<std::string> DsOfServedKeys(const std::string& origin) {
    const std::string path = (std::filesystem::temp_directory_path() / ("quenvar-dsfromkey-" +
                              std::to_string(::getpid()) + "-" + origin + "zone")).string();
    std::ofstream(path) << SignedHierarchy::SignedText(origin);
    const auto outcome = RunProcess({"dnssec-dsfromkey", "-2", "-f", path, origin});
    std::filesystem::remove(path);
    // Its lines have no TTL: "alg13.test. IN DS 30204 13 2 7B62...".
    std::vector<std::string> ds;
    std::istringstream lines(outcome.Out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string owner, recordClass, type, tag, algorithm, digestType, digest;
        if (words >> owner >> recordClass >> type >> tag >> algorithm >> digestType >> digest)
            ds.push_back(tag + " " + algorithm + " " + digestType + " " + digest);
    }
    return ds;
}

// The parent's DS for the zone in the same form; dnssec-signzone writes the
// digest in pieces.
std::string DsInParent(const std::string& origin) {
    const std::vector<ZoneRecord> ds = Matching("test.", origin, "DS");
    if (ds.size() != 1 || ds[0].Data.size() < 4) return "";
    std::string text = ds[0].Data[0] + " " + ds[0].Data[1] + " " + ds[0].Data[2] + " ";
    for (std::size_t piece = 3; piece < ds[0].Data.size(); ++piece) text += ds[0].Data[piece];
    return text;
}

// A signature's expiration and inception, YYYYMMDDHHmmSS, against now.
std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

// Each fault is in the zone files as they are served, and a good zone's
// signature and DS are where the faulty ones lack theirs.
TEST_F(SignedHierarchyTest, EachFaultIsInTheSignedZoneFiles) {
    const std::string now = Now();
    struct Case {
        const char* Zone;
        std::function<bool()> Holds;
        const char* What;
    };
    const Case cases[] = {
        {"alg13.test.", [] { return Matching("alg13.test.", "www.alg13.test.", "RRSIG", "A").size() == 1 &&
                                    DsOfServedKeys("alg13.test.") == std::vector{DsInParent("alg13.test.")}; },
     "www's A is signed and test. holds the DS of the zone's key"},
        {"baddigest.test.", [] {
             const std::vector<std::string> served = DsOfServedKeys("baddigest.test.");
             const std::string parent = DsInParent("baddigest.test.");
             // The same key tag and algorithm, another digest.
             return served.size() == 1 && parent.size() == served[0].size() && parent != served[0] &&
                    parent.substr(0, parent.rfind(' ')) == served[0].substr(0, served[0].rfind(' '));
         },
     "test.'s DS names the zone's key with a digest that is not the key's"},
        // The data: covered type, algorithm, labels, TTL, expiration, inception.
        {"expired.test.",
         [&] { return Matching("expired.test.", "www.expired.test.", "RRSIG", "A").at(0).Data.at(4) < now; },
     "www's RRSIG expired"},
        {"future.test.",
         [&] { return Matching("future.test.", "www.future.test.", "RRSIG", "A").at(0).Data.at(5) > now; },
     "www's RRSIG begins later"},
        {"unknownalg.test.", [] { return Matching("test.", "unknownalg.test.", "DS").at(0).Data.at(1) == "100"; },
     "the DS gives algorithm 100"},
        {"unnamedkey.test.", [] {
             const auto keys = Matching("unnamedkey.test.", "unnamedkey.test.", "DNSKEY");
             const auto signature = Matching("unnamedkey.test.", "unnamedkey.test.", "RRSIG", "DNSKEY");
             const auto ds = Matching("test.", "unnamedkey.test.", "DS");
             return keys.size() == 2 && signature.size() == 1 && ds.size() == 1 &&
                    signature.at(0).Data.at(6) != ds.at(0).Data.at(0);
         },
     "two keys, the DNSKEY RRset signed by one, the DS naming the other"},
        {"nosig.test.", [] { return Matching("nosig.test.", "www.nosig.test.", "A").size() == 1 &&
                                    Matching("nosig.test.", "www.nosig.test.", "RRSIG", "A").empty(); },
     "www's A without its RRSIG"},
        {"nodenial.test.", [] { return Matching("nodenial.test.", "www.nodenial.test.", "NSEC").empty() &&
                                       Matching("nodenial.test.", "www.nodenial.test.", "RRSIG", "NSEC").empty(); },
     "no NSEC"},
        {"insecure.test.", [] { return Matching("test.", "insecure.test.", "DS").empty() &&
                                       Matching("test.", "insecure.test.", "NSEC").size() == 1; },
     "no DS, and test.'s NSEC at the cut"},
        {"noproof.test.", [] { return Matching("test.", "noproof.test.", "DS").empty() &&
                                      Matching("test.", "noproof.test.", "NSEC").empty() &&
                                      Matching("test.", "noproof.test.", "NS").size() == 1; },
     "the delegation with neither DS nor NSEC"},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.Holds()) << c.Zone << ": " << c.What;
}

// The NSEC and NSEC3 records of the reply of the zone's own server (DO set,
// recursion off), an error status's included.
TDenialRecords DenialRecordsFrom(const std::string& server, int port, const std::string& name, std::uint16_t type) {
    TIdQuenvar resolver;
    resolver.Host = server;
    resolver.Port = port;
    resolver.AllowRecursiveQueries = false;
    resolver.QueryTypeCodes = {type};
    resolver.Edns.Enabled = true;
    resolver.Edns.DnssecOk = true;
    resolver.Edns.UdpPayloadSize = 4096;
    try {
        resolver.Resolve(name);
    } catch (const EIdServerError&) {
        CollectErrorReplyRecords(resolver);
    }
    std::vector<const TResultRecord*> records;
    for (const auto& record : resolver.Results) records.push_back(record.get());
    return DenialRecordsOf(records);
}

TEST_F(SignedHierarchyTest, TheDenialProofsReadWhatTheServersSend) {
    constexpr std::uint16_t A = 1, MX = 15, DS = 43;
    enum class Asked { NameError, NoData, NoDs, WildcardAnswer };
    struct Case {
        const char* Server;  // the zone whose server is asked
        const char* Name;
        std::uint16_t Type;
        Asked What;
        const char* Encloser;  // the wildcard's parent, for a wildcard answer
        bool Proven;
        const char* Says;      // within the failure, or else within one of the findings
        bool OptOut = false;   // proven only up to an opt-out span
    };
    const Case cases[] = {
        {"alg13.test.", "nx.alg13.test", A, Asked::NameError, "", true, "covers the wildcard *.alg13.test."},
        {"alg13.test.", "www.alg13.test", MX, Asked::NoData, "", true, "has neither MX nor CNAME"},
        {"alg13.test.", "any.wild.alg13.test", A, Asked::WildcardAnswer, "wild.alg13.test", true,
     "covers any.wild.alg13.test."},
        {"nsec3.test.", "nx.nsec3.test", A, Asked::NameError, "", true, "covers the wildcard *.nsec3.test."},
        {"nsec3.test.", "www.nsec3.test", MX, Asked::NoData, "", true,
     "matches www.nsec3.test. and has neither MX nor CNAME"},
        {"nsec3.test.", "any.wild.nsec3.test", A, Asked::WildcardAnswer, "wild.nsec3.test", true,
     "covers the next closer name any.wild.nsec3.test."},
        {"test.", "insecure.test", DS, Asked::NoDs, "", true,
     "NSEC insecure.test. -> nodenial.test. has NS and no DS"},
        {"test.", "www.insecure.test", A, Asked::NoDs, "", true, "has NS and no DS: the delegation is unsigned"},
        {"optout.test.", "www.child.optout.test", A, Asked::NoDs, "", true,
         "is opt-out: an unsigned delegation may lie in its span", true},
        {"test.", "noproof.test", DS, Asked::NoDs, "", false, "the reply holds no NSEC or NSEC3 record"},
        {"nodenial.test.", "nx.nodenial.test", A, Asked::NameError, "", false,
     "the reply holds no NSEC or NSEC3 record"},
        {"nodenial3.test.", "www.nodenial3.test", MX, Asked::NoData, "", false,
     "the reply holds no NSEC or NSEC3 record"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.Name) + " at " + c.Server;
        const TDenialRecords records =
            DenialRecordsFrom(SignedHierarchy::Zone(c.Server).Address, tree_->Port(), c.Name, c.Type);
        // A referral's proof is of the delegation, one label below the parent.
        const TNameLabels name = NameTextLabels(c.Name);
        const TNameLabels delegation = Suffix(name, NameTextLabels(c.Server).size() + 1);
        TDenialProof proof;
        switch (c.What) {
            case Asked::NameError: proof = ProveNameError(records, name); break;
            case Asked::NoData: proof = ProveNoData(records, name, c.Type); break;
            case Asked::NoDs: proof = ProveNoDs(records, delegation); break;
            case Asked::WildcardAnswer: proof = ProveWildcardAnswer(records, name, NameTextLabels(c.Encloser)); break;
        }
        std::string found = proof.Failure;
        for (const std::string& finding : proof.Findings) found += "\n" + finding;
        EXPECT_EQ(proof.Proven, c.Proven) << label << ":\n" << found;
        EXPECT_EQ(proof.OptOut, c.OptOut) << label;
        EXPECT_THAT(found, HasSubstr(c.Says)) << label;
    }
}

}  // namespace
}  // namespace quenvar
