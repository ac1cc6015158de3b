#pragma once
// Proofs that something does not exist (RFC 4035, 5.4; RFC 5155, 8; RFC
// 6840, 4): from the NSEC or NSEC3 records of a reply, whose signatures were
// checked before, whether they prove that a name does not exist (NXDOMAIN),
// that it has no data of a type (NODATA), that a delegation has no DS (an
// unsigned child: insecure), or that a wildcard answer was right to be
// synthesised. Pure: records in, a proof out, and every proof says which
// record showed what, or why it fails.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Bytes.h"
#include "NameOrder.h"

namespace quenvar {

class TResultRecord;

// An NSEC record as the proofs read it.
struct TDenialNsec {
    TNameLabels Owner;
    TNameLabels Next;
    std::vector<std::uint16_t> Types;
};

// The opt-out flag of NSEC3 (RFC 5155, 3.1.2.1): the span it covers may hold
// unsigned delegations that have no NSEC3 of their own.
inline constexpr std::uint8_t Nsec3OptOut = 0x01;

// An NSEC3 record as the proofs read it.
struct TDenialNsec3 {
    TNameLabels Owner;  // the hashed label, then the zone's labels
    std::uint8_t HashAlgorithm = 0;
    std::uint8_t Flags = 0;
    std::uint16_t Iterations = 0;
    TBytes Salt;
    TBytes NextHashed;
    std::vector<std::uint16_t> Types;
};

// The denial records of one reply; a proof reads the NSEC records when there
// are any, the NSEC3 records otherwise.
struct TDenialRecords {
    std::vector<TDenialNsec> Nsec;
    std::vector<TDenialNsec3> Nsec3;
};

// The NSEC and NSEC3 records among records, each read from its decoded fields;
// records of other types, and ones whose data were not decoded, are left out.
TDenialRecords DenialRecordsOf(std::span<const TResultRecord* const> records);

// What a proof found.
struct TDenialProof {
    bool Proven = false;
    // Proven only as far as an opt-out span goes: an unsigned delegation may
    // lie there, so what it proves is insecure, not secure.
    bool OptOut = false;
    // NSEC3 records were left out for iterations too costly to hash: RFC
    // 9276 (3.2) lets a validator call such an answer insecure, not bogus.
    bool TooManyIterations = false;
    // What each record used showed, in the order checked
    // ("NSEC a.example.test. -> c.example.test. covers b.example.test.").
    std::vector<std::string> Findings;
    // Why the proof fails ("no NSEC covers nx.example.test."); empty when proven.
    std::string Failure;
};

// What the proof shows, for a verdict's words: its findings, one after the
// other, when proven; why it fails otherwise.
std::string DenialProofText(const TDenialProof& proof);

// NXDOMAIN: no record covers or matches name, and no wildcard could have answered.
TDenialProof ProveNameError(const TDenialRecords& records, const TNameLabels& name);

// NODATA: name exists without type and without a CNAME; or name is an empty
// non-terminal; or a wildcard that would answer has no type. For type DS, the
// parent side's record; with NSEC3, an opt-out span over an unsigned delegation.
TDenialProof ProveNoData(const TDenialRecords& records, const TNameLabels& name, std::uint16_t type);

// A referral to an unsigned child: delegation has NS and no DS (and no SOA,
// which would be the child's own apex record); with NSEC3, or an opt-out span
// covers it.
TDenialProof ProveNoDs(const TDenialRecords& records, const TNameLabels& delegation);

// An answer synthesised from the wildcard at closestEncloser (the wildcard's
// parent, as the answer's RRSIG labels count says): the next closer name to
// name does not exist, so no name closer than the wildcard could have answered.
TDenialProof ProveWildcardAnswer(const TDenialRecords& records, const TNameLabels& name,
                                 const TNameLabels& closestEncloser);

// The same proofs by one kind of record alone (DnssecDenial.cpp picks the kind).
TDenialProof ProveNameErrorByNsec(std::span<const TDenialNsec> records, const TNameLabels& name);
TDenialProof ProveNoDataByNsec(std::span<const TDenialNsec> records, const TNameLabels& name, std::uint16_t type);
TDenialProof ProveNoDsByNsec(std::span<const TDenialNsec> records, const TNameLabels& delegation);
TDenialProof ProveWildcardAnswerByNsec(std::span<const TDenialNsec> records, const TNameLabels& name,
                                       const TNameLabels& closestEncloser);
TDenialProof ProveNameErrorByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& name);
TDenialProof ProveNoDataByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& name, std::uint16_t type);
TDenialProof ProveNoDsByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& delegation);
TDenialProof ProveWildcardAnswerByNsec3(std::span<const TDenialNsec3> records, const TNameLabels& name,
                                        const TNameLabels& closestEncloser);

}  // namespace quenvar
