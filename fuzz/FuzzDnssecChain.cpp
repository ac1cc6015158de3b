// libFuzzer target: DNSSEC validation of arbitrary record sets.
//
// The input: 4 bytes (big-endian) are the clock's seconds since 1970; then
// records, each as
//   place   1 byte: bits 0-2 where it goes (0 trust anchor, 1 a zone's DNSKEY
//           RRset, 2 a zone's DS RRset, 3 the answer, 4 a zone's proof that
//           it has no DS, of the zone above the record's owner, 5 the
//           answer's proof of denial), bits 3-4 which of four zones, bit 5
//           whether a proof proves
//   owner   1 byte of length, then the name in wire form
//   type    2 bytes; RRSIG records go to the signatures of the place
//   data    2 bytes of length, then the data
// A zone is named by the owner of its first record. The seeds are chains
// that validate (the unit tests' signed zones), so that mutations reach the
// signatures and the links between them.
//
// What must hold: ValidateAnswer raises nothing; a secure verdict has every
// link passed and no reason; a bogus one ends in the link that failed, whose
// text is its reason; an insecure one says why; every text is printable
// ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "DnssecChain.h"

namespace {

using namespace quenvar;

void Require(bool condition) {
    if (!condition) std::abort();
}

class TInput {
public:
    explicit TInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Has(std::size_t count) const { return at_ + count <= bytes_.size(); }
    std::uint8_t Byte() { return bytes_[at_++]; }
    std::uint16_t Word() {
        const std::uint16_t value = static_cast<std::uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
        at_ += 2;
        return value;
    }
    TBytes Bytes(std::size_t count) {
        TBytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

void Put(TSignedRRset& rrset, TDnssecRecord record) {
    (record.Type == RrsigType ? rrset.Signatures : rrset.Records).push_back(std::move(record));
}

// What the denial logic would have concluded, as the input's bit says.
TDenialProof Concluded(bool proven, const std::string& text) {
    TDenialProof proof;
    proof.Proven = proven;
    (proven ? proof.Findings.emplace_back() : proof.Failure) = text;
    return proof;
}

TSignedRRset& ProofRRset(TSignedDenial& proof) {
    if (proof.RRsets.empty()) proof.RRsets.emplace_back();
    return proof.RRsets.back();
}

TValidationInput Decode(std::span<const std::uint8_t> bytes) {
    TInput input(bytes);
    TValidationInput validation;
    std::uint32_t now = 0;
    for (int i = 0; i < 4 && input.Has(1); ++i) now = now << 8 | input.Byte();
    validation.Now = now;
    validation.Zones.resize(4);
    while (input.Has(4)) {
        const std::uint8_t place = input.Byte();
        const std::size_t ownerLength = input.Byte();
        if (!input.Has(ownerLength + 4)) break;
        TDnssecRecord record;
        record.Owner = input.Bytes(ownerLength);
        if (!IsWireName(record.Owner)) break;
        record.Type = input.Word();
        const std::size_t dataLength = input.Word();
        if (!input.Has(dataLength)) break;
        record.Data = input.Bytes(dataLength);
        TChainZone& zone = validation.Zones[place >> 3 & 3];
        const bool proves = (place & 0x20) != 0;
        if (zone.Zone.empty() && (place & 7) != 0 && (place & 7) != 3 && (place & 7) != 5) zone.Zone = record.Owner;
        switch (place & 7) {
            case 0: validation.TrustAnchors.push_back(std::move(record)); break;
            case 1: Put(zone.Dnskeys, std::move(record)); break;
            case 2: Put(zone.Ds, std::move(record)); break;
            case 3:
                if (validation.QueryName.empty()) validation.QueryName = record.Owner;
                Put(validation.Answer, std::move(record));
                break;
            case 4: {
                // The proof is the parent's: the zone above the record's owner.
                if (!zone.NoDs)
                    zone.NoDs = TSignedDenial{LastLabels(record.Owner, LabelCount(record.Owner) - (LabelCount(record.Owner) > 0)),
                                              {}, Concluded(proves, "no DS, as proven")};
                Put(ProofRRset(*zone.NoDs), std::move(record));
                break;
            }
            default: {
                if (!validation.Denial) validation.Denial = TSignedDenial{record.Owner, {}, Concluded(proves, "denied, as proven")};
                Put(ProofRRset(*validation.Denial), std::move(record));
                break;
            }
        }
    }
    std::erase_if(validation.Zones, [](const TChainZone& zone) { return zone.Zone.empty(); });
    return validation;
}

bool IsPrintable(const std::string& text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TDnssecVerdict verdict = ValidateAnswer(Decode(std::span(data, size)));
    Require(!verdict.Links.empty());
    Require(IsPrintable(verdict.Reason));
    for (const TDnssecLink& link : verdict.Links) Require(IsPrintable(link.Text) && IsPrintable(link.Zone));
    switch (verdict.Security) {
        case TDnssecSecurity::Secure:
            Require(verdict.Reason.empty());
            for (const TDnssecLink& link : verdict.Links) Require(link.Result == TDnssecLinkResult::Passed);
            break;
        case TDnssecSecurity::Bogus:
            Require(verdict.Links.back().Result != TDnssecLinkResult::Passed);
            Require(verdict.Links.back().Text == verdict.Reason);
            break;
        case TDnssecSecurity::Insecure: Require(!verdict.Reason.empty()); break;
    }
    return 0;
}
