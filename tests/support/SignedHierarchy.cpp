/*
 * Turns one table of zones into signed zone texts, and those into running name servers. Each zone
 * is written out unsigned, given a key and signed with the dnssec command-line tools; a fault goes
 * in before signing (key, DS, signature times) or afterwards, by taking records out of the signed
 * text. Zones are signed from the bottom up, because a parent's text holds its children's DS
 * records. The outcome is kept for the life of the process, so a later SignedHierarchy object
 * reuses the texts and has just its two files to write and its servers to start.
 */
#include "SignedHierarchy.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "ChildProcess.h"

namespace quenvar::testing {

namespace {

using enum SigningFault;

// The tree: the root and test. on 127.0.0.61-62, the zones below test. from
// 127.0.0.63 to .78, each on an address of its own (the scripted servers of
// the trace tests take 127.0.0.41 and .42).
const std::vector<SignedZone> Tree = {
    {".", "127.0.0.61", 13, false, None, "the root, algorithm 13, NSEC"},
    {"test.", "127.0.0.62", 13, false, None, "algorithm 13, NSEC"},
    {"alg8.test.", "127.0.0.63", 8, false, None, "a good chain by algorithm 8 (RSA/SHA-256), NSEC"},
    {"alg13.test.", "127.0.0.64", 13, false, None, "a good chain by algorithm 13 (ECDSA P-256), NSEC"},
    {"alg15.test.", "127.0.0.65", 15, false, None, "a good chain by algorithm 15 (Ed25519), NSEC"},
    {"alg16.test.", "127.0.0.66", 16, false, None, "a good chain by algorithm 16 (Ed448), NSEC"},
    {"nsec3.test.", "127.0.0.67", 13, true, None, "a good chain by algorithm 13, NSEC3"},
    {"optout.test.", "127.0.0.78", 13, true, None,
     "a good chain by algorithm 13, NSEC3 with opt-out over the unsigned delegation child.optout.test.", true},
    {"expired.test.", "127.0.0.68", 13, false, ExpiredSignatures, "every RRSIG expired ten days ago"},
    {"future.test.", "127.0.0.69", 13, false, SignaturesNotYetValid, "every RRSIG begins in ten days"},
    {"baddigest.test.", "127.0.0.70", 13, false, DsDigestWrong, "the DS's digest matches no DNSKEY"},
    {"unknownalg.test.", "127.0.0.71", 13, false, DsAlgorithmUnknown,
     "the only DS is of algorithm 100, which no validator supports"},
    {"unnamedkey.test.", "127.0.0.72", 13, false, KeyNotNamedByDs,
     "the DNSKEY RRset is signed only by a key that the DS does not name"},
    {"nosig.test.", "127.0.0.73", 13, false, AnswerSignatureMissing, "www's A record has no RRSIG"},
    {"nodenial.test.", "127.0.0.74", 13, false, DenialRecordsRemoved, "its NSEC records are taken out"},
    {"nodenial3.test.", "127.0.0.75", 13, true, DenialRecordsRemoved, "its NSEC3 records are taken out"},
    {"insecure.test.", "127.0.0.76", 0, false, Unsigned, "unsigned; test.'s NSEC shows NS and no DS"},
    {"noproof.test.", "127.0.0.77", 0, false, NoDsProofRemoved,
     "unsigned, and test.'s NSEC at the cut is taken out"},
};

// In hex, the form that dnssec-signzone takes after -3.
constexpr const char* Nsec3Salt = "51a7";

// Also picks the zones that SignTree signs in parallel: none of them is the parent of another zone
// in the table.
bool IsBelowTest(const SignedZone& zone) { return zone.Origin != "." && zone.Origin != "test."; }

// The tree has three levels, so the origin alone decides. The root gives an empty string, which
// equals no zone's origin, and so it never shows up as a child.
std::string ParentOf(const SignedZone& zone) {
    if (zone.Origin == ".") return "";
    return IsBelowTest(zone) ? "test." : ".";
}

// The zone's own name server, inside it; the root's lives in test.
std::string NameServerOf(const SignedZone& zone) { return zone.Origin == "." ? "a.root.test." : "ns1." + zone.Origin; }

// Returns standard output alone, which NewKey and DsOf read as data. A non-zero exit status
// becomes an exception that carries the command and both outputs.
std::string Run(const std::vector<std::string>& arguments) {
    const ProcessOutcome outcome = RunProcess(arguments);
    if (outcome.ExitStatus != 0) {
        std::string command;
        for (const std::string& word : arguments) command += word + " ";
        throw std::runtime_error(command + "failed:\n" + outcome.Err + outcome.Out);
    }
    return outcome.Out;
}

// The tools end their output with a newline, which would otherwise become part of a key's file
// name.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A file that cannot be opened gives an empty text and no exception; KeyLine then fails because it
// finds no DNSKEY.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A signature time, YYYYMMDDHHMMSS, days from now.
std::string DaysFromNow(int days) {
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    // Broken down as UTC, since dnssec-signzone reads absolute times that way. The 14 digits and
    // the terminating zero fit the 16 bytes below.
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

// The lines of a zone file that are records, without the comments.
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.front() != ';') lines.push_back(line);
    return lines;
}

// A record line of dnssec-signzone's full form: owner, TTL, class, type, data.
struct RecordLine {
    std::string Owner, Type, FirstWord;
};

RecordLine Parse(const std::string& line) {
    std::istringstream words(line);
    RecordLine record;
    std::string ttl, recordClass;
    words >> record.Owner >> ttl >> recordClass >> record.Type >> record.FirstWord;
    return record;
}

// The text without the records that drop says to take out.
template <typename Drop>
std::string Without(const std::string& text, Drop drop) {
    // Rebuilt from RecordLines, so comments and blank lines vanish even when drop refuses nothing.
    std::string kept;
    for (const std::string& line : RecordLines(text))
        if (!drop(Parse(line))) kept += line + "\n";
    return kept;
}

// NSEC3PARAM goes with the chain: knotd leaves unanswered a query to a zone
// that has it without NSEC3 records.
bool IsDenial(const std::string& type) { return type == "NSEC" || type == "NSEC3" || type == "NSEC3PARAM"; }

// The unsigned zone: SOA, NS and the name server's address, the records every
// zone has, and the delegations to its children with their glue and DS records.
std::string UnsignedText(const SignedZone& zone, const std::map<std::string, std::vector<std::string>>& dsOf) {
    // Names without a final dot, such as www, are completed by $ORIGIN; those from the table and
    // from NameServerOf end in a dot and stand as they are.
    std::ostringstream text;
    text << "$ORIGIN " << zone.Origin << "\n$TTL 3600\n"
         << "@ SOA " << NameServerOf(zone) << " hostmaster" << (zone.Origin == "." ? "." : "." + zone.Origin)
         << " 2027010201 7200 900 1209600 300\n"
         << "@ NS " << NameServerOf(zone) << "\n";
    // The root's server has its name inside test., so test. holds the address as its own data, and
    // the root zone repeats it further down as glue.
    if (zone.Origin == "test.") text << "a.root A " << Tree.front().Address << "\n";
    if (zone.Origin != ".") {
        text << NameServerOf(zone) << " A " << zone.Address << "\n";
        // An address, a name with no MX (NODATA), and a wildcard below wild.
        text << "www A 192.0.2.1\n*.wild A 192.0.2.2\n";
    }
    // The delegation has no DS, which is what allows the NSEC3 chain to pass over it once Sign
    // adds -A.
    if (zone.OptOut) text << "child NS ns1.child\nns1.child A " << zone.Address << "\n";
    for (const SignedZone& child : Tree) {
        if (ParentOf(child) != zone.Origin || child.Origin == zone.Origin) continue;
        text << child.Origin << " NS " << NameServerOf(child) << "\n";
        text << NameServerOf(child) << " A " << child.Address << "\n";
        // An unsigned child has an entry with an empty list, so it gets NS and glue but no DS, and
        // the parent's NSEC at that name then shows there is none.
        if (auto ds = dsOf.find(child.Origin); ds != dsOf.end())
            for (const std::string& line : ds->second) text << line << "\n";
    }
    if (zone.Origin == ".") text << "a.root.test. A " << zone.Address << "\n";
    return text.str();
}

// For a zone left unsigned, Ds and KeySigningKey stay empty.
struct SignedResult {
    std::string Text;
    std::vector<std::string> Ds;  // the DS records for the parent, faults included
    std::string KeySigningKey;    // the DNSKEY line of the key that signs
};

// The .key file opens with comment lines, which RecordLines skips.
std::string KeyLine(const std::string& keyFile) {
    for (const std::string& line : RecordLines(ReadFile(keyFile)))
        if (line.find("DNSKEY") != std::string::npos) return line;
    throw std::runtime_error("no DNSKEY in " + keyFile);
}

// Returns the key's path without a suffix, ending in a name like Kalg13.test.+013+12345.
// dnssec-signzone takes it in this form; to read the public key, callers add ".key".
std::string NewKey(const std::string& directory, const SignedZone& zone) {
    std::filesystem::create_directories(directory);
    std::vector<std::string> keygen = {"dnssec-keygen", "-q", "-K", directory, "-a", std::to_string(zone.Algorithm)};
    // A size is given for RSA alone; the curves of the other algorithms fix theirs.
    if (zone.Algorithm == 8) keygen.insert(keygen.end(), {"-b", "1024"});
    keygen.insert(keygen.end(), {"-f", "KSK", "-n", "ZONE", zone.Origin});
    return directory + "/" + Trimmed(Run(keygen));
}

// The DS of key for the parent, with the zone's fault in it.
std::string DsOf(const std::string& key, const SignedZone& zone) {
    // The printed line is split into words and put together again without its class, so that one
    // field can be changed on the way.
    std::string ds = Trimmed(Run({"dnssec-dsfromkey", "-2", key + ".key"}));
    std::istringstream words(ds);
    std::string owner, recordClass, type, tag, algorithm, digestType, digest;
    words >> owner >> recordClass >> type >> tag >> algorithm >> digestType >> digest;
    // Changes the last hex digit: one ending in 7 now ends in 0, one ending in 0 now ends in 1.
    // Tag and algorithm still match the key, so the digest is all that fails.
    if (zone.Fault == DsDigestWrong) digest.back() = digest.back() == '0' ? '1' : '0';
    // Tag and digest stay right. A validator that supports none of the algorithms in a DS set has
    // to treat the zone as unsigned, not as bogus (RFC 4035).
    if (zone.Fault == DsAlgorithmUnknown) algorithm = "100";
    return owner + " DS " + tag + " " + algorithm + " " + digestType + " " + digest;
}

// Needs the DS records of the zone's signed children in dsOf beforehand. Concurrent calls do not
// meet on disk, as each zone works in a subdirectory of its own.
SignedResult Sign(const SignedZone& zone, const std::string& directory,
                  const std::map<std::string, std::vector<std::string>>& dsOf) {
    SignedResult result;
    std::string text = UnsignedText(zone, dsOf);
    // No key and no DS: what differs between these two faults is done to the parent's text, when
    // the parent is signed.
    if (zone.Fault == Unsigned || zone.Fault == NoDsProofRemoved) {
        result.Text = text;
        return result;
    }
    // "alg8.test." becomes "alg8.test"; the root needs a word of its own, as nothing would be left
    // of it without the dot.
    const std::string name = zone.Origin == "." ? "root" : Trimmed(zone.Origin.substr(0, zone.Origin.size() - 1));
    const std::string keys = directory + "/" + name;
    const std::string signer = NewKey(keys, zone);
    // The DNSKEY goes in before signing, so that it is served and signed like the zone's other
    // records.
    text += KeyLine(signer + ".key") + "\n";
    std::string named = signer;
    if (zone.Fault == KeyNotNamedByDs) {
        // A second key, published but kept away from the signer's directory:
        // the DS names it, and it signs nothing.
        named = NewKey(keys + "/unused", zone);
        text += KeyLine(named + ".key") + "\n";
    }
    // named differs from signer under KeyNotNamedByDs alone. KeySigningKey is taken from the
    // signer in every case, because the trust anchor has to be the key that made the root's
    // signatures.
    result.Ds.push_back(DsOf(named, zone));
    result.KeySigningKey = KeyLine(signer + ".key");

    // A good signature began yesterday, so it counts at once. The faulty periods lie wholly in the
    // past (20 to 10 days ago) or wholly ahead (in 10 to 20 days).
    std::string start = DaysFromNow(-1), end = DaysFromNow(30);
    if (zone.Fault == ExpiredSignatures) start = DaysFromNow(-20), end = DaysFromNow(-10);
    if (zone.Fault == SignaturesNotYetValid) start = DaysFromNow(10), end = DaysFromNow(20);
    const std::string unsignedFile = keys + "/zone", signedFile = keys + "/zone.signed";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // dnssec-signzone reads it.
    std::ofstream(unsignedFile) << text;
    // -z: the one key signs every RRset; -P: no check of the result, which
    // the faults would fail; -d: its dsset file beside the keys, not in the
    // test's working directory.
    std::vector<std::string> signzone = {"dnssec-signzone", "-q", "-P", "-z", "-O", "full", "-K", keys, "-d", keys,
                                         "-o", zone.Origin, "-s", start, "-e", end, "-f", signedFile};
    // One extra hash iteration; without -3 the signer builds an NSEC chain.
    if (zone.Nsec3) signzone.insert(signzone.end(), {"-3", Nsec3Salt, "-H", "1"});
    if (zone.OptOut) signzone.push_back("-A");
    signzone.insert(signzone.end(), {unsignedFile, signer});
    Run(signzone);
    std::string signedText = ReadFile(signedFile);

    const std::string www = "www." + zone.Origin;
    if (zone.Fault == AnswerSignatureMissing)
        signedText = Without(signedText, [&](const RecordLine& r) {
            // Takes out just the signature over www's A record; the record itself and the other
            // signatures at www stay.
            return r.Owner == www && r.Type == "RRSIG" && r.FirstWord == "A";
        });
    if (zone.Fault == DenialRecordsRemoved)
        signedText = Without(signedText, [](const RecordLine& r) {
            // The signatures go too, as an RRSIG left over would cover a record that is no longer
            // there.
            return IsDenial(r.Type) || (r.Type == "RRSIG" && IsDenial(r.FirstWord));
        });
    // The parent's NSEC at a child's cut, for the child whose proof goes.
    for (const SignedZone& child : Tree)
        if (child.Fault == NoDsProofRemoved && ParentOf(child) == zone.Origin)
            signedText = Without(signedText, [&](const RecordLine& r) {
                // Matches while test. is being signed: the NSEC that noproof.test. owns in test.
                // goes with its signature, and the NS record stays, so the referral comes without
                // proof.
                return r.Owner == child.Origin && (r.Type == "NSEC" || (r.Type == "RRSIG" && r.FirstWord == "NSEC"));
            });
    // Drops no record; it strips comments, so that the text has the same form whether or not a
    // fault was cut out.
    result.Text = Without(signedText, [](const RecordLine&) { return false; });
    return result;
}

struct SignedTree {
    std::map<std::string, std::string> Texts;
    std::string TrustAnchor;
};

// Signs every zone, the leaves at once, then test., then the root, each
// parent with its children's DS records.
SignedTree SignTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-signing-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string directory = pattern;
    SignedTree tree;
    std::map<std::string, std::vector<std::string>> dsOf;
    try {
        // Lives inside the try block for a reason: the future of a std::async task waits for it
        // when destroyed, so if one zone fails, the others have finished before the handler
        // removes the directory they write to.
        std::vector<std::pair<const SignedZone*, std::future<SignedResult>>> leaves;
        for (const SignedZone& zone : Tree)
            if (IsBelowTest(zone))
                leaves.emplace_back(&zone, std::async(std::launch::async, [&zone, &directory] {
                                        return Sign(zone, directory, {});
                                    }));
        // get() rethrows what Sign threw in its thread.
        for (auto& [zone, future] : leaves) {
            SignedResult result = future.get();
            tree.Texts[zone->Origin] = result.Text;
            dsOf[zone->Origin] = result.Ds;
        }
        // The order matters: the root's text needs the DS of test., which the first pass stores in
        // dsOf.
        for (const std::string origin : {"test.", "."}) {
            SignedResult result = Sign(SignedHierarchy::Zone(origin), directory, dsOf);
            tree.Texts[origin] = result.Text;
            dsOf[origin] = result.Ds;
            if (origin == ".") tree.TrustAnchor = result.KeySigningKey;
        }
    } catch (...) {
        std::filesystem::remove_all(directory);
        throw;
    }
    // Keys and files have served their purpose; the texts and the anchor are in memory.
    std::filesystem::remove_all(directory);
    return tree;
}

// Threads that come here during the signing wait for it. If SignTree throws, the flag stays unset
// and the next call tries again.
const SignedTree& TheSignedTree() {
    static std::once_flag once;
    static SignedTree tree;
    std::call_once(once, [] { tree = SignTree(); });
    return tree;
}

}  // namespace

const std::vector<SignedZone>& SignedHierarchy::Zones() { return Tree; }

// The origin must be spelled as in the table, with its final dot: "alg8.test" throws.
const SignedZone& SignedHierarchy::Zone(const std::string& origin) {
    for (const SignedZone& zone : Tree)
        if (zone.Origin == origin) return zone;
    throw std::out_of_range("no zone " + origin + " in the signed tree");
}

// The first call may sign the whole tree. The reference stays good until the process ends, as the
// texts are static and do not change once made.
const std::string& SignedHierarchy::SignedText(const std::string& origin) {
    return TheSignedTree().Texts.at(origin);
}

std::string SignedHierarchy::TrustAnchor() { return TheSignedTree().TrustAnchor; }

// Built from the table alone, so it signs nothing.
std::string SignedHierarchy::RootHintsText() {
    const SignedZone& root = Tree.front();
    return "; The root server of the signed test tree, on the tree's port.\n"
           ".                3600000  NS  " + NameServerOf(root) + "\n" +
           NameServerOf(root) + "     3600000  A   " + root.Address + "\n";
}

SignedHierarchy::SignedHierarchy() {
    // Signs first, so that a failure there leaves no directory behind.
    TheSignedTree();
    std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-signed-tree-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    trustAnchorPath_ = directory_ + "/root.key";
    rootHintsPath_ = directory_ + "/root.hints";
    std::ofstream(trustAnchorPath_) << TrustAnchor() << "\n";
    std::ofstream(rootHintsPath_) << RootHintsText();
    // The destructor does not run for an object whose constructor throws, so what was started is
    // cleaned up here.
    try {
        Start();
    } catch (...) {
        Stop();
        throw;
    }
}

SignedHierarchy::~SignedHierarchy() { Stop(); }

void SignedHierarchy::Start() {
    std::vector<KnotInstance> instances;
    // One zone to a server: one that held both parent and child would answer from the child, and a
    // resolver would never see the referral with its DS or its denial.
    for (const SignedZone& zone : Tree) instances.push_back({zone.Address, {{zone.Origin, SignedText(zone.Origin)}}});
    servers_ = StartKnotInstances(instances, port_, "the signed tree of knotd");
}

void SignedHierarchy::Stop() {
    StopKnotInstances(servers_);
    if (!directory_.empty()) {
        // With an error_code, a failed removal does not throw, which matters because the
        // destructor comes through here.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        directory_.clear();
    }
}

}  // namespace quenvar::testing
