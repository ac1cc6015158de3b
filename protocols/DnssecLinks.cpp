/*
 * Judges single links of a DNSSEC chain and returns each as a result with a sentence that explains
 * it. For an RRset, each RRSIG goes through CheckOne until one verifies; otherwise the failure
 * that came closest is reported. For a DS set, the DS records are first read and ranked by digest,
 * then compared with the zone's keys, and the keys that match are returned with the link.
 * CheckRRsetSignatures takes its keys as trusted already, so a caller has to establish that first.
 * No state outlives a call.
 */
#include "DnssecLinks.h"

#include <ctime>

#include "DnssecCanonical.h"
#include "DnssecCrypto.h"
#include "TypeRegistry.h"

namespace quenvar {

namespace {

// CandidateKeys and IsUsableKey both refuse a DNSKEY with another protocol value.
constexpr std::uint8_t DnssecProtocol = 3;

// The signatures checked for one RRset, whatever the RRSIGs and keys: keys
// that share a tag, and many RRSIGs, would otherwise cost a signature check
// for each pair (the KeyTrap attack, CVE-2023-50387). Real zones need a few.
constexpr int MaxSignatureChecks = 8;

// How telling a failure of one RRSIG is: the one that came closest to
// verifying names the fault of the RRset.
enum class TCloseness : std::uint8_t { NotForThisRRset, WrongSigner, Malformed, NoKey, BadTime, Unsupported, BadSignature };

// What CheckOne made of one RRSIG. The default value means that the RRSIG concerns some other
// RRset. Verified has to be read before Closeness, because a signature that verifies carries the
// closeness BadSignature too.
struct TSignatureOutcome {
    TCloseness Closeness = TCloseness::NotForThisRRset;
    bool Verified = false;
    std::string Text;
};

// Null for an unknown type lets DigestText fall back to the number. A name here does not mean that
// the digest can be computed; DsHashOf decides that.
const char* DigestName(std::uint8_t digestType) {
    switch (digestType) {
        case 1: return "SHA-1";
        case 2: return "SHA-256";
        case 3: return "GOST R 34.11-94";
        case 4: return "SHA-384";
        default: return nullptr;
    }
}

std::string DigestText(std::uint8_t digestType) {
    const char* name = DigestName(digestType);
    return name != nullptr ? name : "digest type " + std::to_string(digestType);
}

// Whether a signature time lies before now, in serial arithmetic: the
// 32-bit times wrap every 136 years (RFC 4034, 3.1.5; RFC 1982).
bool Before(std::uint32_t time, std::int64_t now) {
    // The subtraction wraps: with now at 4294967290 and time at 10 the difference is 16, so time
    // counts as later although its number is smaller. Equal times give 0, which is not before, so
    // a signature still holds in the very second of its expiration.
    return static_cast<std::int32_t>(time - static_cast<std::uint32_t>(now)) < 0;
}

// "RRSIG for www.example.test. A"
std::string RrsigSubject(const TDnssecRecord& first) {
    return "RRSIG for " + WireNameText(first.Owner) + " " + TypeText(first.Type);
}

bool SameRRset(const TDnssecRecord& a, const TDnssecRecord& b) {
    return a.Type == b.Type && a.Class == b.Class && SameName(a.Owner, b.Owner);
}

// The DNSKEY records of keys that an RRSIG may have been made with.
std::vector<const TDnssecRecord*> CandidateKeys(std::span<const TDnssecRecord> keys, const TRrsigData& rrsig,
                                                std::string& why) {
    // The pointers refer to the caller's records and stay usable only as long as those do.
    std::vector<const TDnssecRecord*> candidates;
    for (const TDnssecRecord& key : keys) {
        if (key.Type != DnskeyType || !SameName(key.Owner, rrsig.SignerName)) continue;
        const std::optional<TDnskeyData> dnskey = ReadDnskeyData(key.Data);
        // A key tag is a short checksum, not an identity, so several keys can pass this test and
        // all of them become candidates.
        if (!dnskey || dnskey->KeyTag != rrsig.KeyTag || dnskey->Algorithm != rrsig.Algorithm) continue;
        // A key that fits by tag and algorithm but may not sign leaves its reason in why. A later
        // one overwrites it, and the caller uses it only when no candidate is left.
        if (dnskey->Protocol != DnssecProtocol) {
            why = "DNSKEY " + std::to_string(dnskey->KeyTag) + " has protocol " + std::to_string(dnskey->Protocol) + ", not 3";
        } else if ((dnskey->Flags & TDnskeyData::ZoneKeyFlag) == 0) {
            why = "DNSKEY " + std::to_string(dnskey->KeyTag) + " is no zone key";
        } else if ((dnskey->Flags & TDnskeyData::RevokedFlag) != 0) {
            why = "DNSKEY " + std::to_string(dnskey->KeyTag) + " is revoked";
        } else {
            candidates.push_back(&key);
        }
    }
    return candidates;
}

// Checks one RRSIG, cheap tests first and the cryptography last, and stops at the first test that
// fails with the closeness of that stage. The RRset must not be empty. checksLeft is a reference
// because all RRSIGs of the RRset draw on the same allowance.
TSignatureOutcome CheckOne(const TSignedRRset& rrset, const TDnssecRecord& signature,
                           std::span<const TDnssecRecord> keys, std::span<const std::uint8_t> zone, std::int64_t now,
                           int& checksLeft) {
    const TDnssecRecord& first = rrset.Records.front();
    const std::string subject = RrsigSubject(first);
    // An RRSIG for another owner or class is no failure of this RRset, so the default outcome is
    // returned and leaves the best failure so far untouched.
    if (signature.Type != RrsigType || signature.Class != first.Class || !SameName(signature.Owner, first.Owner))
        return {};
    const std::optional<TRrsigData> rrsig = ReadRrsigData(signature.Data);
    if (!rrsig) return {TCloseness::Malformed, false, subject + " has malformed data"};
    if (rrsig->TypeCovered != first.Type) return {};
    const std::string by = subject + " by key " + std::to_string(rrsig->KeyTag) + " (" + AlgorithmName(rrsig->Algorithm) + ")";
    // The keys handed in belong to zone, so a signature by any other signer could not be judged
    // with them.
    if (!SameName(rrsig->SignerName, zone))
        return {TCloseness::WrongSigner, false,
                by + " is signed by " + WireNameText(rrsig->SignerName) + ", not by the zone " + WireNameText(zone)};
    // The signer is known to be the zone by now, so this asks whether the owner lies in it:
    // "a.test." may not sign for "b.test.".
    if (!IsAtOrBelow(first.Owner, rrsig->SignerName))
        return {TCloseness::WrongSigner, false,
                by + " is signed by " + WireNameText(rrsig->SignerName) + ", a zone the owner is not in"};
    // Built once for each RRSIG, since the signed bytes are the same for every candidate key.
    const std::optional<TBytes> signedData = SignedData(*rrsig, rrset.Records);
    if (!signedData)
        return {TCloseness::Malformed, false,
                by + " counts " + std::to_string(rrsig->Labels) + " labels, more than the owner has, or the records are malformed"};
    // The times come before the algorithm, so an expired RRSIG is reported as expired even when
    // its algorithm could not be checked.
    if (Before(rrsig->Expiration, now))
        return {TCloseness::BadTime, false, by + " expired " + SignatureTimeText(rrsig->Expiration, now)};
    // The arguments trade places: now is the time tested and the inception is the reference. A
    // signature is valid from the very second of its inception.
    if (Before(static_cast<std::uint32_t>(now), rrsig->Inception))
        return {TCloseness::BadTime, false, by + " is not valid before " + SignatureTimeText(rrsig->Inception, now)};
    // Asked before the keys are searched, so an algorithm that cannot be checked is reported as
    // such whether or not a key fits.
    if (!IsSupportedDnssecAlgorithm(rrsig->Algorithm))
        return {TCloseness::Unsupported, false, by + ": algorithm " + std::to_string(rrsig->Algorithm) + " cannot be checked"};
    std::string why;
    const std::vector<const TDnssecRecord*> candidates = CandidateKeys(keys, *rrsig, why);
    if (candidates.empty())
        return {TCloseness::NoKey, false,
                by + ": " + (why.empty() ? "no such DNSKEY among the trusted keys of " + WireNameText(zone) : why)};
    for (const TDnssecRecord* key : candidates) {
        // With three RRSIGs of four candidate keys each, the first two use up the eight checks and
        // the third stops here at its first key. The outcome counts as a bad signature, so the
        // RRset ends as failed and not as unsupported.
        if (checksLeft == 0)
            return {TCloseness::BadSignature, false,
                    by + " was not checked: the RRset's signatures took " + std::to_string(MaxSignatureChecks) +
                        " checks already"};
        --checksLeft;
        // The optional can be read without a test, because CandidateKeys kept only keys whose data
        // it had read successfully.
        const std::optional<TDnskeyData> dnskey = ReadDnskeyData(key->Data);
        // Any result but Valid moves on to the next candidate, since another key with the same tag
        // may be the one that signed.
        if (VerifyDnssecSignature(rrsig->Algorithm, dnskey->PublicKey, *signedData, rrsig->Signature) ==
            TSignatureCheck::Valid)
            return {TCloseness::BadSignature, true,
                    by + " verifies, valid until " + SignatureTimeText(rrsig->Expiration, now)};
    }
    return {TCloseness::BadSignature, false, by + " does not verify"};
}

TDnssecLink Link(TDnssecLinkKind kind, TDnssecLinkResult result, std::span<const std::uint8_t> zone, std::string text) {
    return {kind, result, WireNameText(zone), std::move(text)};
}

}  // namespace

std::string TypeText(std::uint16_t type) { return TypeMnemonic(type); }

// These names serve messages only; IsSupportedDnssecAlgorithm decides what can be checked.
std::string AlgorithmName(std::uint8_t algorithm) {
    switch (algorithm) {
        case 1: return "RSAMD5";
        case 3: return "DSA";
        case 5: return "RSASHA1";
        case 6: return "DSA-NSEC3-SHA1";
        case 7: return "RSASHA1-NSEC3-SHA1";
        case 8: return "RSASHA256";
        case 10: return "RSASHA512";
        case 12: return "ECC-GOST";
        case 13: return "ECDSAP256SHA256";
        case 14: return "ECDSAP384SHA384";
        case 15: return "ED25519";
        case 16: return "ED448";
        default: return "algorithm " + std::to_string(algorithm);
    }
}

std::string SignatureTimeText(std::uint32_t time, std::int64_t now) {
    // Takes the signed 32-bit distance from now and adds it to the full 64-bit clock. With now at
    // 4294967300, whose low 32 bits are 4, a time of 10 is 6 seconds ahead and becomes 4294967306.
    const std::int64_t when = now + static_cast<std::int32_t>(time - static_cast<std::uint32_t>(now));
    const std::time_t seconds = static_cast<std::time_t>(when);
    std::tm parts{};
    // A time that the calendar functions cannot represent is shown as its plain number.
    if (::gmtime_r(&seconds, &parts) == nullptr) return std::to_string(time);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

TDnssecLink CheckRRsetSignatures(const TSignedRRset& rrset, std::span<const TDnssecRecord> keys,
                                 std::span<const std::uint8_t> zone, std::int64_t now) {
    constexpr auto Kind = TDnssecLinkKind::RrsigToRRset;
    if (rrset.Records.empty()) return Link(Kind, TDnssecLinkResult::Failed, zone, "no records to check");
    const TDnssecRecord& first = rrset.Records.front();
    // A signature covers one RRset as a whole, so a single record of another owner, class or type
    // fails the link before any RRSIG is looked at.
    for (const TDnssecRecord& record : rrset.Records)
        if (!SameRRset(record, first))
            return Link(Kind, TDnssecLinkResult::Failed, zone,
                        "the records of " + WireNameText(first.Owner) + " " + TypeText(first.Type) + " are no one RRset");
    TSignatureOutcome best;
    int checksLeft = MaxSignatureChecks;
    for (const TDnssecRecord& signature : rrset.Signatures) {
        TSignatureOutcome outcome = CheckOne(rrset, signature, keys, zone, now, checksLeft);
        if (outcome.Verified) return Link(Kind, TDnssecLinkResult::Passed, zone, std::move(outcome.Text));
        // Only a strictly closer failure replaces the kept one, so of two equally close failures
        // the first is reported.
        if (outcome.Closeness > best.Closeness) best = std::move(outcome);
    }
    // Reached both when there are no RRSIGs at all and when each of them concerns something else.
    if (best.Closeness == TCloseness::NotForThisRRset)
        return Link(Kind, TDnssecLinkResult::Failed, zone, "no " + RrsigSubject(first));
    // A bad signature ranks above an unsupported algorithm: an RRset with one RRSIG of each kind
    // is failed, not unsupported.
    return Link(Kind, best.Closeness == TCloseness::Unsupported ? TDnssecLinkResult::Unsupported : TDnssecLinkResult::Failed,
                zone, std::move(best.Text));
}

namespace {

// Whether a DS can be checked: a digest type and an algorithm this build
// knows. SHA-1 digests are passed over where the set has a stronger digest
// that can be checked (RFC 4509, 3; RFC 6605, 4).
bool Checkable(const TDsData& ds, bool strongerDigest) {
    // With strongerDigest false, a SHA-1 DS is judged by its digest and algorithm alone.
    return DsHashOf(ds.DigestType) && IsSupportedDnssecAlgorithm(ds.Algorithm) && !(strongerDigest && ds.DigestType == 1);
}

// The same three conditions as in CandidateKeys, without a reason for the message.
bool IsUsableKey(const TDnskeyData& key) {
    return key.Protocol == DnssecProtocol && (key.Flags & TDnskeyData::ZoneKeyFlag) != 0 &&
           (key.Flags & TDnskeyData::RevokedFlag) == 0;
}

}  // namespace

// Compares every checkable DS with every key and collects the keys that match. One match is enough
// to pass; DS records that match nothing do no harm beside it.
TDsMatch MatchDsToKeys(std::span<const TDnssecRecord> ds, std::span<const TDnssecRecord> dnskeys,
                       std::span<const std::uint8_t> zone, const std::string& parentText) {
    constexpr auto Kind = TDnssecLinkKind::DsToDnskey;
    const std::string zoneText = WireNameText(zone);
    std::vector<TDsData> all;
    for (const TDnssecRecord& record : ds)
        if (const std::optional<TDsData> data = ReadDsData(record.Data)) all.push_back(*data);
    // Needs a pass of its own: whether a SHA-1 DS counts depends on the whole set, so it must be
    // known before the first DS is judged, whatever their order.
    bool strongerDigest = false;
    for (const TDsData& data : all)
        strongerDigest = strongerDigest || (data.DigestType != 1 && Checkable(data, false));
    TDsMatch match;
    // These three keep the first DS of their kind, and only to word the result below.
    std::optional<TDsData> firstChecked;
    std::optional<TDsData> matched;
    std::optional<TDsData> unsupported;
    const auto dsText = [](const TDsData& data) {
        return "DS " + std::to_string(data.KeyTag) + " (" + DigestText(data.DigestType) + ")";
    };
    for (const TDsData& data : all) {
        if (!Checkable(data, strongerDigest)) {
            // A SHA-1 DS that gives way to a stronger digest was left out by choice, so it is not
            // noted as unsupported.
            if (!unsupported && !(strongerDigest && data.DigestType == 1)) unsupported = data;
            continue;
        }
        if (!firstChecked) firstChecked = data;
        for (const TDnssecRecord& key : dnskeys) {
            const std::optional<TDnskeyData> dnskey = ReadDnskeyData(key.Data);
            if (key.Type != DnskeyType || !dnskey || dnskey->KeyTag != data.KeyTag ||
                dnskey->Algorithm != data.Algorithm || !IsUsableKey(*dnskey))
                continue;
            // The digest covers the key's owner in canonical form and its data (RFC 4034, 5.1.4).
            TBytes digested = LowerCaseName(key.Owner);
            digested.insert(digested.end(), key.Data.begin(), key.Data.end());
            // DsHashOf has a value here, because Checkable let this DS through.
            if (Digest(*DsHashOf(data.DigestType), digested, "DNSSEC validation") != data.Digest) continue;
            if (!matched) matched = data;
            // The search goes on after a match, so during a key rollover each key named by a DS is
            // collected. A key that two DS records name, say by SHA-256 and SHA-384, is added
            // twice.
            match.Keys.push_back(key);
        }
    }
    // The order ranks the results: a match wins, then a DS that could be checked but matched
    // nothing, and only a set with no checkable DS is unsupported.
    if (matched) {
        match.Link = Link(Kind, TDnssecLinkResult::Passed, zone,
                          dsText(*matched) + " in " + parentText + " matches DNSKEY " + std::to_string(matched->KeyTag) +
                              " of " + zoneText);
    } else if (firstChecked) {
        match.Link = Link(Kind, TDnssecLinkResult::Failed, zone,
                          dsText(*firstChecked) + " in " + parentText + " matches no DNSKEY of " + zoneText);
    } else if (unsupported) {
        match.Link = Link(Kind, TDnssecLinkResult::Unsupported, zone,
                          "the DS records in " + parentText + " for " + zoneText +
                              " name only algorithms or digests that cannot be checked (" + dsText(*unsupported) +
                              " of " + AlgorithmName(unsupported->Algorithm) + ")");
    } else {
        match.Link = Link(Kind, TDnssecLinkResult::Failed, zone, "no DS record in " + parentText + " for " + zoneText);
    }
    return match;
}

const char* SecurityName(TDnssecSecurity security) {
    switch (security) {
        case TDnssecSecurity::Secure: return "secure";
        case TDnssecSecurity::Insecure: return "insecure";
        case TDnssecSecurity::Bogus: return "bogus";
    }
    // A value outside the enumerators reads as the strictest verdict.
    return "bogus";
}

}  // namespace quenvar
