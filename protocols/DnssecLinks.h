#pragma once
// The two kinds of link of a DNSSEC chain, each checked on its own: an RRSIG
// to the RRset it covers (RFC 4035, 5.3), and a DS RRset to the DNSKEYs it
// names (RFC 4035, 5.2). Pure, apart from the cryptography that the crypto
// module does (DnssecCrypto.h); the clock is passed in.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "DnssecRecord.h"
#include "DnssecVerdict.h"

namespace quenvar {

// The RRSIG checks: the RRset's records all of one owner, class and type; an
// RRSIG that covers that type at that owner and class, by the zone (its
// signer's name), the owner at or below it, labels no more than the owner's,
// now within inception and expiration (serial arithmetic, RFC 4034, 3.1.5),
// and a key among keys of the zone with the RRSIG's tag and algorithm,
// protocol 3, the zone key bit set and not revoked, whose signature verifies.
// Passed as soon as one RRSIG does; otherwise the most telling failure, or
// Unsupported when every RRSIG that could have counted is of an algorithm
// that cannot be checked. At most eight signatures are checked for one
// RRset, however many RRSIGs and keys of one tag there are. keys are the
// zone's DNSKEY records that are trusted.
TDnssecLink CheckRRsetSignatures(const TSignedRRset& rrset, std::span<const TDnssecRecord> keys,
                                 std::span<const std::uint8_t> zone, std::int64_t now);

// What a DS RRset (or a trust anchor's DS records) says of a zone's keys.
struct TDsMatch {
    TDnssecLink Link;
    std::vector<TDnssecRecord> Keys;  // the DNSKEY records that a DS names by its digest
};

// Matches the DS records of parentText ("test.", or "the trust anchor") to
// the DNSKEY records of zone: a DS of a digest type (1, 2, 4) and algorithm
// that can be checked names a key of its tag and algorithm whose digest of
// owner and data it holds. Unsupported when no DS could be checked.
TDsMatch MatchDsToKeys(std::span<const TDnssecRecord> ds, std::span<const TDnssecRecord> dnskeys,
                       std::span<const std::uint8_t> zone, const std::string& parentText);

// Words of the messages, shared with the chain.
std::string TypeText(std::uint16_t type);
std::string AlgorithmName(std::uint8_t algorithm);
// A signature time as the date and time it stands for nearest to now:
// "2026-12-01 10:00:00 UTC".
std::string SignatureTimeText(std::uint32_t time, std::int64_t now);

}  // namespace quenvar
