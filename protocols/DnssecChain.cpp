/*
 * Decides whether an answer is secure, insecure or bogus by carrying trusted keys from the trust
 * anchor down to the zone that signed it. ValidateAnswer picks the signer, gets the anchor zone's
 * keys, then swaps them at every zone cut for the child's, and finally checks the answer or its
 * denial with the last set. All steps report to one TChainWalk, which collects the links and holds
 * the verdict. The helpers that return keys use an empty list to say that the walk is decided and
 * must stop.
 */
#include "DnssecChain.h"

#include <algorithm>

#include "DnssecCanonical.h"
#include "DnssecCrypto.h"
#include "DnssecLinks.h"

namespace quenvar {

namespace {

using enum TDnssecLinkResult;

// The verdict as the chain is followed: links are added as they are checked.
class TChainWalk {
public:
    explicit TChainWalk(std::int64_t now) : now_(now) {}

    // Adds the link; false when it decided the verdict.
    bool Take(TDnssecLink link, bool unsupportedIsInsecure = false) {
        // Recorded before its result is looked at, so the verdict's links include the one that
        // ended the walk.
        verdict_.Links.push_back(link);
        if (link.Result == Passed) return true;
        // Unsupported leads to Insecure only where the caller allows it; by default it counts as
        // Bogus, just as Failed does.
        const bool insecure = link.Result == Unsupported && unsupportedIsInsecure;
        verdict_.Security = insecure ? TDnssecSecurity::Insecure : TDnssecSecurity::Bogus;
        verdict_.Reason = link.Text;
        decided_ = true;
        return false;
    }

    TDnssecVerdict Bogus(std::span<const std::uint8_t> zone, TDnssecLinkKind kind, std::string text) {
        // The Failed link makes Take set the verdict and its reason, so nothing more is needed
        // here.
        Take({kind, Failed, WireNameText(zone), std::move(text)});
        return Verdict();
    }

    // Adds no link of its own: the link of the proof that justifies it has to be taken first.
    TDnssecVerdict Insecure(std::string proof) {
        verdict_.Security = TDnssecSecurity::Insecure;
        verdict_.Reason = std::move(proof);
        decided_ = true;
        return Verdict();
    }

    // Takes effect only while nothing is decided. A caller may therefore ignore the result of a
    // last Take and still end with Secure(): an Insecure or Bogus verdict stays as it is.
    TDnssecVerdict Secure() {
        if (!decided_) {
            verdict_.Security = TDnssecSecurity::Secure;
            verdict_.Reason.clear();
        }
        return Verdict();
    }

    TDnssecVerdict Verdict() const { return verdict_; }
    std::int64_t Now() const { return now_; }

private:
    std::int64_t now_;
    TDnssecVerdict verdict_;
    // Set with every Insecure or Bogus verdict; Secure() reads it so as not to overwrite one.
    bool decided_ = false;
};

// The pointer leads into input.Zones, so it is good only as long as input is; null when the chain
// has no such zone.
const TChainZone* FindZone(const TValidationInput& input, std::span<const std::uint8_t> name) {
    for (const TChainZone& zone : input.Zones)
        if (SameName(zone.Zone, name)) return &zone;
    return nullptr;
}

// The zone that signed the answer: of its RRSIGs' signers above the name, the
// deepest that the chain holds keys for (an RRSIG added by anyone else must
// not steer the walk away from the zone that did sign), else the first;
// without RRSIGs, the denial's zone, or the deepest zone of the chain above
// the name.
TWireName SignerOf(const TValidationInput& input, std::span<const std::uint8_t> name,
                   std::span<const std::uint8_t> anchor) {
    TWireName first;
    TWireName deepestKnown;
    for (const TDnssecRecord& signature : input.Answer.Signatures) {
        const std::optional<TRrsigData> rrsig = ReadRrsigData(signature.Data);
        // Signatures that cannot be read or that cover another type have no say. An answer without
        // records skips them all, which leaves the choice to the denial or the zones below.
        if (!rrsig || input.Answer.Records.empty() || rrsig->TypeCovered != input.Answer.Records.front().Type) continue;
        if (first.empty()) first = rrsig->SignerName;
        const bool known = SameName(rrsig->SignerName, anchor) || FindZone(input, rrsig->SignerName) != nullptr;
        if (known && IsAtOrBelow(name, rrsig->SignerName) &&
            (deepestKnown.empty() || LabelCount(rrsig->SignerName) > LabelCount(deepestKnown)))
            deepestKnown = rrsig->SignerName;
    }
    if (!deepestKnown.empty()) return deepestKnown;
    if (!first.empty()) return first;
    if (input.Denial) return input.Denial->Zone;
    TWireName deepest;
    for (const TChainZone& zone : input.Zones)
        if (IsAtOrBelow(name, zone.Zone) && (deepest.empty() || LabelCount(zone.Zone) > LabelCount(deepest)))
            deepest = zone.Zone;
    return deepest;
}

// The zones of the chain from below the anchor's down to the signer's, in order.
std::vector<const TChainZone*> ZonesBelow(const TValidationInput& input, std::span<const std::uint8_t> anchor,
                                          std::span<const std::uint8_t> signer) {
    // For the anchor "." and the signer example.test., this keeps test. and example.test. but
    // drops a sibling such as other.test., which is not above the signer.
    std::vector<const TChainZone*> path;
    for (const TChainZone& zone : input.Zones)
        if (!SameName(zone.Zone, anchor) && IsAtOrBelow(zone.Zone, anchor) && IsAtOrBelow(signer, zone.Zone))
            path.push_back(&zone);
    // The zones may come in any order, but each one's DS is checked with the keys of the zone
    // before it. All of them lie on the one path up from the signer, so fewer labels means nearer
    // the anchor.
    std::sort(path.begin(), path.end(),
              [](const TChainZone* a, const TChainZone* b) { return LabelCount(a->Zone) < LabelCount(b->Zone); });
    return path;
}

std::vector<TDnssecRecord> OfType(std::span<const TDnssecRecord> records, std::uint16_t type) {
    std::vector<TDnssecRecord> found;
    for (const TDnssecRecord& record : records)
        if (record.Type == type) found.push_back(record);
    return found;
}

// Whether every record of rrset is of type and owned by zone; where one is
// not, the walk is decided: records of another name must not stand in for
// the zone's own.
bool OfZone(const TSignedRRset& rrset, std::uint16_t type, std::span<const std::uint8_t> zone, TChainWalk& walk) {
    // An RRset without records passes; callers deal with emptiness themselves.
    for (const TDnssecRecord& record : rrset.Records) {
        if (record.Type == type && SameName(record.Owner, zone)) continue;
        walk.Bogus(zone, type == DsType ? TDnssecLinkKind::DsToDnskey : TDnssecLinkKind::RrsigToRRset,
                   "the " + TypeText(type) + " RRset of " + WireNameText(zone) + " holds " +
                       WireNameText(record.Owner) + " " + TypeText(record.Type));
        return false;
    }
    return true;
}

// The anchor's zone's keys, trusted: those its DS records name, or its own
// DNSKEY records, and then the whole DNSKEY RRset they sign. Empty when the
// walk decided.
std::vector<TDnssecRecord> TrustAnchorKeys(const TValidationInput& input, std::span<const std::uint8_t> anchor,
                                           TChainWalk& walk) {
    const std::string anchorText = "the trust anchor";
    const TChainZone* zone = FindZone(input, anchor);
    const std::vector<TDnssecRecord> anchorDs = OfType(input.TrustAnchors, DsType);
    const std::vector<TDnssecRecord> anchorKeys = OfType(input.TrustAnchors, DnskeyType);
    std::vector<TDnssecRecord> named;
    if (zone != nullptr && !OfZone(zone->Dnskeys, DnskeyType, anchor, walk)) return {};
    // One DS record among the anchors settles the way taken: DNSKEY anchors are then not
    // consulted.
    if (!anchorDs.empty()) {
        if (zone == nullptr || zone->Dnskeys.Records.empty()) {
            walk.Bogus(anchor, TDnssecLinkKind::TrustAnchor, "no DNSKEY RRset of " + WireNameText(anchor) + " to match the trust anchor to");
            return {};
        }
        TDsMatch match = MatchDsToKeys(anchorDs, zone->Dnskeys.Records, anchor, anchorText);
        // Relabelled so that the verdict shows this as the anchor's link, not as a DS at a zone
        // cut.
        match.Link.Kind = TDnssecLinkKind::TrustAnchor;
        if (!walk.Take(match.Link, true)) return {};
        named = std::move(match.Keys);
    } else {
        // One readable key of a supported algorithm is enough to go on. With none the zone cannot
        // be checked at all, which gives Insecure rather than Bogus.
        bool anyChecked = false;
        for (const TDnssecRecord& key : anchorKeys) {
            const std::optional<TDnskeyData> data = ReadDnskeyData(key.Data);
            if (data && IsSupportedDnssecAlgorithm(data->Algorithm)) anyChecked = true;
        }
        if (!anyChecked) {
            walk.Take({TDnssecLinkKind::TrustAnchor, Unsupported, WireNameText(anchor),
                       "the trust anchor's keys for " + WireNameText(anchor) + " are all of algorithms that cannot be checked"},
                      true);
            return {};
        }
        // A key given as the anchor is trusted as it is; the zone's DNSKEY
        // RRset, when there is one, must hold it and be signed by it.
        if (zone == nullptr || zone->Dnskeys.Records.empty()) {
            walk.Take({TDnssecLinkKind::TrustAnchor, Passed, WireNameText(anchor),
                       "the trust anchor's DNSKEY records for " + WireNameText(anchor) + " are trusted as given"});
            return anchorKeys;
        }
        // Matches the key data byte for byte and the owner as a name, keeping the zone's own
        // copies as the keys that must sign the RRset.
        for (const TDnssecRecord& key : anchorKeys)
            for (const TDnssecRecord& own : zone->Dnskeys.Records)
                if (own.Data == key.Data && SameName(own.Owner, key.Owner)) named.push_back(own);
        if (named.empty()) {
            walk.Bogus(anchor, TDnssecLinkKind::TrustAnchor,
                       "the DNSKEY RRset of " + WireNameText(anchor) + " holds none of the trust anchor's keys");
            return {};
        }
        walk.Take({TDnssecLinkKind::TrustAnchor, Passed, WireNameText(anchor),
                   "the DNSKEY RRset of " + WireNameText(anchor) + " holds the trust anchor's key"});
    }
    // zone is not null here, since both branches above return without one. Only the named keys may
    // sign the RRset; once one of them has, trust extends to every key in it, including those the
    // anchor does not name.
    TDnssecLink signedByNamed = CheckRRsetSignatures(zone->Dnskeys, named, anchor, walk.Now());
    if (signedByNamed.Result != Passed && signedByNamed.Text.starts_with("no RRSIG"))
        signedByNamed.Text = "no RRSIG for " + WireNameText(anchor) + " DNSKEY by a key the trust anchor names";
    if (!walk.Take(signedByNamed)) return {};
    return zone->Dnskeys.Records;
}

// The keys of zone, trusted through its DS RRset in parent, whose keys are
// trusted; empty when the walk decided (bogus, or insecure below a cut).
std::vector<TDnssecRecord> ChildKeys(const TChainZone& zone, std::span<const std::uint8_t> parent,
                                     std::span<const TDnssecRecord> parentKeys, TChainWalk& walk) {
    const std::string parentText = WireNameText(parent);
    const std::string zoneText = WireNameText(zone.Zone);
    // Without a DS no trusted key can follow, so this branch always returns empty: Bogus without a
    // valid proof, Insecure with one.
    if (zone.Ds.Records.empty()) {
        if (!zone.NoDs) {
            walk.Bogus(parent, TDnssecLinkKind::DsToDnskey,
                       "no DS for " + zoneText + " in " + parentText + ", and no proof that there is none");
            return {};
        }
        const TDnssecLink proof = CheckDenialProof(*zone.NoDs, parentKeys, parent, walk.Now());
        // A proof that passes still ends the chain as Insecure, because an unsigned delegation is
        // what it proves. An Unsupported one gets the same verdict from Take itself, and a failed
        // one makes the walk Bogus.
        if (walk.Take(proof, true)) walk.Insecure(proof.Text);
        return {};
    }
    // Owners and types are checked before any signature, so that correctly signed records of
    // another name cannot serve as this zone's.
    if (!OfZone(zone.Ds, DsType, zone.Zone, walk) || !OfZone(zone.Dnskeys, DnskeyType, zone.Zone, walk)) return {};
    // The DS RRset belongs to the parent's side of the cut, hence the parent's keys. Unsupported
    // is not excused here, unlike in the match of DS to keys below.
    if (!walk.Take(CheckRRsetSignatures(zone.Ds, parentKeys, parent, walk.Now()))) return {};
    TDsMatch match = MatchDsToKeys(zone.Ds.Records, zone.Dnskeys.Records, zone.Zone, parentText);
    if (!walk.Take(match.Link, true)) return {};
    // Only keys that a DS matched may vouch for the DNSKEY RRset; the rest become trusted through
    // that signature.
    TDnssecLink selfSigned = CheckRRsetSignatures(zone.Dnskeys, match.Keys, zone.Zone, walk.Now());
    if (selfSigned.Result != Passed && selfSigned.Text.starts_with("no RRSIG"))
        selfSigned.Text = "no RRSIG for " + zoneText + " DNSKEY by a key the DS names";
    if (!walk.Take(selfSigned)) return {};
    return zone.Dnskeys.Records;
}

// Whether the answer was expanded from a wildcard: its RRSIG counts fewer
// labels than its owner has.
bool ExpandedFromWildcard(const TSignedRRset& answer) {
    if (answer.Records.empty()) return false;
    const TDnssecRecord& first = answer.Records.front();
    const std::size_t ownerLabels = LabelCount(first.Owner) - (IsWildcardName(first.Owner) ? 1 : 0);
    for (const TDnssecRecord& signature : answer.Signatures) {
        const std::optional<TRrsigData> rrsig = ReadRrsigData(signature.Data);
        if (rrsig && rrsig->TypeCovered == first.Type && rrsig->Labels < ownerLabels) return true;
    }
    return false;
}

}  // namespace

TDnssecLink CheckDenialProof(const TSignedDenial& proof, std::span<const TDnssecRecord> keys,
                             std::span<const std::uint8_t> zone, std::int64_t now) {
    // Ties the proof to the zone whose keys are passed in, so that one zone's denial cannot answer
    // for another.
    if (!SameName(proof.Zone, zone))
        return {TDnssecLinkKind::Denial, Failed, WireNameText(zone),
                "the proof of nonexistence is of " + WireNameText(proof.Zone) + ", not of " + WireNameText(zone)};
    for (const TSignedRRset& rrset : proof.RRsets) {
        TDnssecLink link = CheckRRsetSignatures(rrset, keys, proof.Zone, now);
        if (link.Result != Passed) {
            link.Kind = TDnssecLinkKind::Denial;
            // Even an Unsupported signature becomes Failed. Callers turn Unsupported into
            // Insecure, and that must stay reserved for what a signed proof itself concludes.
            link.Result = Failed;
            return link;
        }
    }
    const TDenialProof& found = proof.Proof;
    // With no RRsets the loop above has checked nothing, so a claim to be proven has no signature
    // behind it.
    if (proof.RRsets.empty() && found.Proven)
        return {TDnssecLinkKind::Denial, Failed, WireNameText(proof.Zone), "a proof of nonexistence without records"};
    // Not proven comes first: an opt-out span or too many iterations soften only a conclusion that
    // holds.
    const TDnssecLinkResult result = !found.Proven                            ? Failed
                                     : found.OptOut || found.TooManyIterations ? Unsupported
                                                                               : Passed;
    return {TDnssecLinkKind::Denial, result, WireNameText(proof.Zone), DenialProofText(found)};
}

TDnssecVerdict ValidateAnswer(const TValidationInput& input) {
    TChainWalk walk(input.Now);
    // The owner of the records received comes before the name asked, so the checks below are about
    // the name that was actually signed.
    const TWireName name = input.Answer.Records.empty() ? input.QueryName : input.Answer.Records.front().Owner;
    if (input.TrustAnchors.empty())
        return walk.Bogus(name, TDnssecLinkKind::TrustAnchor, "no trust anchor");
    // The first record's owner stands for all; the loop makes sure that the others agree with it.
    const TWireName anchor = input.TrustAnchors.front().Owner;
    for (const TDnssecRecord& record : input.TrustAnchors)
        if (!SameName(record.Owner, anchor) || (record.Type != DsType && record.Type != DnskeyType))
            return walk.Bogus(anchor, TDnssecLinkKind::TrustAnchor,
                              "the trust anchor holds records other than DS and DNSKEY of " + WireNameText(anchor));
    if (!IsAtOrBelow(name, anchor))
        return walk.Bogus(anchor, TDnssecLinkKind::TrustAnchor,
                          WireNameText(name) + " lies outside " + WireNameText(anchor) + ", the trust anchor's zone");
    const TWireName signer = SignerOf(input, name, anchor);
    // The signer must lie between the anchor and the name, both ends included, or no path of zone
    // cuts could join them.
    if (signer.empty() || !IsAtOrBelow(signer, anchor) || !IsAtOrBelow(name, signer))
        return walk.Bogus(anchor, TDnssecLinkKind::RrsigToRRset,
                          "no zone between " + WireNameText(anchor) + " and " + WireNameText(name) + " signs the answer");

    std::vector<TDnssecRecord> keys = TrustAnchorKeys(input, anchor, walk);
    if (keys.empty()) return walk.Verdict();
    TWireName parent = anchor;
    // keys and parent move down together: at each turn keys are the trusted keys of parent. The
    // loop does not run when the anchor's zone signs the answer itself.
    for (const TChainZone* zone : ZonesBelow(input, anchor, signer)) {
        keys = ChildKeys(*zone, parent, keys, walk);
        if (keys.empty()) return walk.Verdict();
        parent = zone->Zone;
    }
    // Catches a chain that stops short: with the signer example.test. and only test. among the
    // zones, parent is still test. here, and its keys must not be used for the signer's records.
    if (!SameName(parent, signer))
        return walk.Bogus(parent, TDnssecLinkKind::DsToDnskey,
                          "no DS and DNSKEY records lead from " + WireNameText(parent) + " to " + WireNameText(signer));

    if (input.Answer.Records.empty()) {
        if (!input.Denial)
            return walk.Bogus(signer, TDnssecLinkKind::Denial,
                              "no answer for " + WireNameText(name) + " " + TypeText(input.QueryType) +
                                  ", and no proof that there is none");
        // The result can be ignored, since Secure() leaves a verdict that the proof has decided
        // untouched.
        walk.Take(CheckDenialProof(*input.Denial, keys, signer, input.Now), true);
        return walk.Secure();
    }
    // An answer signature that cannot be checked is Bogus at this point, as the chain above it has
    // already shown the zone to be signed.
    if (!walk.Take(CheckRRsetSignatures(input.Answer, keys, signer, input.Now))) return walk.Verdict();
    if (ExpandedFromWildcard(input.Answer)) {
        if (!input.Denial)
            return walk.Bogus(signer, TDnssecLinkKind::Denial,
                              WireNameText(name) + " was expanded from a wildcard, without a proof that no closer name exists");
        // The signature on the expanded answer holds for every name the wildcard could cover, so
        // the proof has to rule out a closer match. An opt-out proof lowers the verdict to
        // Insecure.
        walk.Take(CheckDenialProof(*input.Denial, keys, signer, input.Now), true);
    }
    return walk.Secure();
}

}  // namespace quenvar
