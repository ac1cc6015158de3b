#pragma once
// The canonical form of records (RFC 4034, 6; RFC 6840, 5.1) and the data
// that an RRSIG signs (RFC 4034, 3.1.8.1).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Bytes.h"
#include "DnssecRecord.h"

namespace quenvar {

// Where a type's data hold names, for the types whose names are lower-cased
// in the canonical form and may have been compressed: each piece is a name,
// a fixed run of bytes, or a character-string. Empty for every other type.
enum class TDataPiece : std::uint8_t { Name, Fixed2, Fixed4, Fixed6, Fixed18, CharacterString };
std::span<const TDataPiece> NamePiecesOf(std::uint16_t type);

// The data in canonical form: the names of the types that RFC 4034, 6.2
// lists (less NSEC and HINFO, RFC 6840, 5.1) in lower case; every other
// type's data as they are. None for data that do not hold what the type's
// pieces say.
std::optional<TBytes> CanonicalData(std::uint16_t type, std::span<const std::uint8_t> data);

// The records in canonical order (RFC 4034, 6.3), by their canonical data,
// each once; none when any record's data are not in their type's form.
std::optional<std::vector<TBytes>> CanonicalRRsetData(std::span<const TDnssecRecord> records);

// The data that rrsig signs over the RRset's records (RFC 4034, 3.1.8.1): the
// RRSIG's data without the signature (signer's name in lower case), then each
// record in canonical order, its owner lower-cased and, where the RRSIG's
// labels are fewer than the owner's, the wildcard it was expanded from
// (RFC 4035, 5.3.2), with the type, class, original TTL and canonical data.
// None for records that cannot be put in canonical form or an owner with
// fewer labels than the RRSIG counts.
std::optional<TBytes> SignedData(const TRrsigData& rrsig, std::span<const TDnssecRecord> records);

// The owner name that an RRSIG with this labels field signed for owner: the
// owner itself, or "*." and its last labels (RFC 4035, 5.3.2).
std::optional<TWireName> SignedOwner(std::span<const std::uint8_t> owner, std::uint8_t labels);

}  // namespace quenvar
