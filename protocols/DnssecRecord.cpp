/*
 * Rebuilds a reply's record as owner and data in wire form, and cuts the data of RRSIG, DNSKEY and
 * DS records into fields. DnssecRecordOf first refuses records whose data are incomplete, then has
 * the data walked piece by piece along the layout of their type, taking a shortened name from the
 * record's decoded fields. The three readers work on plain data bytes, check the length before the
 * first access, and share no state with the rest.
 */
#include "DnssecRecord.h"

#include "DnssecCanonical.h"
#include "IdQuenvar.h"
#include "KeyTag.h"
#include "Records.h"
#include "TypeRegistry.h"

namespace quenvar {

namespace {

// Most significant byte first: 01 02 gives 258. There is no bounds check, so callers must have
// checked the size.
std::uint16_t WordAt(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

std::uint32_t DWordAt(std::span<const std::uint8_t> data, std::size_t at) {
    // The upper word is widened to unsigned 32 bits before the shift; as a promoted int its top
    // bit would reach the sign.
    return std::uint32_t{WordAt(data, at)} << 16 | WordAt(data, at + 2);
}

// A name in a record's data, at its own place: its bytes up to and with the
// closing zero byte, or up to and with a compression pointer; none when it
// runs past the data.
std::optional<std::size_t> NameExtent(std::span<const std::uint8_t> data, std::size_t at) {
    // For 03 w w w C0 0C, end moves over 4 bytes to the pointer, and the extent is 6.
    std::size_t end = at;
    while (end < data.size()) {
        const std::uint8_t length = data[end];
        if (length == 0) return end + 1 - at;
        if (length >= 0xC0) return end + 2 <= data.size() ? std::optional(end + 2 - at) : std::nullopt;
        // Lengths from 64 to 191 are neither a label nor a pointer.
        if (length > 63) return std::nullopt;
        end += 1u + length;
    }
    return std::nullopt;
}

// The names among a record's decoded fields, in the order of its data.
std::vector<std::string_view> NameFields(const TResultRecord& record, std::vector<TRecordField>& fields) {
    // The views returned point into the texts of fields, so the caller owns that vector and must
    // keep it unchanged while it uses the names.
    fields = record.Fields();
    std::vector<std::string_view> names;
    for (const TRecordField& field : fields)
        if (field.InData && IsNameKind(field.Kind)) names.push_back(field.Text);
    return names;
}

// The data with every compressed name written out again from the decoded
// field that holds it.
std::optional<TBytes> DataWithNamesInFull(const TResultRecord& record) {
    const std::span<const std::uint8_t> data = record.RData;
    const std::span<const TDataPiece> pieces = NamePiecesOf(record.TypeCode);
    if (pieces.empty()) return record.RData;
    std::vector<TRecordField> fields;
    const std::vector<std::string_view> names = NameFields(record, fields);
    TBytes out;
    std::size_t at = 0;
    std::size_t nameIndex = 0;
    // With the pieces Fixed2 and Name over 00 0A 04 m a i l C0 0C, two bytes are copied, the name
    // is written from its field, and at ends at 9.
    for (const TDataPiece piece : pieces) {
        std::size_t length = 0;
        if (piece == TDataPiece::Name) {
            const std::optional<std::size_t> extent = NameExtent(data, at);
            if (!extent) return std::nullopt;
            length = *extent;
            // Counted for every name piece, copied or rewritten, so that the index stays in step
            // with the decoded names.
            const std::size_t index = nameIndex++;
            if (data[at + length - 1] != 0) {
                // Compressed: the decoded field holds the whole name.
                if (index >= names.size()) return std::nullopt;
                const std::optional<TWireName> name = WireNameFromText(std::string(names[index]));
                if (!name) return std::nullopt;
                out.insert(out.end(), name->begin(), name->end());
                // The position moves by the bytes the name took in the source, not by the longer
                // name written out.
                at += length;
                continue;
            }
        } else if (piece == TDataPiece::CharacterString) {
            if (at >= data.size()) return std::nullopt;
            // The length byte counts itself in: 03 a b c takes 4 bytes.
            length = 1u + data[at];
        } else {
            // Any piece kind not named here counts as 18 bytes, so a new fixed size needs its own
            // branch.
            length = piece == TDataPiece::Fixed2 ? 2 : piece == TDataPiece::Fixed4 ? 4 : piece == TDataPiece::Fixed6 ? 6 : 18;
        }
        if (at + length > data.size()) return std::nullopt;
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // What follows the last listed piece holds no names and goes out unchanged; it may be empty.
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    return out;
}

}  // namespace

std::optional<TDnssecRecord> DnssecRecordOf(const TResultRecord& record) {
    if (record.RData.size() != static_cast<std::size_t>(record.RDataLength)) return std::nullopt;
    // Data that a layout describes but that did not decode whole are malformed.
    if (!LayoutOf(record.TypeCode).empty() && !record.HasDecodedData()) return std::nullopt;
    // An empty name in the record stands for the root, which the text form writes as a dot.
    std::optional<TWireName> owner = WireNameFromText(record.Name.empty() ? "." : record.Name);
    std::optional<TBytes> data = DataWithNamesInFull(record);
    if (!owner || !data) return std::nullopt;
    return TDnssecRecord{std::move(*owner), record.TypeCode, record.RecordClass, record.TTL, std::move(*data)};
}

std::optional<TRrsigData> ReadRrsigData(std::span<const std::uint8_t> data) {
    constexpr std::size_t FixedFields = 18;
    if (data.size() < FixedFields) return std::nullopt;
    TRrsigData rrsig;
    rrsig.TypeCovered = WordAt(data, 0);
    rrsig.Algorithm = data[2];
    rrsig.Labels = data[3];
    rrsig.OriginalTTL = DWordAt(data, 4);
    rrsig.Expiration = DWordAt(data, 8);
    rrsig.Inception = DWordAt(data, 12);
    rrsig.KeyTag = WordAt(data, 16);
    std::size_t at = FixedFields;
    // Reading the name moves at past it, and the signature is whatever remains from there on,
    // possibly nothing.
    std::optional<TWireName> signer = ReadWireName(data, at);
    if (!signer) return std::nullopt;
    rrsig.SignerName = std::move(*signer);
    rrsig.Signature.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    return rrsig;
}

std::optional<TDnskeyData> ReadDnskeyData(std::span<const std::uint8_t> data) {
    if (data.size() < 4) return std::nullopt;
    // The key tag is computed over the whole data, flags, protocol and algorithm included, not
    // over the public key alone. Data of exactly 4 bytes give an empty key.
    return TDnskeyData{WordAt(data, 0), data[2], data[3], TBytes(data.begin() + 4, data.end()), KeyTag(data)};
}

std::optional<TDsData> ReadDsData(std::span<const std::uint8_t> data) {
    if (data.size() < 4) return std::nullopt;
    return TDsData{WordAt(data, 0), data[2], data[3], TBytes(data.begin() + 4, data.end())};
}

}  // namespace quenvar
