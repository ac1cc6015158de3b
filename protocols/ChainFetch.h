#pragma once
// What a validating stub reads from the replies of a resolver, pure: the
// records of each section in DNSSEC's form, an RRset with the RRSIGs over
// it, the zone that signed them, and the proofs of nonexistence that a
// reply's authority section holds. ValidatingLookup.cpp asks the questions.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "DnssecChain.h"
#include "DnssecDenial.h"

namespace quenvar {

class TQueryResult;
class TDNSHeader;

// One reply's records as validation takes them.
struct TReplyRecords {
    std::uint16_t RCode = 0;
    std::vector<TDnssecRecord> Answer;
    std::vector<TDnssecRecord> Authority;
    TDenialRecords Denial;  // the NSEC and NSEC3 records of the authority section
};

// The answer and authority sections of a reply collected into results, told
// apart by the header's counts; records that cannot be written out in full
// are left out.
TReplyRecords ReplyRecordsOf(const TQueryResult& results, const TDNSHeader& header);

// The records of records owned by owner of type, and the RRSIGs over them.
TSignedRRset RRsetOf(std::span<const TDnssecRecord> records, std::span<const std::uint8_t> owner, std::uint16_t type);

// The NSEC and NSEC3 RRsets of records, each with its RRSIGs.
std::vector<TSignedRRset> DenialRRsets(std::span<const TDnssecRecord> records);

// The signer named by the first RRSIG in records that covers type (any type
// for 0); empty when there is none.
TWireName SignerOf(std::span<const TDnssecRecord> records, std::uint16_t type = 0);

// The RRSIG labels count of the answer's first signature, where it counts
// fewer labels than the owner: the answer was expanded from a wildcard.
std::optional<std::size_t> WildcardLabels(const TSignedRRset& answer);

// The proof that reply holds for what it denies: NXDOMAIN or NODATA for
// name and type, or the answer from a wildcard whose closest encloser has
// labels labels; none where the reply holds no NSEC or NSEC3 records.
std::optional<TSignedDenial> AnswerDenialOf(const TReplyRecords& reply, const TSignedRRset& answer,
                                            std::span<const std::uint8_t> name, std::uint16_t type);

// The parent's proof, in the reply to "zone DS", that zone has no DS.
TSignedDenial NoDsDenialOf(const TReplyRecords& reply, std::span<const std::uint8_t> zone);

}  // namespace quenvar
