// The chain from a trust anchor to an answer, on zones that dnssec-signzone
// signed (DnssecTestZones.h): each way a chain holds, is cut off as insecure,
// or breaks, with the words of the verdict; and the link checks on their
// own where no signed zone can show the fault (revoked and non-zone keys).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Base64.h"
#include "DnssecChain.h"
#include "DnssecLinks.h"
#include "DnssecTestZones.h"
#include "KeyTag.h"
#include "RecordTextParser.h"
#include "TrustAnchors.h"
#include "TypeRegistry.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;

// The expected reasons below give the signatures' window as 2027-01-01 to 2037-01-01, so these
// three clocks fall inside, after and before it. If the zones are signed again with other times,
// the clocks and the expected texts have to move together.
constexpr std::int64_t Year2030 = 1893456000;   // 2030-01-01, inside every signature's time
constexpr std::int64_t Year2038 = 2145916800;   // 2038-01-01, after every signature expired
constexpr std::int64_t Year2026 = 1780272000;   // 2026-06-01, before any was made
constexpr std::uint16_t A = 1;
constexpr std::uint16_t Nsec = 47;

// The text must be a readable domain name, since the optional is dereferenced without a check;
// pass only literals or names that came out of a parsed zone.
TWireName Name(const std::string& text) { return *WireNameFromText(text); }

// The records of a zone's text, one "owner TTL IN TYPE data" a line.
std::vector<TDnssecRecord> Records(const char* text) {
    // Each line becomes one record, in the order of the text. The class word is read only to step
    // over it, and each record is stored with class 1 (IN).
    std::vector<TDnssecRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string owner, ttl, klass, type;
        // A line with fewer than four words, such as the blank line after a raw string's opening,
        // is passed over without an error.
        if (!(words >> owner >> ttl >> klass >> type)) continue;
        std::string data;
        // This takes the rest of the line as it is, spaces between fields included, because record
        // data may hold several words. The leading blank is cut off below; a line with a type but
        // no data would make substr throw there.
        std::getline(words, data);
        const std::uint16_t code = *TypeCodeFromWord(type);
        records.push_back({Name(owner), code, 1, static_cast<std::uint32_t>(std::stoul(ttl)),
                           testing::DataFromText(code, data.substr(data.find_first_not_of(' ')))});
    }
    return records;
}

const std::vector<TDnssecRecord>& TestZone() {
    // The zone text is parsed once, on first use, and shared by the tests from then on. The
    // reference is const and RRset copies records out of it, so a test that alters its input does
    // not disturb the next one.
    static const std::vector<TDnssecRecord> records = Records(test::kTestZone);
    return records;
}
const std::vector<TDnssecRecord>& ExampleZone() {
    static const std::vector<TDnssecRecord> records = Records(test::kExampleZone);
    return records;
}

// The RRset of owner and type in records, with the RRSIGs that cover it.
TSignedRRset RRset(const std::vector<TDnssecRecord>& records, const std::string& owner, std::uint16_t type) {
    // The set is gathered by owner and type; a name or type the zone does not hold gives an empty
    // set and no error. For example, example.test. with DsType in test.'s records gives its DS
    // records and the RRSIGs whose covered type is DS, but not the RRSIG over its NSEC.
    TSignedRRset rrset;
    const TWireName name = Name(owner);
    for (const TDnssecRecord& record : records) {
        if (!SameName(record.Owner, name)) continue;
        if (record.Type == type) rrset.Records.push_back(record);
        // An RRSIG belongs to the set by the type it covers, not by its own type, so its data has
        // to be read first. A malformed RRSIG in the zone text would be dereferenced here as an
        // empty optional.
        if (record.Type == RrsigType && ReadRrsigData(record.Data)->TypeCovered == type)
            rrset.Signatures.push_back(record);
    }
    return rrset;
}

// A zone of the chain: its keys from its own records, its DS from its parent's.
TChainZone ChainZone(const std::string& zone, const std::vector<TDnssecRecord>& own,
                     const std::vector<TDnssecRecord>& parent) {
    // A DS RRset lives in the parent zone and is signed by the parent's key, which is why it is
    // looked up in other records than the DNSKEYs. NoDs stays empty, so a zone without DS needs
    // its proof put in by the caller.
    return {Name(zone), RRset(own, zone, DnskeyType), RRset(parent, zone, DsType), std::nullopt};
}

// www.example.test. A under the anchor for test.
TValidationInput ExampleInput() {
    TValidationInput input;
    input.TrustAnchors = TrustAnchorsFromText(test::kTestAnchor);
    // The zones run from the anchor's zone downward. test. gets no parent records and so an empty
    // DS set, because the trust anchor stands in for its DS; example.test. takes its DS from test.
    // Other helpers replace element 1, so this order has to stay.
    input.Zones = {ChainZone("test.", TestZone(), {}), ChainZone("example.test.", ExampleZone(), TestZone())};
    input.Answer = RRset(ExampleZone(), "www.example.test.", A);
    input.QueryName = Name("www.example.test.");
    input.QueryType = A;
    input.Now = Year2030;
    return input;
}

// The input for a zone below test. with one name signed in it.
TValidationInput ChildInput(const std::string& zone, const char* zoneText, const std::string& owner) {
    TValidationInput input = ExampleInput();
    const std::vector<TDnssecRecord> records = Records(zoneText);
    input.Zones[1] = ChainZone(zone, records, TestZone());
    input.Answer = RRset(records, owner, A);
    return input;
}

TChainZone& ZoneOf(TValidationInput& input, const std::string& name) {
    // The reference points into the caller's input, so a change through it alters what is
    // validated. It holds until Zones is resized or the input goes away. An unknown name throws
    // instead of leaving the input unchanged, which would let a case test nothing.
    for (TChainZone& zone : input.Zones)
        if (SameName(zone.Zone, Name(name))) return zone;
    throw std::runtime_error("no zone " + name);
}

// What the NSEC logic concluded: proven by the finding, or failed for the reason.
TDenialProof Proven(const std::string& finding) { return {true, false, false, {finding}, ""}; }
// The reason given here comes back word for word as the verdict's reason, as a finding given to
// Proven does, so the cases can tell whose conclusion decided.
TDenialProof NotProven(const std::string& reason) { return {false, false, false, {}, reason}; }

// The proof that unsigned.test. has no DS: the NSEC at its name in test.,
// whose bit map has NS but no DS.
TSignedDenial NoDsForUnsigned() {
    // The conclusion is handed in ready-made; what the chain adds is the check of the signatures
    // over the RRsets. That is why the NSEC comes from the real zone with its RRSIG, while the
    // finding is just text.
    return {Name("test."), {RRset(TestZone(), "unsigned.test.", Nsec)},
            Proven("the NSEC of unsigned.test. in test. lists no DS")};
}

// An A record at unsigned.test.'s www, unsigned.
TValidationInput UnsignedInput() {
    TValidationInput input = ExampleInput();
    input.Zones[1] = {Name("unsigned.test."), {}, {}, NoDsForUnsigned()};
    input.Answer = {{{Name("www.unsigned.test."), A, 1, 3600, FromHex("C0000263")}}, {}};
    return input;
}

TEST(DnssecChain, VerdictsOfEachChain) {
    // Each case holds a function rather than a finished input, so it starts from a fresh copy and
    // changes one thing. The input is built inside the loop, under the trace that names the case.
    // The reason is compared in full and is empty when the verdict is secure.
    struct Case {
        const char* name;
        std::function<TValidationInput()> input;
        TDnssecSecurity security;
        std::string reason;
    };
    const Case cases[] = {
        {"secure: from test.'s DS to www.example.test. A", ExampleInput, TDnssecSecurity::Secure, ""},
        {"secure: the owner and signer in capitals, the TTL counted down",
         [] {
             TValidationInput input = ExampleInput();
             // A signature is made over the canonical form: the owner in lower case and the
             // original TTL, which the RRSIG carries itself. A resolver's cache may count the TTL
             // down to 12 and an answer may come back in other letter case without touching what
             // was signed.
             for (TDnssecRecord& record : input.Answer.Records) {
                 record.Owner = Name("WWW.Example.TEST.");
                 record.TTL = 12;
             }
             for (TDnssecRecord& record : input.Answer.Signatures) record.Owner = Name("WWW.Example.TEST.");
             return input;
         },
         TDnssecSecurity::Secure, ""},
        {"secure: a name in the data, written in capitals in the zone (MX Mail.Example.TEST.)",
         [] {
             TValidationInput input = ExampleInput();
             // Type 15 is MX. Its data holds a domain name, which the canonical form also puts in
             // lower case, so lowering only the owner would make this signature fail.
             input.Answer = RRset(ExampleZone(), "example.test.", 15);
             return input;
         },
         TDnssecSecurity::Secure, ""},
        {"secure: an RRSIG by a zone the chain does not hold, put before the answer's own",
         [] {
             TValidationInput input = ExampleInput();
             TDnssecRecord stranger = input.Answer.Signatures.at(0);
             const TRrsigData fields = *ReadRrsigData(stranger.Data);
             // In RRSIG data the signer's name follows 18 fixed bytes: type covered 2, algorithm
             // 1, labels 1, original TTL 4, expiration 4, inception 4 and key tag 2. The old name
             // is cut out there and this one, which is no zone of the chain, is put in; the key
             // tag and signature bytes stay.
             const TWireName other = Name("www.example.test.");
             stranger.Data.erase(stranger.Data.begin() + 18, stranger.Data.begin() + 18 +
                                                                 static_cast<std::ptrdiff_t>(fields.SignerName.size()));
             stranger.Data.insert(stranger.Data.begin() + 18, other.begin(), other.end());
             // It goes to the front so that it is met before the genuine RRSIG. The verdict stays
             // secure only if a signature by an unknown signer is passed over and not counted as a
             // failure.
             input.Answer.Signatures.insert(input.Answer.Signatures.begin(), stranger);
             return input;
         },
         TDnssecSecurity::Secure, ""},
        {"secure: RSASHA1 with a SHA-1 DS", [] { return ChildInput("sha1.test.", test::kSha1Zone, "www.sha1.test."); },
         TDnssecSecurity::Secure, ""},
        {"secure: RSASHA1-NSEC3-SHA1 with a SHA-384 DS",
         [] { return ChildInput("nsec3.test.", test::kNsec3Zone, "www.nsec3.test."); }, TDnssecSecurity::Secure, ""},
        {"secure: a DNSKEY as the trust anchor",
         [] {
             TValidationInput input = ExampleInput();
             input.TrustAnchors.clear();
             // A trust anchor may be the key itself instead of a DS. Flags 257 are the zone key
             // bit, 256, plus the secure entry point bit, 1, so only the key that signs the DNSKEY
             // set becomes an anchor. The loop's range is a member of a temporary, which lives
             // until the loop ends.
             for (const TDnssecRecord& key : RRset(TestZone(), "test.", DnskeyType).Records)
                 if (ReadDnskeyData(key.Data)->Flags == 257) input.TrustAnchors.push_back(key);
             return input;
         },
         TDnssecSecurity::Secure, ""},
        {"insecure: no DS for unsigned.test., which test.'s NSEC proves", UnsignedInput, TDnssecSecurity::Insecure,
         "the NSEC of unsigned.test. in test. lists no DS"},
        {"insecure: odd.test.'s only DS is of an algorithm that cannot be checked",
         [] {
             TValidationInput input = ExampleInput();
             // The empty list leaves odd.test. without DNSKEYs. The verdict must come from the DS
             // records in test. alone, before any key is looked for, or the missing keys would
             // make it bogus.
             input.Zones[1] = ChainZone("odd.test.", {}, TestZone());
             input.Answer = {{{Name("www.odd.test."), A, 1, 3600, FromHex("C0000263")}}, {}};
             return input;
         },
         TDnssecSecurity::Insecure,
         "the DS records in test. for odd.test. name only algorithms or digests that cannot be checked (DS 4242 "
         "(SHA-256) of algorithm 253)"},
        {"bogus: every signature expired",
         [] {
             TValidationInput input = ExampleInput();
             // Every signature in the chain is out of date at this time, yet the reason names the
             // one over test.'s DNSKEY set: the check goes down from the anchor and stops at the
             // first link that breaks.
             input.Now = Year2038;
             return input;
         },
         TDnssecSecurity::Bogus, "RRSIG for test. DNSKEY by key 19512 (ECDSAP256SHA256) expired 2037-01-01 00:00:00 UTC"},
        {"bogus: no signature valid yet",
         [] {
             TValidationInput input = ExampleInput();
             input.Now = Year2026;
             return input;
         },
         TDnssecSecurity::Bogus,
         "RRSIG for test. DNSKEY by key 19512 (ECDSAP256SHA256) is not valid before 2027-01-01 00:00:00 UTC"},
        {"bogus: an address of the answer changed",
         [] {
             TValidationInput input = ExampleInput();
             input.Answer.Records[0].Data = FromHex("C0000263");
             return input;
         },
         TDnssecSecurity::Bogus, "RRSIG for www.example.test. A by key 50263 (RSASHA256) does not verify"},
        {"bogus: an answer without its RRSIG",
         [] {
             TValidationInput input = ExampleInput();
             // The chain down to example.test. still holds, so the zone is known to be signed. An
             // answer without a signature is then bogus; it would pass as insecure only below a
             // proven cut.
             input.Answer.Signatures.clear();
             return input;
         },
         TDnssecSecurity::Bogus, "no RRSIG for www.example.test. A"},
        {"bogus: example.test.'s keys without the one its DS names",
         [] {
             TValidationInput input = ExampleInput();
             // This removes the key with the secure entry point bit but leaves the other keys and
             // the RRSIGs. The DS then has nothing to match, and the reason names the DS and not a
             // signature.
             std::erase_if(ZoneOf(input, "example.test.").Dnskeys.Records,
                           [](const TDnssecRecord& key) { return ReadDnskeyData(key.Data)->Flags == 257; });
             return input;
         },
         TDnssecSecurity::Bogus, "DS 31852 (SHA-256) in test. matches no DNSKEY of example.test."},
        {"bogus: example.test.'s DNSKEY RRset not signed by the key its DS names",
         [] {
             TValidationInput input = ExampleInput();
             // The key with tag 31852 stays in the set, so the DS still matches it; only its
             // signature is gone. A signature by some other key of the zone would not help,
             // because the DS vouches for that one key alone.
             std::erase_if(ZoneOf(input, "example.test.").Dnskeys.Signatures,
                           [](const TDnssecRecord& rrsig) { return ReadRrsigData(rrsig.Data)->KeyTag == 31852; });
             return input;
         },
         TDnssecSecurity::Bogus, "no RRSIG for example.test. DNSKEY by a key the DS names"},
        {"bogus: the trust anchor's digest names no key of test.",
         [] {
             TValidationInput input = ExampleInput();
             // Flipping one bit in the last byte changes the digest only. The key tag and
             // algorithm before it still point at key 19512, so the match fails on the digest and
             // not because no candidate was found.
             input.TrustAnchors[0].Data.back() ^= 1;
             return input;
         },
         TDnssecSecurity::Bogus, "DS 19512 (SHA-256) in the trust anchor matches no DNSKEY of test."},
        {"bogus: the DS RRset of example.test. changed",
         [] {
             TValidationInput input = ExampleInput();
             // The digest would no longer match the key either, but the reason speaks of test.'s
             // signature over the DS set. That fixes the order: a DS is verified before it is
             // compared with the child's keys.
             ZoneOf(input, "example.test.").Ds.Records[0].Data.back() ^= 1;
             return input;
         },
         TDnssecSecurity::Bogus, "RRSIG for example.test. DS by key 40139 (ECDSAP256SHA256) does not verify"},
        {"bogus: eight RRSIGs that do not verify before the one that does: no more are checked",
         [] {
             TValidationInput input = ExampleInput();
             TDnssecRecord forged = input.Answer.Signatures.at(0);
             forged.Data.back() ^= 1;
             // The count form of insert puts eight copies in front of the genuine RRSIG, which
             // becomes the ninth. They keep its key tag, so each costs a real verification; the
             // limit keeps the work for one RRset bounded, even at the price of missing a
             // signature that would verify.
             input.Answer.Signatures.insert(input.Answer.Signatures.begin(), 8, forged);
             return input;
         },
         TDnssecSecurity::Bogus, "RRSIG for www.example.test. A by key 50263 (RSASHA256) does not verify"},
        {"bogus: sha1.test.'s DS RRset, signed by test. as it is, given as example.test.'s",
         [] {
             TValidationInput input = ExampleInput();
             // These records carry a valid signature by test., so a check of signatures alone
             // would let them through. Only comparing the owner of the set with the zone it is
             // given for finds the mix-up.
             ZoneOf(input, "example.test.").Ds = RRset(TestZone(), "sha1.test.", DsType);
             return input;
         },
         TDnssecSecurity::Bogus, "the DS RRset of example.test. holds sha1.test. DS"},
        {"bogus: no DS for unsigned.test., and no proof",
         [] {
             TValidationInput input = UnsignedInput();
             // With no DS and no denial the verdict is bogus and not insecure. A DS that merely
             // went missing must not be enough to turn a signed zone into an unsigned one.
             input.Zones[1].NoDs.reset();
             return input;
         },
         TDnssecSecurity::Bogus, "no DS for unsigned.test. in test., and no proof that there is none"},
        {"bogus: the proof's NSEC changed",
         [] {
             TValidationInput input = UnsignedInput();
             // The proof still claims to be proven, but its NSEC no longer fits its RRSIG. A ready
             // conclusion therefore counts only together with verified records.
             input.Zones[1].NoDs->RRsets[0].Records[0].Data.back() ^= 1;
             return input;
         },
         TDnssecSecurity::Bogus, "RRSIG for unsigned.test. NSEC by key 40139 (ECDSAP256SHA256) does not verify"},
        {"bogus: a proof whose records do not prove it",
         [] {
             TValidationInput input = UnsignedInput();
             // This is the opposite case: the NSEC and its signature are untouched, and the
             // conclusion alone is negative. Its reason is passed on unchanged.
             input.Zones[1].NoDs->Proof = NotProven("the NSEC of unsigned.test. lists a DS");
             return input;
         },
         TDnssecSecurity::Bogus, "the NSEC of unsigned.test. lists a DS"},
        {"bogus: an answer from a wildcard without a proof that no closer name exists",
         [] {
             TValidationInput input = ExampleInput();
             input.Answer = RRset(ExampleZone(), "*.wild.example.test.", A);
             // A server answers from a wildcard with the queried name as owner, so the owners are
             // renamed by hand. The RRSIG gives the expansion away: its label count leaves out the
             // asterisk and is 3, for wild, example and test, while x.wild.example.test. has 4
             // labels.
             for (TDnssecRecord& record : input.Answer.Records) record.Owner = Name("x.wild.example.test.");
             for (TDnssecRecord& record : input.Answer.Signatures) record.Owner = Name("x.wild.example.test.");
             return input;
         },
         TDnssecSecurity::Bogus,
         "x.wild.example.test. was expanded from a wildcard, without a proof that no closer name exists"},
        {"bogus: the answer lies outside the trust anchor's zone",
         [] {
             TValidationInput input = ExampleInput();
             input.TrustAnchors[0].Owner = Name("sha1.test.");
             return input;
         },
         TDnssecSecurity::Bogus, "www.example.test. lies outside sha1.test., the trust anchor's zone"},
        {"bogus: a denial without its proof",
         [] {
             TValidationInput input = ExampleInput();
             // With the answer empty there is no record left to take a name from, so the reason
             // uses QueryName and QueryType. This is the one case in the table that has to set
             // QueryName.
             input.Answer = {};
             input.QueryName = Name("none.example.test.");
             return input;
         },
         TDnssecSecurity::Bogus, "no answer for none.example.test. A, and no proof that there is none"},
        {"bogus: no trust anchor",
         [] {
             TValidationInput input = ExampleInput();
             input.TrustAnchors.clear();
             return input;
         },
         TDnssecSecurity::Bogus, "no trust anchor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDnssecVerdict verdict = ValidateAnswer(c.input());
        EXPECT_EQ(SecurityName(verdict.Security), std::string(SecurityName(c.security)));
        EXPECT_EQ(verdict.Reason, c.reason);
        // A verdict other than secure names its deciding link last.
        ASSERT_FALSE(verdict.Links.empty());
        // Even the case without a trust anchor must leave a link, since the list was asserted not
        // to be empty just above. For a bogus verdict the last link's text has to equal the
        // reason, so the chain must stop adding links once one has failed.
        if (verdict.Security == TDnssecSecurity::Bogus) {
            EXPECT_EQ(verdict.Links.back().Text, verdict.Reason);
        }
    }
}

TEST(DnssecChain, EveryLinkOfASecureChainFromTheAnchorDown) {
    const TDnssecVerdict verdict = ValidateAnswer(ExampleInput());
    std::vector<std::string> links;
    // The zone put before each text is the one whose keys or anchor decide the link. The DS of
    // example.test. is listed under test., which signs it, while matching that DS to a key is
    // listed under example.test.
    for (const TDnssecLink& link : verdict.Links) {
        EXPECT_EQ(link.Result, TDnssecLinkResult::Passed) << link.Text;
        links.push_back(link.Zone + " " + link.Text);
    }
    // ElementsAre fixes both the number and the order of the links: anchor to key, key set, DS, DS
    // to key, key set, answer. HasSubstr is used where the text goes on after the part given here.
    EXPECT_THAT(links, ::testing::ElementsAre(
                           "test. DS 19512 (SHA-256) in the trust anchor matches DNSKEY 19512 of test.",
                           HasSubstr("test. RRSIG for test. DNSKEY by key 19512 (ECDSAP256SHA256) verifies, valid until "
                                     "2037-01-01 00:00:00 UTC"),
                           HasSubstr("test. RRSIG for example.test. DS by key"),
                           "example.test. DS 31852 (SHA-256) in test. matches DNSKEY 31852 of example.test.",
                           HasSubstr("example.test. RRSIG for example.test. DNSKEY by key 31852 (RSASHA256) verifies"),
                           HasSubstr("example.test. RRSIG for www.example.test. A by key")));
}

TEST(DnssecChain, AWildcardAnswerWithItsProofIsSecure) {
    TValidationInput input = ExampleInput();
    input.Answer = RRset(ExampleZone(), "*.wild.example.test.", A);
    for (TDnssecRecord& record : input.Answer.Records) record.Owner = Name("x.wild.example.test.");
    for (TDnssecRecord& record : input.Answer.Signatures) record.Owner = Name("x.wild.example.test.");
    // The NSEC that covers x.wild.example.test. (its owner sorts before it).
    TSignedRRset covering;
    // The NSEC records of a zone form a chain in canonical order, each covering the gap from its
    // owner to the next name. Of the owners that sort before x.wild.example.test., the greatest is
    // the one whose gap holds it, so the loop keeps replacing its candidate with a later one.
    // RRset then fetches that NSEC together with its RRSIG.
    for (const TDnssecRecord& record : ExampleZone())
        if (record.Type == Nsec && CompareNames(record.Owner, Name("x.wild.example.test.")) < 0 &&
            (covering.Records.empty() || CompareNames(record.Owner, covering.Records[0].Owner) > 0))
            covering = RRset(ExampleZone(), WireNameText(record.Owner), Nsec);
    // This is the same answer that is bogus in the table above; the denial is the only difference.
    // It names example.test. as its zone, since that zone's keys sign the NSEC.
    input.Denial = TSignedDenial{Name("example.test."), {covering}, Proven("no name closer than *.wild.example.test.")};
    const TDnssecVerdict verdict = ValidateAnswer(input);
    EXPECT_EQ(verdict.Security, TDnssecSecurity::Secure) << verdict.Reason;
    // The denial is judged after the answer's own signature, so its link comes last and carries
    // the finding as text.
    EXPECT_EQ(verdict.Links.back().Kind, TDnssecLinkKind::Denial);
    EXPECT_EQ(verdict.Links.back().Text, "no name closer than *.wild.example.test.");
}

TEST(DnssecLinks, DsRecordsMatchedToKeys) {
    // The DS published in test. serves as the pattern. The others are made from it or for the same
    // key, so each case differs in just one respect.
    const TDnssecRecord sha256 = RRset(TestZone(), "example.test.", DsType).Records.at(0);
    TDnssecRecord wrongSha256 = sha256;
    wrongSha256.Data.back() ^= 1;
    // The data reads as key tag 7C6C, which is 31852, algorithm 8, digest type 1 for SHA-1 and
    // then a digest of 20 bytes.
    const TDnssecRecord sha1{Name("example.test."), DsType, 1, 3600,
                             FromHex("7C6C 08 01 BC814AABAE5E17E1188C50CA7767A56BA6CDCD93")};
    TDnssecRecord odd = sha256;
    // Byte 2 is the algorithm, after the two bytes of the key tag. The digest type stays SHA-256,
    // so this record can be ruled out only by its algorithm.
    odd.Data[2] = 253;
    struct Case {
        const char* name;
        std::vector<TDnssecRecord> ds;
        TDnssecLinkResult result;
        std::string text;
        std::size_t keys;
    };
    // In the third case the SHA-1 digest would match the key, yet the link fails: a usable SHA-256
    // record sets SHA-1 aside even when its own digest is wrong. In the fourth the SHA-256 record
    // has algorithm 253 and is not usable, so it sets nothing aside and SHA-1 decides.
    const Case cases[] = {
        {"SHA-256 names the KSK", {sha256}, TDnssecLinkResult::Passed,
         "DS 31852 (SHA-256) in test. matches DNSKEY 31852 of example.test.", 1},
        {"SHA-1 alone names it too", {sha1}, TDnssecLinkResult::Passed,
         "DS 31852 (SHA-1) in test. matches DNSKEY 31852 of example.test.", 1},
        {"SHA-1 passed over beside a SHA-256 that can be checked (RFC 4509, 3)", {wrongSha256, sha1},
         TDnssecLinkResult::Failed, "DS 31852 (SHA-256) in test. matches no DNSKEY of example.test.", 0},
        {"SHA-1 counts beside a DS of an algorithm that cannot be checked", {odd, sha1}, TDnssecLinkResult::Passed,
         "DS 31852 (SHA-1) in test. matches DNSKEY 31852 of example.test.", 1},
        {"no DS at all", {}, TDnssecLinkResult::Failed, "no DS record in test. for example.test.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument says where the DS came from and appears in the text after "in"; for an
        // anchor that place reads "the trust anchor". Keys holds the DNSKEYs a DS vouched for, so
        // a failed match must leave it empty.
        const TDsMatch match =
            MatchDsToKeys(c.ds, RRset(ExampleZone(), "example.test.", DnskeyType).Records, Name("example.test."), "test.");
        EXPECT_EQ(match.Link.Result, c.result);
        EXPECT_EQ(match.Link.Text, c.text);
        EXPECT_EQ(match.Keys.size(), c.keys);
    }
}

// RFC 6605's example, with its key's flags changed: the RRSIG names the
// changed key's tag, so that the key is found and its flags judged.
TEST(DnssecLinks, KeysThatMayNotSign) {
    struct Case {
        const char* name;
        std::uint16_t flags;
        std::string text;
    };
    // 0x0181 is 256 for a zone key, 128 for revoked and 1 for a secure entry point. 0x0001 keeps
    // the entry point bit only.
    const Case cases[] = {
        {"a revoked key (RFC 5011)", 0x0181, "is revoked"},
        {"a key without the zone key bit", 0x0001, "is no zone key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two flag bytes are left at zero and filled in below, high byte first; 03 is the
        // fixed protocol number and 0D is algorithm 13, ECDSA P-256.
        TBytes dnskey = FromHex("0000 03 0D");
        dnskey[0] = static_cast<std::uint8_t>(c.flags >> 8);
        dnskey[1] = static_cast<std::uint8_t>(c.flags);
        const TBytes key = *Base64Decode("GojIhhXUN/u4v54ZQqGSnyhWJwaubCvTmeexv7bR6edbkrSqQpF64cYbcB7wNcP+e+MAnLr+Wi9xMWyQLc8NAA==");
        dnskey.insert(dnskey.end(), key.begin(), key.end());
        // The tag is a checksum over the whole key data, flags included, so it has to be computed
        // anew. With flags 257 this key has tag 55648; 0x0181 adds 128 and gives 55776, and 0x0001
        // takes away 256 and gives 55392.
        const std::uint16_t tag = KeyTag(dnskey);
        // These are the RRSIG fields up to the key tag: type A, algorithm 13, 3 labels, TTL 3600,
        // expiration and inception. The clock passed below, 1282000000, lies between the two
        // times, so the dates cannot be what fails.
        TBytes rrsig = FromHex("0001 0D 03 00000E10 4C88B737 4C63C737");
        rrsig.push_back(static_cast<std::uint8_t>(tag >> 8));
        rrsig.push_back(static_cast<std::uint8_t>(tag));
        const TWireName signer = Name("example.net.");
        rrsig.insert(rrsig.end(), signer.begin(), signer.end());
        // The signature has the 64 bytes that P-256 calls for but verifies nothing. As the
        // expected text speaks of the flags, the key must be judged before its signature is tried.
        rrsig.insert(rrsig.end(), 64, 0);
        const TSignedRRset rrset{{{Name("www.example.net."), A, 1, 3600, FromHex("C0000201")}},
                                 {{Name("www.example.net."), RrsigType, 1, 3600, rrsig}}};
        const TDnssecRecord keys[] = {{signer, DnskeyType, 1, 3600, dnskey}};
        const TDnssecLink link = CheckRRsetSignatures(rrset, keys, signer, 1282000000);
        EXPECT_EQ(link.Result, TDnssecLinkResult::Failed);
        EXPECT_EQ(link.Text, "RRSIG for www.example.net. A by key " + std::to_string(tag) +
                                 " (ECDSAP256SHA256): DNSKEY " + std::to_string(tag) + " " + c.text);
    }
}

TEST(DnssecLinks, SignatureTimesNearestToNow) {
    // The 32-bit times wrap every 136 years (RFC 4034, 3.1.5): each stands
    // for the moment nearest to the clock.
    struct Case {
        const char* name;
        std::uint32_t time;
        std::int64_t now;
        const char* text;
    };
    // In the third case now is 50 seconds before 2^32 = 4294967296. The value 100 could mean 1970
    // or 2^32 + 100; the second is only 150 seconds away and wins. In the fourth, 4294967200 is 96
    // seconds before the wrap and now is 50 after it, so it stays in the past, 146 seconds back.
    const Case cases[] = {
        {"a time after now", 2114380800, Year2030, "2037-01-01 00:00:00 UTC"},
        {"a time before now", 1798761600, Year2030, "2027-01-01 00:00:00 UTC"},
        {"past the wrap in 2106: a small number is a time after it", 100, 4294967296LL - 50, "2106-02-07 06:29:56 UTC"},
        {"before the wrap, seen from after it", 4294967200u, 4294967296LL + 50, "2106-02-07 06:26:40 UTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignatureTimeText(c.time, c.now), c.text);
    }
}

TEST(DnssecLinks, RecordsThatAreNoOneRRset) {
    const TSignedRRset mixed{{{Name("a.test."), A, 1, 60, FromHex("C0000201")}, {Name("b.test."), A, 1, 60, FromHex("C0000202")}},
                             {}};
    // There are neither signatures nor keys here, but the text complains about the two owners, so
    // the set is examined before any RRSIG is looked for. It is named after its first record.
    const TDnssecLink link = CheckRRsetSignatures(mixed, {}, Name("test."), Year2030);
    EXPECT_EQ(link.Text, "the records of a.test. A are no one RRset");
}

}  // namespace
}  // namespace quenvar
