// The denial proofs by NSEC (RFC 4035, 5.4; RFC 6840, 4.1 and 4.3): each
// record says that no name lies between its owner and its next name in the
// canonical order, and which types its owner has.

#include <algorithm>

#include "DenialBitMaps.h"
#include "DnssecDenial.h"

namespace quenvar {

using denial::Has;

namespace {

std::string Describe(const TDenialNsec& nsec) {
    return "NSEC " + NameForMessages(nsec.Owner) + " -> " + NameForMessages(nsec.Next);
}

// Whether nsec's span holds name: after the owner and before the next name;
// the zone's last record, whose next name is the apex, holds every name of
// the zone after its owner.
bool SpanHolds(const TDenialNsec& nsec, const TNameLabels& name) {
    if (CompareCanonically(name, nsec.Owner) <= 0) return false;
    if (CompareCanonically(nsec.Owner, nsec.Next) < 0) return CompareCanonically(name, nsec.Next) < 0;
    return IsAtOrBelow(name, nsec.Next);
}

// A record at a zone cut (NS without SOA) or a DNAME speaks for no name
// below its owner: those belong to the child, or are redirected.
bool SpeaksForBelowOwner(const TDenialNsec& nsec) {
    return !denial::IsDelegation(nsec.Types) && !Has(nsec.Types, denial::TypeDNAME);
}

const TDenialNsec* Matching(std::span<const TDenialNsec> records, const TNameLabels& name) {
    for (const TDenialNsec& nsec : records)
        if (SameName(nsec.Owner, name)) return &nsec;
    return nullptr;
}

// The record whose span holds name, and that may speak for it. When only a
// record at a cut above name holds it, why that one does not count goes
// into excuse.
const TDenialNsec* Covering(std::span<const TDenialNsec> records, const TNameLabels& name, std::string& excuse) {
    for (const TDenialNsec& nsec : records) {
        if (!SpanHolds(nsec, name)) continue;
        if (IsAtOrBelow(name, nsec.Owner) && !SpeaksForBelowOwner(nsec)) {
            excuse = " (" + Describe(nsec) + " is at a zone cut or a DNAME above it, and speaks for no name below)";
            continue;
        }
        return &nsec;
    }
    return nullptr;
}

TDenialProof Failed(TDenialProof proof, std::string why) {
    proof.Proven = false;
    proof.Failure = std::move(why);
    return proof;
}

TDenialProof Succeeded(TDenialProof proof) {
    proof.Proven = true;
    return proof;
}

// The closest encloser that a covering record shows for name: the longest
// ancestor of name that the owner or the next name lies at or below.
TNameLabels ClosestEncloser(const TDenialNsec& covering, const TNameLabels& name) {
    TNameLabels byOwner = CommonAncestor(name, covering.Owner);
    TNameLabels byNext = CommonAncestor(name, covering.Next);
    return byOwner.size() >= byNext.size() ? byOwner : byNext;
}

// That no name is where name is: a record covers it, and none lies below it
// (which would make name an empty non-terminal).
bool ProveNameAbsent(std::span<const TDenialNsec> records, const TNameLabels& name, TDenialProof& proof,
                     const TDenialNsec*& covering) {
    std::string excuse;
    covering = Covering(records, name, excuse);
    if (covering == nullptr) {
        proof.Failure = "no NSEC covers " + NameForMessages(name) + excuse;
        return false;
    }
    if (IsAtOrBelow(covering->Next, name)) {
        proof.Failure = Describe(*covering) + " shows that " + NameForMessages(name) +
                        " is an empty non-terminal, which exists";
        return false;
    }
    proof.Findings.push_back(Describe(*covering) + " covers " + NameForMessages(name));
    return true;
}

// That no wildcard at closestEncloser exists to answer.
bool ProveWildcardAbsent(std::span<const TDenialNsec> records, const TNameLabels& closestEncloser,
                         TDenialProof& proof) {
    const TNameLabels wildcard = WildcardAt(closestEncloser);
    if (const TDenialNsec* match = Matching(records, wildcard)) {
        proof.Failure = Describe(*match) + " shows that the wildcard " + NameForMessages(wildcard) +
                        " exists, so it would have answered";
        return false;
    }
    std::string excuse;
    const TDenialNsec* covering = Covering(records, wildcard, excuse);
    if (covering == nullptr) {
        proof.Failure = "no NSEC covers the wildcard " + NameForMessages(wildcard) + excuse;
        return false;
    }
    proof.Findings.push_back(Describe(*covering) + " covers the wildcard " + NameForMessages(wildcard));
    return true;
}

}  // namespace

TDenialProof ProveNameErrorByNsec(std::span<const TDenialNsec> records, const TNameLabels& name) {
    TDenialProof proof;
    if (const TDenialNsec* match = Matching(records, name))
        return Failed(proof, Describe(*match) + " shows that " + NameForMessages(name) + " exists");
    const TDenialNsec* covering = nullptr;
    if (!ProveNameAbsent(records, name, proof, covering)) return proof;
    const TNameLabels encloser = ClosestEncloser(*covering, name);
    proof.Findings.push_back("the closest encloser is " + NameForMessages(encloser));
    if (!ProveWildcardAbsent(records, encloser, proof)) return proof;
    return Succeeded(proof);
}

TDenialProof ProveNoDataByNsec(std::span<const TDenialNsec> records, const TNameLabels& name, std::uint16_t type) {
    TDenialProof proof;
    if (const TDenialNsec* match = Matching(records, name)) {
        const std::string why = denial::WhyNotNoData(Describe(*match), match->Types, type, name.empty());
        if (!why.empty()) return Failed(proof, why);
        proof.Findings.push_back(Describe(*match) + " has neither " + TypeMnemonic(type) + " nor CNAME");
        return Succeeded(proof);
    }
    std::string excuse;
    const TDenialNsec* covering = Covering(records, name, excuse);
    if (covering == nullptr)
        return Failed(proof, "no NSEC matches or covers " + NameForMessages(name) + excuse);
    // A name between owner and next with the next name below it: an empty
    // non-terminal, which has no data of any type (RFC 4035, 3.1.3.2).
    if (IsAtOrBelow(covering->Next, name)) {
        proof.Findings.push_back(Describe(*covering) + " shows that " + NameForMessages(name) +
                                 " is an empty non-terminal");
        return Succeeded(proof);
    }
    // Otherwise the name does not exist, and the wildcard that answers for it
    // lacks the type (RFC 4035, 3.1.3.4).
    proof.Findings.push_back(Describe(*covering) + " covers " + NameForMessages(name));
    const TNameLabels encloser = ClosestEncloser(*covering, name);
    const TNameLabels wildcard = WildcardAt(encloser);
    const TDenialNsec* atWildcard = Matching(records, wildcard);
    if (atWildcard == nullptr)
        return Failed(proof, "no NSEC matches " + NameForMessages(name) + " or the wildcard " +
                                 NameForMessages(wildcard) + " that would answer for it");
    const std::string why = denial::WhyNotNoData(Describe(*atWildcard), atWildcard->Types, type, false);
    if (!why.empty()) return Failed(proof, why);
    proof.Findings.push_back(Describe(*atWildcard) + ", the wildcard, has neither " + TypeMnemonic(type) +
                             " nor CNAME");
    return Succeeded(proof);
}

TDenialProof ProveNoDsByNsec(std::span<const TDenialNsec> records, const TNameLabels& delegation) {
    TDenialProof proof;
    const TDenialNsec* match = Matching(records, delegation);
    if (match == nullptr) return Failed(proof, "no NSEC for " + NameForMessages(delegation) + " shows its lack of DS");
    const std::string what = Describe(*match);
    if (Has(match->Types, denial::TypeDS)) return Failed(proof, what + " has DS in its bit map");
    if (!Has(match->Types, denial::TypeNS))
        return Failed(proof, what + " has no NS in its bit map: there is no delegation");
    if (Has(match->Types, denial::TypeSOA))
        return Failed(proof, what + " has SOA in its bit map: it is the child zone's, which cannot speak for DS");
    proof.Findings.push_back(what + " has NS and no DS: the delegation is unsigned");
    return Succeeded(proof);
}

TDenialProof ProveWildcardAnswerByNsec(std::span<const TDenialNsec> records, const TNameLabels& name,
                                       const TNameLabels& closestEncloser) {
    TDenialProof proof;
    if (!IsAtOrBelow(name, closestEncloser) || name.size() == closestEncloser.size())
        return Failed(proof, NameForMessages(name) + " is not below the wildcard's parent " +
                                 NameForMessages(closestEncloser));
    const TNameLabels nextCloser = Suffix(name, closestEncloser.size() + 1);
    const TDenialNsec* covering = nullptr;
    if (!ProveNameAbsent(records, nextCloser, proof, covering)) return proof;
    return Succeeded(proof);
}

}  // namespace quenvar
