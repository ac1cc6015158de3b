// The denial proofs by NSEC3 (RFC 5155, 8): each record says that no name
// whose hash lies between its owner's hash and the next hash exists, and
// which types the name of its owner's hash has. A name is matched or covered
// by hashing it with the record's own salt and iterations.

#include <algorithm>
#include <map>

#include "Base32Hex.h"
#include "DenialBitMaps.h"
#include "DnssecDenial.h"
#include "Nsec3Hash.h"

namespace quenvar {

using denial::Has;

namespace {

// More iterations than this cost a validator too much to hash for every name
// asked; records with more prove nothing here (RFC 9276, 3.2).
constexpr std::uint16_t MostIterations = 150;

// A record ready for comparing: its owner's hash and its zone.
struct THashedRecord {
    const TDenialNsec3* Record;
    TBytes OwnerHash;
    TNameLabels Zone;
};

// The hashes of the names a proof asks about, each worked out once for each
// salt and iteration count.
class TNameHashes {
public:
    const TBytes& Of(const TNameLabels& name, const TDenialNsec3& record) {
        std::string key = NameForMessages(name) + '/' + std::to_string(record.Iterations) + '/';
        key.append(record.Salt.begin(), record.Salt.end());
        auto found = hashes_.find(key);
        if (found == hashes_.end()) found = hashes_.emplace(key, Nsec3Hash(name, record.Salt, record.Iterations)).first;
        return found->second;
    }

private:
    std::map<std::string, TBytes> hashes_;
};

bool SameParameters(const THashedRecord& first, const TNameLabels& zone, const TDenialNsec3& record) {
    return SameName(first.Zone, zone) && first.Record->Iterations == record.Iterations &&
           first.Record->Salt == record.Salt;
}

std::string Describe(const THashedRecord& hashed) {
    return "NSEC3 " + NameForMessages(hashed.Record->Owner) + " -> " + Nsec3OwnerLabel(hashed.Record->NextHashed);
}

// Whether the hash lies strictly within the record's span; the last record
// of the chain, whose next hash is the first, wraps around.
bool SpanHolds(const THashedRecord& hashed, const TBytes& hash) {
    const TBytes& owner = hashed.OwnerHash;
    const TBytes& next = hashed.Record->NextHashed;
    if (owner < next) return owner < hash && hash < next;
    return hash > owner || hash < next;
}

// What one proof works with: the records it may use and the names' hashes.
class TNsec3Proof {
public:
    explicit TNsec3Proof(std::span<const TDenialNsec3> records) {
        for (const TDenialNsec3& record : records) {
            // Only SHA-1 and the opt-out flag are defined; any other record
            // is left out (RFC 5155, 8.1 and 8.2).
            if (record.HashAlgorithm != Nsec3Sha1 || (record.Flags & ~Nsec3OptOut) != 0 || record.Owner.empty())
                continue;
            std::optional<TBytes> hash = Base32HexDecode(record.Owner.front());
            if (!hash) continue;
            if (record.Iterations > MostIterations) {
                tooCostly_ = "NSEC3 " + NameForMessages(record.Owner) + " has " + std::to_string(record.Iterations) +
                             " iterations, more than the " + std::to_string(MostIterations) + " hashed here";
                continue;
            }
            TNameLabels zone(record.Owner.begin() + 1, record.Owner.end());
            // A zone's chain is made with one salt and iteration count (its
            // NSEC3PARAM's), and a reply's proof comes from one zone: the
            // first record fixes both. Records of other zones or parameters are
            // left out, so that a reply cannot make the proof hash each name
            // once for every record.
            if (!records_.empty() && !SameParameters(records_.front(), zone, record)) continue;
            records_.push_back({&record, std::move(*hash), std::move(zone)});
        }
    }

    TDenialProof Result;

    // A failure that says when records were left out for their iterations.
    TDenialProof Fail(std::string why) {
        Result.Proven = false;
        Result.Failure = std::move(why);
        if (!tooCostly_.empty()) Result.Failure += " (" + tooCostly_ + ")";
        Result.TooManyIterations = !tooCostly_.empty();
        return Result;
    }

    TDenialProof Succeed() {
        Result.Proven = true;
        return Result;
    }

    const THashedRecord* Matching(const TNameLabels& name) {
        for (const THashedRecord& hashed : records_)
            if (IsAtOrBelow(name, hashed.Zone) && hashes_.Of(name, *hashed.Record) == hashed.OwnerHash) return &hashed;
        return nullptr;
    }

    const THashedRecord* Covering(const TNameLabels& name) {
        for (const THashedRecord& hashed : records_)
            if (IsAtOrBelow(name, hashed.Zone) && SpanHolds(hashed, hashes_.Of(name, *hashed.Record))) return &hashed;
        return nullptr;
    }

    // The name with its hash, for messages.
    std::string Hashed(const TNameLabels& name) {
        for (const THashedRecord& hashed : records_)
            if (IsAtOrBelow(name, hashed.Zone))
                return NameForMessages(name) + " (hash " + Nsec3OwnerLabel(hashes_.Of(name, *hashed.Record)) + ")";
        return NameForMessages(name);
    }

    // The closest encloser proof (RFC 5155, 8.3): the longest ancestor of
    // name that a record matches, below it the next closer name, which a
    // record covers. Fills encloser and nextCloser's record; false with
    // Result.Failure saying why when there is none (for Fail to finish).
    // name itself must not match.
    bool ProveClosestEncloser(const TNameLabels& name, TNameLabels& encloser, const THashedRecord*& nextCloserRecord) {
        TNameLabels nextCloser = name;
        for (std::size_t length = name.size(); length-- > 0;) {
            const TNameLabels candidate = Suffix(name, length);
            if (const THashedRecord* match = Matching(candidate)) {
                if (denial::IsDelegation(match->Record->Types) || Has(match->Record->Types, denial::TypeDNAME)) {
                    Result.Failure = Describe(*match) + " for the closest encloser " + NameForMessages(candidate) +
                                     " is at a zone cut or a DNAME, and speaks for no name below it";
                    return false;
                }
                Result.Findings.push_back(Describe(*match) + " matches the closest encloser " +
                                          NameForMessages(candidate));
                encloser = candidate;
                nextCloserRecord = Covering(nextCloser);
                if (nextCloserRecord == nullptr) {
                    Result.Failure = "no NSEC3 covers the next closer name " + Hashed(nextCloser);
                    return false;
                }
                Result.Findings.push_back(Describe(*nextCloserRecord) + " covers the next closer name " +
                                          Hashed(nextCloser));
                return true;
            }
            nextCloser = candidate;
        }
        Result.Failure = "no NSEC3 matches any ancestor of " + NameForMessages(name) + ": no closest encloser";
        return false;
    }

    // An opt-out span over the next closer name leaves unsigned delegations
    // unproven: what it proves is insecure.
    void NoteOptOut(const THashedRecord& nextCloserRecord) {
        if ((nextCloserRecord.Record->Flags & Nsec3OptOut) == 0) return;
        Result.OptOut = true;
        Result.Findings.push_back(Describe(nextCloserRecord) +
                                  " is opt-out: an unsigned delegation may lie in its span");
    }

private:
    std::vector<THashedRecord> records_;
    TNameHashes hashes_;
    std::string tooCostly_;
};

}  // namespace

TDenialProof ProveNameErrorByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& name) {
    TNsec3Proof proof(records);
    if (const THashedRecord* match = proof.Matching(name))
        return proof.Fail(Describe(*match) + " matches " + NameForMessages(name) + ": the name exists");
    TNameLabels encloser;
    const THashedRecord* nextCloser = nullptr;
    if (!proof.ProveClosestEncloser(name, encloser, nextCloser)) return proof.Fail(proof.Result.Failure);
    proof.NoteOptOut(*nextCloser);
    const TNameLabels wildcard = WildcardAt(encloser);
    if (const THashedRecord* match = proof.Matching(wildcard))
        return proof.Fail(Describe(*match) + " matches the wildcard " + NameForMessages(wildcard) +
                          ", which exists and would have answered");
    const THashedRecord* covering = proof.Covering(wildcard);
    if (covering == nullptr) return proof.Fail("no NSEC3 covers the wildcard " + proof.Hashed(wildcard));
    proof.Result.Findings.push_back(Describe(*covering) + " covers the wildcard " + proof.Hashed(wildcard));
    return proof.Succeed();
}

TDenialProof ProveNoDataByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& name, std::uint16_t type) {
    TNsec3Proof proof(records);
    if (const THashedRecord* match = proof.Matching(name)) {
        const std::string what = "NSEC3 for " + NameForMessages(name);
        const std::string why = denial::WhyNotNoData(what, match->Record->Types, type, name.empty());
        if (!why.empty()) return proof.Fail(why);
        proof.Result.Findings.push_back(Describe(*match) + " matches " + NameForMessages(name) + " and has neither " +
                                        TypeMnemonic(type) + " nor CNAME");
        return proof.Succeed();
    }
    TNameLabels encloser;
    const THashedRecord* nextCloser = nullptr;
    if (!proof.ProveClosestEncloser(name, encloser, nextCloser))
        return proof.Fail("no NSEC3 matches " + proof.Hashed(name) + ", and " + proof.Result.Failure);
    if (type == denial::TypeDS) {
        // No record for the delegation itself: only an opt-out span may hold
        // it (RFC 5155, 8.6).
        if ((nextCloser->Record->Flags & Nsec3OptOut) == 0)
            return proof.Fail("no NSEC3 matches " + proof.Hashed(name) + ", and " + Describe(*nextCloser) +
                              ", which covers the next closer name, is not opt-out");
        proof.NoteOptOut(*nextCloser);
        return proof.Succeed();
    }
    // The wildcard that would answer for the name lacks the type (RFC 5155, 8.7).
    const TNameLabels wildcard = WildcardAt(encloser);
    const THashedRecord* atWildcard = proof.Matching(wildcard);
    if (atWildcard == nullptr)
        return proof.Fail("no NSEC3 matches " + proof.Hashed(name) + " or the wildcard " + proof.Hashed(wildcard));
    const std::string why = denial::WhyNotNoData("NSEC3 for the wildcard " + NameForMessages(wildcard),
                                                 atWildcard->Record->Types, type, false);
    if (!why.empty()) return proof.Fail(why);
    proof.Result.Findings.push_back(Describe(*atWildcard) + " matches the wildcard " + NameForMessages(wildcard) +
                                    " and has neither " + TypeMnemonic(type) + " nor CNAME");
    return proof.Succeed();
}

TDenialProof ProveNoDsByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& delegation) {
    TNsec3Proof proof(records);
    if (const THashedRecord* match = proof.Matching(delegation)) {
        const std::string what = "NSEC3 for " + NameForMessages(delegation);
        const auto& types = match->Record->Types;
        if (Has(types, denial::TypeDS)) return proof.Fail(what + " has DS in its bit map");
        if (!Has(types, denial::TypeNS)) return proof.Fail(what + " has no NS in its bit map: there is no delegation");
        if (Has(types, denial::TypeSOA))
            return proof.Fail(what + " has SOA in its bit map: it is the child zone's, which cannot speak for DS");
        proof.Result.Findings.push_back(Describe(*match) + " matches " + NameForMessages(delegation) +
                                        " and has NS and no DS: the delegation is unsigned");
        return proof.Succeed();
    }
    return ProveNoDataByNsec3(records, delegation, denial::TypeDS);
}

TDenialProof ProveWildcardAnswerByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& name,
                                        const TNameLabels& closestEncloser) {
    TNsec3Proof proof(records);
    if (!IsAtOrBelow(name, closestEncloser) || name.size() == closestEncloser.size())
        return proof.Fail(NameForMessages(name) + " is not below the wildcard's parent " +
                          NameForMessages(closestEncloser));
    const TNameLabels nextCloser = Suffix(name, closestEncloser.size() + 1);
    if (const THashedRecord* match = proof.Matching(nextCloser))
        return proof.Fail(Describe(*match) + " matches the next closer name " + NameForMessages(nextCloser) +
                          ", which exists: no wildcard may answer");
    const THashedRecord* covering = proof.Covering(nextCloser);
    if (covering == nullptr) return proof.Fail("no NSEC3 covers the next closer name " + proof.Hashed(nextCloser));
    proof.Result.Findings.push_back(Describe(*covering) + " covers the next closer name " + proof.Hashed(nextCloser));
    proof.NoteOptOut(*covering);
    return proof.Succeed();
}

}  // namespace quenvar
