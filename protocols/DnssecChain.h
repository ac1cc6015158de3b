#pragma once
// DNSSEC validation of one answer, pure: the trust anchor, for every zone from
// the anchor's down to the answer's signer its DNSKEY RRset and the DS RRset
// at its cut in the parent (each with RRSIGs), and the answer RRset with its
// RRSIGs, in; a verdict with every link out (RFC 4033 to 4035, 6840).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DnssecDenial.h"
#include "DnssecRecord.h"
#include "DnssecVerdict.h"

namespace quenvar {

// A proof that something does not exist: what the NSEC and NSEC3 logic
// concluded (DnssecDenial.h), and the RRsets it rests on, whose RRSIGs the
// chain checks with the keys of the zone that holds them.
struct TSignedDenial {
    TWireName Zone;                    // the zone whose NSEC or NSEC3 records these are
    std::vector<TSignedRRset> RRsets;  // NSEC or NSEC3 RRsets with their RRSIGs
    TDenialProof Proof;
};

// One zone of the chain.
struct TChainZone {
    TWireName Zone;
    TSignedRRset Dnskeys;  // the zone's DNSKEY RRset and its RRSIGs
    // The DS RRset at the zone's cut, in its parent, and the RRSIGs over it;
    // not needed for the trust anchor's own zone.
    TSignedRRset Ds;
    // Where Ds holds no records: the parent's proof that there are none,
    // which makes the zone, and everything below it, insecure.
    std::optional<TSignedDenial> NoDs;
};

struct TValidationInput {
    // DS or DNSKEY records, all of one owner: the zone the chain starts at.
    std::vector<TDnssecRecord> TrustAnchors;
    // The zones from the anchor's down to the answer's signer, in any order.
    std::vector<TChainZone> Zones;
    // The answer RRset and its RRSIGs; no records for an answer that is a
    // denial (NXDOMAIN, or no data of the type asked).
    TSignedRRset Answer;
    // The name and type asked, for a denial's words and its zone.
    TWireName QueryName;
    std::uint16_t QueryType = 0;
    // The proof of the denial, or of an answer expanded from a wildcard
    // (that no closer name exists, RFC 4035, 5.3.4).
    std::optional<TSignedDenial> Denial;
    std::int64_t Now = 0;  // seconds since 1970, UTC
};

TDnssecVerdict ValidateAnswer(const TValidationInput& input);

// Where the NSEC and NSEC3 proofs plug in: checks that the proof is of zone,
// checks its RRsets with the zone's trusted keys, and takes its conclusion,
// giving the Denial link: Unsupported for a proof that holds only as far as
// an opt-out span or too costly NSEC3 records go, which makes it insecure.
TDnssecLink CheckDenialProof(const TSignedDenial& proof, std::span<const TDnssecRecord> keys,
                             std::span<const std::uint8_t> zone, std::int64_t now);

}  // namespace quenvar
