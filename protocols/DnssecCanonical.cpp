#include "DnssecCanonical.h"

#include <algorithm>

#include "WireWriter.h"

namespace quenvar {

namespace {

using enum TDataPiece;

// Pieces up to the last name; what follows is copied as it is.
constexpr TDataPiece OneName[] = {Name};
constexpr TDataPiece TwoNames[] = {Name, Name};
constexpr TDataPiece NumberAndName[] = {Fixed2, Name};
constexpr TDataPiece NumberAndTwoNames[] = {Fixed2, Name, Name};    // PX
constexpr TDataPiece ServiceAndName[] = {Fixed6, Name};            // SRV
constexpr TDataPiece NaptrPieces[] = {Fixed4, CharacterString, CharacterString, CharacterString, Name};
constexpr TDataPiece SignaturePieces[] = {Fixed18, Name};          // SIG, RRSIG: the signer's name

std::size_t FixedSize(TDataPiece piece) {
    switch (piece) {
        case Fixed2: return 2;
        case Fixed4: return 4;
        case Fixed6: return 6;
        case Fixed18: return 18;
        default: return 0;
    }
}

std::uint8_t LowerCase(std::uint8_t byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte + ('a' - 'A')) : byte;
}

}  // namespace

std::span<const TDataPiece> NamePiecesOf(std::uint16_t type) {
    switch (type) {
        case 2:    // NS
        case 3:    // MD
        case 4:    // MF
        case 5:    // CNAME
        case 7:    // MB
        case 8:    // MG
        case 9:    // MR
        case 12:   // PTR
        case 30:   // NXT: the next name, then its bit map
        case 39:   // DNAME
            return OneName;
        case 6:    // SOA: the names, then five numbers
        case 14:   // MINFO
        case 17:   // RP
            return TwoNames;
        case 15:   // MX
        case 18:   // AFSDB
        case 21:   // RT
        case 36:   // KX
            return NumberAndName;
        case 26: return NumberAndTwoNames;   // PX
        case 33: return ServiceAndName;      // SRV
        case 35: return NaptrPieces;         // NAPTR
        case 24:                             // SIG
        case 46: return SignaturePieces;     // RRSIG
        // A6 (38) is listed too, but historic (RFC 6563): its name's place
        // depends on its prefix length, and its data are kept as they are.
        default: return {};
    }
}

std::optional<TBytes> CanonicalData(std::uint16_t type, std::span<const std::uint8_t> data) {
    TBytes canonical(data.begin(), data.end());
    std::size_t at = 0;
    for (const TDataPiece piece : NamePiecesOf(type)) {
        if (piece == Name) {
            const std::size_t start = at;
            if (!ReadWireName(data, at)) return std::nullopt;
            std::transform(canonical.begin() + static_cast<std::ptrdiff_t>(start),
                           canonical.begin() + static_cast<std::ptrdiff_t>(at),
                           canonical.begin() + static_cast<std::ptrdiff_t>(start), LowerCase);
        } else if (piece == CharacterString) {
            if (at >= data.size() || at + 1 + data[at] > data.size()) return std::nullopt;
            at += 1u + data[at];
        } else {
            at += FixedSize(piece);
            if (at > data.size()) return std::nullopt;
        }
    }
    // The length bytes of labels are never letters, so lower-casing a name's
    // whole span changes its letters alone.
    return canonical;
}

std::optional<std::vector<TBytes>> CanonicalRRsetData(std::span<const TDnssecRecord> records) {
    std::vector<TBytes> all;
    all.reserve(records.size());
    for (const TDnssecRecord& record : records) {
        std::optional<TBytes> data = CanonicalData(record.Type, record.Data);
        if (!data) return std::nullopt;
        all.push_back(std::move(*data));
    }
    // As left-justified unsigned octet sequences, a shorter one first where
    // one is the start of the other: std::vector's own order.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

std::optional<TWireName> SignedOwner(std::span<const std::uint8_t> owner, std::uint8_t labels) {
    const std::size_t ownerLabels = LabelCount(owner) - (IsWildcardName(owner) ? 1 : 0);
    if (labels > ownerLabels) return std::nullopt;
    TWireName signedOwner = LowerCaseName(owner);
    if (labels == LabelCount(owner)) return signedOwner;
    if (labels == ownerLabels) return signedOwner;  // the wildcard itself
    TWireName wildcard{1, '*'};
    const TWireName closest = LastLabels(signedOwner, labels);
    wildcard.insert(wildcard.end(), closest.begin(), closest.end());
    return wildcard;
}

std::optional<TBytes> SignedData(const TRrsigData& rrsig, std::span<const TDnssecRecord> records) {
    if (records.empty()) return std::nullopt;
    const std::optional<std::vector<TBytes>> data = CanonicalRRsetData(records);
    const std::optional<TWireName> owner = SignedOwner(records.front().Owner, rrsig.Labels);
    if (!data || !owner) return std::nullopt;
    TBytes out;
    AppendWord(out, rrsig.TypeCovered);
    out.push_back(rrsig.Algorithm);
    out.push_back(rrsig.Labels);
    AppendDWord(out, rrsig.OriginalTTL);
    AppendDWord(out, rrsig.Expiration);
    AppendDWord(out, rrsig.Inception);
    AppendWord(out, rrsig.KeyTag);
    const TWireName signer = LowerCaseName(rrsig.SignerName);
    out.insert(out.end(), signer.begin(), signer.end());
    for (const TBytes& one : *data) {
        if (one.size() > 0xFFFF) return std::nullopt;
        out.insert(out.end(), owner->begin(), owner->end());
        AppendWord(out, records.front().Type);
        AppendWord(out, records.front().Class);
        AppendDWord(out, rrsig.OriginalTTL);
        AppendWord(out, static_cast<std::uint16_t>(one.size()));
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

}  // namespace quenvar
