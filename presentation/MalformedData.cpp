/*
 * Finds records whose data cannot be read as their type's and words the reason. IsCutShort
 * compares the bytes present with RDLENGTH, and HasWrongSize compares RDLENGTH with the sizes the
 * type allows. HasMalformedData and MalformedDataText rest on the same two tests, so the text is
 * empty exactly when the record passes both.
 */
#include "MalformedData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "TextEscapes.h"

namespace quenvar {

namespace {

// The data sizes that a type with fixed-size data allows.
struct TDataSize {
    std::size_t Least;
    std::size_t Most;
};

// WKS: 4 address bytes, the protocol, then one bit per port from 0 to 65535.
constexpr std::size_t WksFixedBytes = 5;
constexpr std::size_t WksLongestBitMap = TWKSRecord::LongestBitMap;

std::optional<TDataSize> AllowedDataSize(std::uint16_t typeCode) {
    if (typeCode == QueryTypeCode(qtA)) return TDataSize{4, 4};
    if (typeCode == QueryTypeCode(qtAAAA)) return TDataSize{16, 16};
    if (typeCode == QueryTypeCode(qtWKS)) return TDataSize{WksFixedBytes, WksFixedBytes + WksLongestBitMap};
    // Other types have no size rule here, so HasWrongSize is false for them.
    return std::nullopt;
}

bool IsCutShort(const TResultRecord& record) {
    // A negative length counts as 0; cast directly, it would become a huge size and make the
    // record look cut short.
    return record.RData.size() < static_cast<std::size_t>(std::max(record.RDataLength, 0));
}

bool HasWrongSize(const TResultRecord& record) {
    const std::optional<TDataSize> allowed = AllowedDataSize(record.TypeCode);
    const auto size = static_cast<std::size_t>(std::max(record.RDataLength, 0));
    return allowed && (size < allowed->Least || size > allowed->Most);
}

std::string SizeText(const TDataSize& size) {
    if (size.Least == size.Most) return std::to_string(size.Least) + " bytes";
    return std::to_string(size.Least) + " to " + std::to_string(size.Most) + " bytes";
}

}  // namespace

bool HasMalformedData(const TResultRecord& record) { return IsCutShort(record) || HasWrongSize(record); }

std::string MalformedDataText(const TResultRecord& record, const std::string& where) {
    const std::string type = TypeMnemonic(record.TypeCode);
    const std::string data = "the data of the " + type + " record of " + PresentName(record.Name);
    // Tested first, so a record that fails both tests is reported as cut short.
    if (IsCutShort(record))
        return data + " run past the end of " + where + " (RDLENGTH " + std::to_string(record.RDataLength) + ", " +
               std::to_string(record.RData.size()) + " bytes present)";
    // Being true means that AllowedDataSize has a value for this type, which the dereference below
    // relies on.
    if (HasWrongSize(record))
        return data + " in " + where + " are " + std::to_string(record.RDataLength) + " bytes long, where " + type +
               " data are " + SizeText(*AllowedDataSize(record.TypeCode));
    return {};
}

// The pointer refers to a record that results still owns, so it must not outlive that record
// there; null means none is malformed.
const TResultRecord* FirstMalformedRecord(const TQueryResult& results) {
    for (const auto& record : results)
        if (HasMalformedData(*record)) return record.get();
    return nullptr;
}

}  // namespace quenvar
