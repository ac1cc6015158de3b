#pragma once
// The records that DNSSEC validation takes: owner and data in wire form with
// every name written out in full, as the canonical form needs them, and the
// fields of the three records that the chain is made of (RFC 4034: DNSKEY,
// RRSIG, DS).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Bytes.h"
#include "DnssecNames.h"

namespace quenvar {

class TResultRecord;

inline constexpr std::uint16_t DsType = 43;
inline constexpr std::uint16_t RrsigType = 46;
inline constexpr std::uint16_t DnskeyType = 48;

struct TDnssecRecord {
    TWireName Owner;           // as received; compared in any case
    std::uint16_t Type = 0;
    std::uint16_t Class = 1;
    std::uint32_t TTL = 0;
    TBytes Data;               // with names written out in full
};

// A reply's record in that form: the owner and the names inside the data
// written out again where compression shortened them; none for a record
// whose data are not whole, or hold a name that cannot be written out.
std::optional<TDnssecRecord> DnssecRecordOf(const TResultRecord& record);

// An RRset as it is checked: records of one owner, class and type, and the
// RRSIG records that came with them.
struct TSignedRRset {
    std::vector<TDnssecRecord> Records;
    std::vector<TDnssecRecord> Signatures;
};

// RRSIG data (RFC 4034, 3.1).
struct TRrsigData {
    std::uint16_t TypeCovered = 0;
    std::uint8_t Algorithm = 0;
    std::uint8_t Labels = 0;
    std::uint32_t OriginalTTL = 0;
    std::uint32_t Expiration = 0;
    std::uint32_t Inception = 0;
    std::uint16_t KeyTag = 0;
    TWireName SignerName;
    TBytes Signature;
};

// DNSKEY data (RFC 4034, 2.1).
struct TDnskeyData {
    static constexpr std::uint16_t ZoneKeyFlag = 0x0100;  // bit 7
    static constexpr std::uint16_t RevokedFlag = 0x0080;  // bit 8 (RFC 5011, 3)
    static constexpr std::uint16_t SepFlag = 0x0001;      // bit 15
    std::uint16_t Flags = 0;
    std::uint8_t Protocol = 0;
    std::uint8_t Algorithm = 0;
    TBytes PublicKey;
    std::uint16_t KeyTag = 0;
};

// DS data (RFC 4034, 5.1).
struct TDsData {
    std::uint16_t KeyTag = 0;
    std::uint8_t Algorithm = 0;
    std::uint8_t DigestType = 0;
    TBytes Digest;
};

// The fields of each, none for data that are too short (or, for RRSIG, whose
// signer's name is not written out in full).
std::optional<TRrsigData> ReadRrsigData(std::span<const std::uint8_t> data);
std::optional<TDnskeyData> ReadDnskeyData(std::span<const std::uint8_t> data);
std::optional<TDsData> ReadDsData(std::span<const std::uint8_t> data);

}  // namespace quenvar
