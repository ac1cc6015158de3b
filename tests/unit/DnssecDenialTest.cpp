// The denial proofs by NSEC and by NSEC3 over one hand-made zone: each case
// hands the proof the records that a server would put in its reply (each
// picked as the one that matches or covers a name), or leaves one out, and
// says what the proof must find.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base32Hex.h"
#include "Bytes.h"
#include "DnssecDenial.h"
#include "IdQuenvar.h"
#include "Nsec3Hash.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;

constexpr std::uint16_t A = 1, NS = 2, CNAME = 5, SOA = 6, MX = 15, TXT = 16, DS = 43, RRSIG = 46, NSEC = 47,
                        DNSKEY = 48, NSEC3PARAM = 51;

// The zone example.test.: an apex, a name with an address, an alias, a signed
// and an unsigned delegation, a wildcard and a name below w, and x.example.test., an
// empty non-terminal above b.x.example.test.
struct ZoneName {
    const char* Name;
    std::vector<std::uint16_t> Types;  // without NSEC and RRSIG, which every signed name has
    bool UnsignedDelegation = false;   // left out of an opt-out NSEC3 chain
};

const std::vector<ZoneName> Zone = {
    {"example.test", {NS, SOA, DNSKEY, NSEC3PARAM}},
    {"a.example.test", {A}},
    {"cname.example.test", {CNAME}},
    {"mail.example.test", {MX}},
    {"signed.example.test", {NS, DS}},
    {"sub.example.test", {NS}, true},
    {"w.example.test", {A}},
    {"*.w.example.test", {TXT}},
    {"m.w.example.test", {A}},
    {"x.example.test", {}},  // an empty non-terminal: NSEC skips it, NSEC3 hashes it
    {"b.x.example.test", {A}},
};

std::vector<std::uint16_t> Sorted(std::vector<std::uint16_t> types) {
    std::sort(types.begin(), types.end());
    return types;
}

// The zone's NSEC chain in canonical order, the last pointing back to the apex.
std::vector<TDenialNsec> NsecChain() {
    std::vector<TNameLabels> names;
    for (const ZoneName& name : Zone)
        if (!name.Types.empty()) names.push_back(NameTextLabels(name.Name));
    std::sort(names.begin(), names.end(),
              [](const TNameLabels& a, const TNameLabels& b) { return CompareCanonically(a, b) < 0; });
    std::vector<TDenialNsec> chain;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<std::uint16_t> types;
        for (const ZoneName& name : Zone)
            if (SameName(NameTextLabels(name.Name), names[i])) types = name.Types;
        types.push_back(RRSIG);
        types.push_back(NSEC);
        chain.push_back({names[i], names[(i + 1) % names.size()], Sorted(types)});
    }
    return chain;
}

const TBytes Salt = FromHex("51a7");
constexpr std::uint16_t Iterations = 2;

TBytes HashOf(const TNameLabels& name) { return Nsec3Hash(name, Salt, Iterations); }

// The zone's NSEC3 chain in hash order. Opt-out leaves the unsigned
// delegation out and sets the flag on every record.
std::vector<TDenialNsec3> Nsec3Chain(bool optOut) {
    std::vector<std::pair<TBytes, std::vector<std::uint16_t>>> hashed;
    for (const ZoneName& name : Zone) {
        if (optOut && name.UnsignedDelegation) continue;
        std::vector<std::uint16_t> types = name.Types;
        if (!types.empty() && !name.UnsignedDelegation) types.push_back(RRSIG);
        hashed.emplace_back(HashOf(NameTextLabels(name.Name)), Sorted(types));
    }
    std::sort(hashed.begin(), hashed.end());
    std::vector<TDenialNsec3> chain;
    for (std::size_t i = 0; i < hashed.size(); ++i) {
        TNameLabels owner = NameTextLabels("example.test");
        owner.insert(owner.begin(), Nsec3OwnerLabel(hashed[i].first));
        chain.push_back({owner, Nsec3Sha1, static_cast<std::uint8_t>(optOut ? Nsec3OptOut : 0), Iterations, Salt,
                         hashed[(i + 1) % hashed.size()].first, hashed[i].second});
    }
    return chain;
}

// "match:NAME" picks the record of the name itself, "cover:NAME" the one
// whose span holds it (the record before it in the chain's order).
template <typename Record, typename Key, typename KeyOf>
const Record& Pick(const std::vector<Record>& chain, const std::string& how, Key key, KeyOf keyOf,
                   bool (*before)(const Key&, const Key&)) {
    if (how == "match") {
        for (const Record& record : chain)
            if (!before(keyOf(record), key) && !before(key, keyOf(record))) return record;
        throw std::runtime_error("no record matches");
    }
    const Record* last = &chain.back();  // the chain wraps: before the first is the last
    for (const Record& record : chain)
        if (before(keyOf(record), key)) last = &record;
    return *last;
}

bool NameBefore(const TNameLabels& a, const TNameLabels& b) { return CompareCanonically(a, b) < 0; }
bool HashBefore(const TBytes& a, const TBytes& b) { return a < b; }

std::pair<std::string, std::string> Split(const std::string& pick) {
    const std::size_t colon = pick.find(':');
    return {pick.substr(0, colon), pick.substr(colon + 1)};
}

TDenialRecords NsecReply(const std::vector<std::string>& picks) {
    const std::vector<TDenialNsec> chain = NsecChain();
    TDenialRecords reply;
    for (const std::string& pick : picks) {
        const auto [how, name] = Split(pick);
        reply.Nsec.push_back(Pick<TDenialNsec, TNameLabels>(
            chain, how, NameTextLabels(name), [](const TDenialNsec& r) { return r.Owner; }, NameBefore));
    }
    return reply;
}

TDenialRecords Nsec3Reply(const std::vector<std::string>& picks, bool optOut) {
    const std::vector<TDenialNsec3> chain = Nsec3Chain(optOut);
    TDenialRecords reply;
    for (const std::string& pick : picks) {
        const auto [how, name] = Split(pick);
        reply.Nsec3.push_back(Pick<TDenialNsec3, TBytes>(
            chain, how, HashOf(NameTextLabels(name)),
            [](const TDenialNsec3& r) { return *Base32HexDecode(r.Owner.front()); }, HashBefore));
    }
    return reply;
}

enum class Asked { NameError, NoData, NoDs, WildcardAnswer };

struct DenialCase {
    const char* Label;
    Asked What;
    const char* Name;
    std::uint16_t Type;  // NoData
    const char* Encloser;  // WildcardAnswer: the wildcard's parent
    std::vector<std::string> Picks;
    bool Proven;
    bool OptOut;
    const char* Says;  // within the failure, or else within one of the findings
};

TDenialProof Prove(const DenialCase& c, const TDenialRecords& reply) {
    const TNameLabels name = NameTextLabels(c.Name);
    switch (c.What) {
        case Asked::NameError: return ProveNameError(reply, name);
        case Asked::NoData: return ProveNoData(reply, name, c.Type);
        case Asked::NoDs: return ProveNoDs(reply, name);
        case Asked::WildcardAnswer: return ProveWildcardAnswer(reply, name, NameTextLabels(c.Encloser));
    }
    return {};
}

std::string Everything(const TDenialProof& proof) {
    std::string text = proof.Failure;
    for (const std::string& finding : proof.Findings) text += "\n" + finding;
    return text;
}

void Check(const DenialCase& c, const TDenialProof& proof) {
    EXPECT_EQ(proof.Proven, c.Proven) << c.Label << ":\n" << Everything(proof);
    EXPECT_EQ(proof.OptOut, c.OptOut) << c.Label << ":\n" << Everything(proof);
    EXPECT_EQ(proof.Failure.empty(), c.Proven) << c.Label;
    EXPECT_THAT(c.Proven ? Everything(proof) : proof.Failure, HasSubstr(c.Says)) << c.Label;
}

TEST(DenialByNsec, EachProofAndEachMissingPiece) {
    const DenialCase cases[] = {
        {"NXDOMAIN", Asked::NameError, "nx.example.test", 0, "",
         {"cover:nx.example.test", "cover:*.example.test"}, true, false,
         "NSEC example.test. -> a.example.test. covers the wildcard *.example.test."},
        {"NXDOMAIN, the wildcard's record left out", Asked::NameError, "nx.example.test", 0, "",
         {"cover:nx.example.test"}, false, false, "no NSEC covers the wildcard *.example.test."},
        {"NXDOMAIN, the name's record left out", Asked::NameError, "nx.example.test", 0, "",
         {"cover:*.example.test"}, false, false, "no NSEC covers nx.example.test."},
        {"NXDOMAIN for a name that exists", Asked::NameError, "a.example.test", 0, "", {"match:a.example.test"},
         false, false, "shows that a.example.test. exists"},
        {"NXDOMAIN for an empty non-terminal", Asked::NameError, "x.example.test", 0, "",
         {"cover:x.example.test", "cover:*.example.test"}, false, false, "x.example.test. is an empty non-terminal"},
        {"NXDOMAIN where a wildcard would answer", Asked::NameError, "nx.w.example.test", 0, "",
         {"cover:nx.w.example.test", "match:*.w.example.test"}, false, false,
         "the wildcard *.w.example.test. exists"},
        {"NXDOMAIN below an unsigned delegation", Asked::NameError, "nx.sub.example.test", 0, "",
         {"cover:nx.sub.example.test", "cover:*.sub.example.test"}, false, false,
         "no NSEC covers nx.sub.example.test. (NSEC sub.example.test. -> w.example.test. is at a zone cut"},
        {"NODATA", Asked::NoData, "a.example.test", MX, "", {"match:a.example.test"}, true, false,
         "has neither MX nor CNAME"},
        {"NODATA for a type that is there", Asked::NoData, "a.example.test", A, "", {"match:a.example.test"}, false,
         false, "NSEC a.example.test. -> cname.example.test. has A in its bit map"},
        {"NODATA at an alias", Asked::NoData, "cname.example.test", A, "", {"match:cname.example.test"}, false, false,
         "has CNAME in its bit map"},
        {"NODATA at an empty non-terminal", Asked::NoData, "x.example.test", A, "", {"cover:x.example.test"}, true,
         false, "x.example.test. is an empty non-terminal"},
        {"NODATA from a wildcard", Asked::NoData, "nx.w.example.test", A, "",
         {"cover:nx.w.example.test", "match:*.w.example.test"}, true, false,
         "NSEC *.w.example.test. -> m.w.example.test., the wildcard, has neither A nor CNAME"},
        {"NODATA from a wildcard, its record left out", Asked::NoData, "nx.w.example.test", A, "",
         {"cover:nx.w.example.test"}, false, false, "no NSEC matches nx.w.example.test. or the wildcard"},
        {"NODATA with no record at all", Asked::NoData, "a.example.test", MX, "", {}, false, false,
         "the reply holds no NSEC or NSEC3 record"},
        {"no DS by the child's apex record", Asked::NoData, "example.test", DS, "", {"match:example.test"}, false,
         false, "has SOA in its bit map: it is the child zone's"},
        {"NODATA by the parent's record at a cut", Asked::NoData, "sub.example.test", A, "",
         {"match:sub.example.test"}, false, false, "is the parent's at a delegation"},
        {"unsigned delegation", Asked::NoDs, "sub.example.test", 0, "", {"match:sub.example.test"}, true, false,
         "NSEC sub.example.test. -> w.example.test. has NS and no DS"},
        {"signed delegation", Asked::NoDs, "signed.example.test", 0, "", {"match:signed.example.test"}, false,
         false, "NSEC signed.example.test. -> sub.example.test. has DS in its bit map"},
        {"no delegation", Asked::NoDs, "a.example.test", 0, "", {"match:a.example.test"}, false, false,
         "has no NS in its bit map"},
        {"unsigned delegation, its record left out", Asked::NoDs, "sub.example.test", 0, "",
         {"match:a.example.test"}, false, false, "no NSEC for sub.example.test. shows its lack of DS"},
        {"wildcard answer", Asked::WildcardAnswer, "nx.w.example.test", 0, "w.example.test",
         {"cover:nx.w.example.test"}, true, false,
         "NSEC m.w.example.test. -> b.x.example.test. covers nx.w.example.test."},
        {"wildcard answer two labels down", Asked::WildcardAnswer, "a.b.w.example.test", 0, "w.example.test",
         {"cover:b.w.example.test"}, true, false, "covers b.w.example.test."},
        {"wildcard answer, the record left out", Asked::WildcardAnswer, "nx.w.example.test", 0, "w.example.test",
         {"match:a.example.test"}, false, false, "no NSEC covers nx.w.example.test."},
        {"wildcard answer where a closer name exists", Asked::WildcardAnswer, "a.x.example.test", 0, "example.test",
         {"cover:x.example.test"}, false, false, "x.example.test. is an empty non-terminal"},
    };
    for (const DenialCase& c : cases) Check(c, Prove(c, NsecReply(c.Picks)));
}

TEST(DenialByNsec3, EachProofAndEachMissingPiece) {
    const DenialCase cases[] = {
        {"NXDOMAIN", Asked::NameError, "none.example.test", 0, "",
         {"match:example.test", "cover:none.example.test", "cover:*.example.test"}, true, false,
         "covers the wildcard *.example.test."},
        {"NXDOMAIN, the wildcard's record left out", Asked::NameError, "none.example.test", 0, "",
         {"match:example.test", "cover:none.example.test"}, false, false,
         "no NSEC3 covers the wildcard *.example.test. (hash "},
        {"NXDOMAIN, the next closer's record left out", Asked::NameError, "none.example.test", 0, "",
         {"match:example.test", "cover:*.example.test"}, false, false,
         "no NSEC3 covers the next closer name none.example.test."},
        {"NXDOMAIN, the closest encloser's record left out", Asked::NameError, "none.example.test", 0, "",
         {"cover:none.example.test", "cover:*.example.test"}, false, false, "no closest encloser"},
        {"NXDOMAIN for a name that exists", Asked::NameError, "a.example.test", 0, "", {"match:a.example.test"},
         false, false, "matches a.example.test.: the name exists"},
        {"NXDOMAIN where a wildcard would answer", Asked::NameError, "q.w.example.test", 0, "",
         {"match:w.example.test", "cover:q.w.example.test", "match:*.w.example.test"}, false, false,
         "matches the wildcard *.w.example.test., which exists"},
        {"NODATA", Asked::NoData, "a.example.test", MX, "", {"match:a.example.test"}, true, false,
         "matches a.example.test. and has neither MX nor CNAME"},
        {"NODATA for a type that is there", Asked::NoData, "a.example.test", A, "", {"match:a.example.test"}, false,
         false, "NSEC3 for a.example.test. has A in its bit map"},
        {"NODATA at an alias", Asked::NoData, "cname.example.test", TXT, "", {"match:cname.example.test"}, false,
         false, "NSEC3 for cname.example.test. has CNAME in its bit map"},
        {"NODATA at an empty non-terminal", Asked::NoData, "x.example.test", A, "", {"match:x.example.test"}, true,
         false, "matches x.example.test."},
        {"NODATA from a wildcard", Asked::NoData, "q.w.example.test", A, "",
         {"match:w.example.test", "cover:q.w.example.test", "match:*.w.example.test"}, true, false,
         "matches the wildcard *.w.example.test. and has neither A nor CNAME"},
        {"NODATA from a wildcard, its record left out", Asked::NoData, "q.w.example.test", A, "",
         {"match:w.example.test", "cover:q.w.example.test"}, false, false,
         "no NSEC3 matches q.w.example.test. (hash "},
        {"unsigned delegation", Asked::NoDs, "sub.example.test", 0, "", {"match:sub.example.test"}, true, false,
         "has NS and no DS: the delegation is unsigned"},
        {"signed delegation", Asked::NoDs, "signed.example.test", 0, "", {"match:signed.example.test"}, false,
         false, "NSEC3 for signed.example.test. has DS in its bit map"},
        {"unsigned delegation, its record left out", Asked::NoDs, "sub.example.test", 0, "",
         {"match:example.test", "cover:sub.example.test"}, false, false,
         "no NSEC3 covers the next closer name sub.example.test."},
        {"wildcard answer", Asked::WildcardAnswer, "q.w.example.test", 0, "w.example.test",
         {"cover:q.w.example.test"}, true, false, "covers the next closer name q.w.example.test. (hash "},
        {"wildcard answer, the record left out", Asked::WildcardAnswer, "q.w.example.test", 0, "w.example.test",
         {"match:a.example.test"}, false, false, "no NSEC3 covers the next closer name q.w.example.test."},
        {"wildcard answer where a closer name exists", Asked::WildcardAnswer, "a.x.example.test", 0, "example.test",
         {"match:x.example.test"}, false, false, "matches the next closer name x.example.test., which exists"},
    };
    for (const DenialCase& c : cases) Check(c, Prove(c, Nsec3Reply(c.Picks, false)));
}

// The NSEC3 chain of RFC 5155's example zone (appendix A): salt aabbccdd, 12
// iterations, opt-out set on every record.
struct Rfc5155Record {
    const char* Owner;
    const char* Next;
    std::vector<std::uint16_t> Types;
};

constexpr std::uint16_t HINFO = 13, AAAA = 28;

const std::vector<Rfc5155Record> Rfc5155Chain = {
    {"0p9mhaveqvm6t7vbl5lop2u3t2rp3tom", "2t7b4g4vsa5smi47k61mv5bv1a22bojr", {NS, SOA, MX, RRSIG, DNSKEY, NSEC3PARAM}},
    {"2t7b4g4vsa5smi47k61mv5bv1a22bojr", "2vptu5timamqttgl4luu9kg21e0aor3s", {A, RRSIG}},
    {"2vptu5timamqttgl4luu9kg21e0aor3s", "35mthgpgcu1qg68fab165klnsnk3dpvl", {MX, RRSIG}},
    {"35mthgpgcu1qg68fab165klnsnk3dpvl", "b4um86eghhds6nea196smvmlo4ors995", {NS, DS, RRSIG}},
    {"b4um86eghhds6nea196smvmlo4ors995", "gjeqe526plbf1g8mklp59enfd789njgi", {MX, RRSIG}},
    {"gjeqe526plbf1g8mklp59enfd789njgi", "ji6neoaepv8b5o6k4ev33abha8ht9fgc", {A, HINFO, AAAA, RRSIG}},
    {"ji6neoaepv8b5o6k4ev33abha8ht9fgc", "k8udemvp1j2f7eg6jebps17vp3n8i58h", {}},
    {"k8udemvp1j2f7eg6jebps17vp3n8i58h", "kohar7mbb8dc2ce8a9qvl8hon4k53uhi", {}},
    {"kohar7mbb8dc2ce8a9qvl8hon4k53uhi", "q04jkcevqvmu85r014c7dkba38o0ji5r", {A, RRSIG}},
    {"q04jkcevqvmu85r014c7dkba38o0ji5r", "r53bq7cc2uvmubfu5ocmm6pers9tk9en", {A, RRSIG}},
    {"r53bq7cc2uvmubfu5ocmm6pers9tk9en", "t644ebqk9bibcna874givr6joj62mlhv", {MX, RRSIG}},
    {"t644ebqk9bibcna874givr6joj62mlhv", "0p9mhaveqvm6t7vbl5lop2u3t2rp3tom", {A, HINFO, AAAA, RRSIG}},
};

// The records of the chain whose owners begin with these labels' first four characters.
TDenialRecords Rfc5155Reply(const std::vector<std::string>& owners) {
    TDenialRecords reply;
    for (const std::string& owner : owners)
        for (const Rfc5155Record& record : Rfc5155Chain)
            if (std::string(record.Owner).starts_with(owner)) {
                TNameLabels name = NameTextLabels("example");
                name.insert(name.begin(), record.Owner);
                reply.Nsec3.push_back({name, Nsec3Sha1, Nsec3OptOut, 12, FromHex("aabbccdd"),
                                       *Base32HexDecode(record.Next), record.Types});
            }
    return reply;
}

// The replies of RFC 5155's appendix B, each with the records it lists.
TEST(DenialByNsec3, TheRepliesOfRfc5155AppendixB) {
    const DenialCase cases[] = {
        {"B.1, name error", Asked::NameError, "a.c.x.w.example", 0, "", {"b4um", "0p9m", "35mt"}, true, true,
         "covers the wildcard *.x.w.example. (hash 92pqneegtaue7pjatc3l3qnk738c6v5m)"},
        {"B.1 without the wildcard's record", Asked::NameError, "a.c.x.w.example", 0, "", {"b4um", "0p9m"}, false,
         true, "no NSEC3 covers the wildcard *.x.w.example."},
        {"B.2, no data", Asked::NoData, "ns1.example", MX, "", {"2t7b"}, true, false,
         "matches ns1.example. and has neither MX nor CNAME"},
        {"B.2.1, no data at an empty non-terminal", Asked::NoData, "y.w.example", A, "", {"ji6n"}, true, false,
         "matches y.w.example."},
        {"B.3, referral to an unsigned child in an opt-out span", Asked::NoDs, "c.example", 0, "", {"0p9m", "35mt"},
         true, true, "covers the next closer name c.example. (hash 4g6p9u5gvfshp30pqecj98b3maqbn1ck)"},
        {"B.4, wildcard expansion", Asked::WildcardAnswer, "a.z.w.example", 0, "w.example", {"q04j"}, true, true,
         "covers the next closer name z.w.example. (hash qlu7gtfaeh0ek0c05ksfhdpbcgglbe03)"},
        {"B.5, wildcard no data", Asked::NoData, "a.z.w.example", AAAA, "", {"k8ud", "q04j", "r53b"}, true, false,
         "matches the wildcard *.w.example. and has neither AAAA nor CNAME"},
        {"B.6, no DS by the child's own apex record", Asked::NoData, "example", DS, "", {"0p9m"}, false, false,
         "NSEC3 for example. has SOA in its bit map: it is the child zone's"},
    };
    for (const DenialCase& c : cases) Check(c, Prove(c, Rfc5155Reply(c.Picks)));
}

TEST(DenialByNsec3, OptOutSpansProveOnlyAnInsecureAnswer) {
    const DenialCase cases[] = {
        {"unsigned delegation in an opt-out span", Asked::NoDs, "sub.example.test", 0, "",
         {"match:example.test", "cover:sub.example.test"}, true, true, "is opt-out"},
        {"NXDOMAIN in an opt-out span", Asked::NameError, "nx.example.test", 0, "",
         {"match:example.test", "cover:nx.example.test", "cover:*.example.test"}, true, true, "is opt-out"},
        {"a signed delegation is no opt-out", Asked::NoDs, "signed.example.test", 0, "",
         {"match:signed.example.test"}, false, false, "has DS in its bit map"},
    };
    for (const DenialCase& c : cases) Check(c, Prove(c, Nsec3Reply(c.Picks, true)));
}

TEST(DenialByNsec3, RecordsThatCannotBeHashedProveNothing) {
    struct Case {
        const char* Label;
        void (*Spoil)(TDenialNsec3&);
        const char* Says;
    };
    const Case cases[] = {
        {"too many iterations", [](TDenialNsec3& r) { r.Iterations = 500; }, "has 500 iterations, more than the 150"},
        {"an unknown hash algorithm", [](TDenialNsec3& r) { r.HashAlgorithm = 2; }, "no NSEC3 matches a.example.test."},
        {"an unknown flag", [](TDenialNsec3& r) { r.Flags = 0x80; }, "no NSEC3 matches a.example.test."},
        {"an owner that is no base32hex", [](TDenialNsec3& r) { r.Owner.front() = "not-a-hash"; },
         "no NSEC3 matches a.example.test."},
    };
    for (const Case& c : cases) {
        TDenialRecords reply = Nsec3Reply({"match:a.example.test"}, false);
        c.Spoil(reply.Nsec3.front());
        const TDenialProof proof = ProveNoData(reply, NameTextLabels("a.example.test"), MX);
        EXPECT_FALSE(proof.Proven) << c.Label;
        EXPECT_THAT(proof.Failure, HasSubstr(c.Says)) << c.Label;
        EXPECT_EQ(proof.TooManyIterations, std::string(c.Label) == "too many iterations") << c.Label;
    }
}

TEST(DenialByNsec3, OneZoneAndOneSetOfParametersMakeAProof) {
    struct Case {
        const char* Label;
        void (*Change)(TDenialNsec3&);
    };
    // a.example.test.'s record, changed and hashed again: alone it proves
    // the name has no MX; after the apex's record, which fixes the zone and
    // the parameters, it is left out.
    const Case cases[] = {
        {"another salt", [](TDenialNsec3& r) { r.Salt = FromHex("00"); }},
        {"other iterations", [](TDenialNsec3& r) { r.Iterations = Iterations + 1; }},
        {"another zone above the name", [](TDenialNsec3& r) { r.Owner.erase(r.Owner.begin() + 1); }},
    };
    const TNameLabels name = NameTextLabels("a.example.test");
    for (const Case& c : cases) {
        TDenialRecords reply = Nsec3Reply({"match:example.test", "match:a.example.test"}, false);
        TDenialNsec3& changed = reply.Nsec3.back();
        c.Change(changed);
        changed.Owner.front() = Nsec3OwnerLabel(Nsec3Hash(name, changed.Salt, changed.Iterations));
        EXPECT_TRUE(ProveNoData(TDenialRecords{{}, {changed}}, name, MX).Proven) << c.Label << ", alone";
        const TDenialProof proof = ProveNoData(reply, name, MX);
        EXPECT_FALSE(proof.Proven) << c.Label;
        EXPECT_THAT(proof.Failure, HasSubstr("no NSEC3 matches a.example.test.")) << c.Label;
    }
}

}  // namespace
}  // namespace quenvar
