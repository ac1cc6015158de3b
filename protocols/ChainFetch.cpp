/*
 * Sorts a reply's records for checking a DNSSEC chain and gathers the proof that something does
 * not exist. ReplyRecordsOf parts the records into answer and authority, and the other functions
 * pick signed sets, signers and denials out of those. AnswerDenialOf and NoDsDenialOf join three
 * things drawn from the authority records: the denial sets with their signatures, the signer's
 * zone, and the outcome of the matching proof.
 */
#include "ChainFetch.h"

#include "IdQuenvar.h"
#include "Records.h"

namespace quenvar {

namespace {

constexpr std::uint16_t NsecType = 47;
constexpr std::uint16_t Nsec3Type = 50;

// The type an RRSIG covers; 0 for one whose data are too short.
std::uint16_t CoveredType(const TDnssecRecord& signature) {
    const std::optional<TRrsigData> rrsig = ReadRrsigData(signature.Data);
    return rrsig ? rrsig->TypeCovered : 0;
}

TNameLabels LabelsOf(std::span<const std::uint8_t> name) { return NameTextLabels(WireNameText(name)); }

}  // namespace

TReplyRecords ReplyRecordsOf(const TQueryResult& results, const TDNSHeader& header) {
    TReplyRecords reply;
    reply.RCode = header.RCode();
    std::vector<const TResultRecord*> authority;
    int index = 0;
    for (const auto& record : results) {
        // Counted before any record is skipped, so that positions match the header's counts: with
        // ANCount 2 and NSCount 1, 0 and 1 are answers, 2 is authority and 3 ends the loop. The
        // results must be in message order.
        const int at = index++;
        if (at >= header.ANCount + header.NSCount) break;
        const std::optional<TDnssecRecord> taken = DnssecRecordOf(*record);
        if (!taken) continue;
        if (at < header.ANCount) {
            reply.Answer.push_back(*taken);
        } else {
            reply.Authority.push_back(*taken);
            authority.push_back(record.get());
        }
    }
    reply.Denial = DenialRecordsOf(authority);
    return reply;
}

TSignedRRset RRsetOf(std::span<const TDnssecRecord> records, std::span<const std::uint8_t> owner, std::uint16_t type) {
    TSignedRRset rrset;
    for (const TDnssecRecord& record : records) {
        if (!SameName(record.Owner, owner)) continue;
        if (record.Type == type) rrset.Records.push_back(record);
        else if (record.Type == RrsigType && CoveredType(record) == type) rrset.Signatures.push_back(record);
    }
    return rrset;
}

std::vector<TSignedRRset> DenialRRsets(std::span<const TDnssecRecord> records) {
    std::vector<TSignedRRset> rrsets;
    for (const TDnssecRecord& record : records) {
        if (record.Type != NsecType && record.Type != Nsec3Type) continue;
        bool seen = false;
        // front() exists in each set, since RRsetOf finds at least the record that the set was
        // started from.
        for (const TSignedRRset& rrset : rrsets)
            seen = seen || (rrset.Records.front().Type == record.Type && SameName(rrset.Records.front().Owner, record.Owner));
        if (!seen) rrsets.push_back(RRsetOf(records, record.Owner, record.Type));
    }
    return rrsets;
}

TWireName SignerOf(std::span<const TDnssecRecord> records, std::uint16_t type) {
    for (const TDnssecRecord& record : records) {
        // Type 0 takes a signature over any type; one too short to read is then passed over below.
        if (record.Type != RrsigType || (type != 0 && CoveredType(record) != type)) continue;
        const std::optional<TRrsigData> rrsig = ReadRrsigData(record.Data);
        if (rrsig) return rrsig->SignerName;
    }
    return {};
}

std::optional<std::size_t> WildcardLabels(const TSignedRRset& answer) {
    if (answer.Records.empty() || answer.Signatures.empty()) return std::nullopt;
    const std::optional<TRrsigData> rrsig = ReadRrsigData(answer.Signatures.front().Data);
    const std::size_t ownerLabels = LabelCount(answer.Records.front().Owner);
    // Fewer labels signed than the owner has means the name was made from a wildcard: an owner of
    // 3 labels with Labels 2 gives 2, with Labels 3 none. Only the first signature is consulted.
    if (!rrsig || rrsig->Labels >= ownerLabels) return std::nullopt;
    return rrsig->Labels;
}

std::optional<TSignedDenial> AnswerDenialOf(const TReplyRecords& reply, const TSignedRRset& answer,
                                            std::span<const std::uint8_t> name, std::uint16_t type) {
    std::vector<TSignedRRset> rrsets = DenialRRsets(reply.Authority);
    if (rrsets.empty()) return std::nullopt;
    TSignedDenial denial;
    denial.Zone = SignerOf(reply.Authority, rrsets.front().Records.front().Type);
    const TNameLabels labels = LabelsOf(name);
    if (!answer.Records.empty()) {
        const std::optional<std::size_t> wildcard = WildcardLabels(answer);
        // A missing or unreadable signature and a full label count all end here: such an answer
        // shows no wildcard to prove.
        if (!wildcard) return std::nullopt;
        denial.Proof = ProveWildcardAnswer(reply.Denial, labels, Suffix(labels, *wildcard));
    } else if (reply.RCode == 3) {
        // RCODE 3 says that the name itself does not exist; any other code without an answer is
        // taken below as a missing type.
        denial.Proof = ProveNameError(reply.Denial, labels);
    } else {
        denial.Proof = ProveNoData(reply.Denial, labels, type);
    }
    denial.RRsets = std::move(rrsets);
    return denial;
}

TSignedDenial NoDsDenialOf(const TReplyRecords& reply, std::span<const std::uint8_t> zone) {
    // Unlike AnswerDenialOf, this returns a denial even without NSEC or NSEC3 records; its sets
    // are then empty, and the outcome is what ProveNoDs makes of the reply.
    TSignedDenial denial;
    denial.RRsets = DenialRRsets(reply.Authority);
    denial.Zone = SignerOf(reply.Authority);
    denial.Proof = ProveNoDs(reply.Denial, LabelsOf(zone));
    return denial;
}

}  // namespace quenvar
