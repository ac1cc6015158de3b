#include "QueryTypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <memory>

#include "IdQuenvar.h"

namespace quenvar {

namespace {

using TRecordFactory = std::unique_ptr<TResultRecord> (*)();

template <typename Record>
std::unique_ptr<TResultRecord> Make() {
    return std::make_unique<Record>();
}

// One row per enumerator, in enumerator order: the QTYPE it asks for, its
// mnemonic, whether a reply record of that TYPE is named by the enumerator
// (21 to 24, 37 to 41, 251 and 255 are asked for but never named in a reply),
// and the class that decodes records of that TYPE.
struct TypeEntry {
    TQueryRecordTypes Type;
    std::uint16_t Code;
    std::string_view Mnemonic;
    std::string_view Identifier;
    bool NamedInReplies;
    TRecordFactory Create;
};

constexpr std::array<TypeEntry, QueryRecordTypeCount> TypeTable = {{
    {qtA, 1, "A", "qtA", true, Make<TARecord>},
    {qtNS, 2, "NS", "qtNS", true, Make<TNSRecord>},
    {qtMD, 3, "MD", "qtMD", true, Make<TNameDataRecord>},
    {qtMF, 4, "MF", "qtMF", true, Make<TNameDataRecord>},
    {qtName, 5, "CNAME", "qtName", true, Make<TNAMERecord>},
    {qtSOA, 6, "SOA", "qtSOA", true, Make<TSOARecord>},
    {qtMB, 7, "MB", "qtMB", true, Make<TNameDataRecord>},
    {qtMG, 8, "MG", "qtMG", true, Make<TNameDataRecord>},
    {qtMR, 9, "MR", "qtMR", true, Make<TNameDataRecord>},
    {qtNull, 10, "NULL", "qtNull", true, Make<TResultRecord>},
    {qtWKS, 11, "WKS", "qtWKS", true, Make<TWKSRecord>},
    {qtPTR, 12, "PTR", "qtPTR", true, Make<TPTRRecord>},
    {qtHINFO, 13, "HINFO", "qtHINFO", true, Make<THINFORecord>},
    {qtMINFO, 14, "MINFO", "qtMINFO", true, Make<TMINFORecord>},
    {qtMX, 15, "MX", "qtMX", true, Make<TMXRecord>},
    {qtTXT, 16, "TXT", "qtTXT", true, Make<TTextRecord>},
    {qtRT, 21, "RT", "qtRT", false, Make<TResultRecord>},
    {qtNSAP, 22, "NSAP", "qtNSAP", false, Make<TResultRecord>},
    {qtNSAP_PTR, 23, "NSAP-PTR", "qtNSAP_PTR", false, Make<TResultRecord>},
    {qtSIG, 24, "SIG", "qtSIG", false, Make<TResultRecord>},
    {qtAAAA, 28, "AAAA", "qtAAAA", true, Make<TAAAARecord>},
    {qtCERT, 37, "CERT", "qtCERT", false, Make<TResultRecord>},
    {qtV6Addr, 38, "A6", "qtV6Addr", false, Make<TResultRecord>},
    {qtDName, 39, "DNAME", "qtDName", false, Make<TResultRecord>},
    {qtR40, 40, "TYPE40", "qtR40", false, Make<TResultRecord>},
    {qtOptional, 41, "OPT", "qtOptional", false, Make<TResultRecord>},
    {qtIXFR, 251, "IXFR", "qtIXFR", false, Make<TResultRecord>},
    {qtAXFR, 252, "AXFR", "qtAXFR", true, Make<TResultRecord>},
    {qtSTAR, 255, "ANY", "qtSTAR", false, Make<TResultRecord>},
}};

// Every code of the table is below 256: the row of each code, found in one step.
constexpr std::array<std::int8_t, 256> RowOfCode = [] {
    std::array<std::int8_t, 256> rows{};
    rows.fill(-1);
    for (std::size_t row = 0; row < TypeTable.size(); ++row) rows[TypeTable[row].Code] = static_cast<std::int8_t>(row);
    return rows;
}();

static_assert([] {
    for (std::size_t row = 0; row < TypeTable.size(); ++row)
        if (TypeTable[row].Type != static_cast<TQueryRecordTypes>(row)) return false;
    return true;
}(), "the type table must list the enumerators in order");

std::string Upper(std::string_view word) {
    std::string upper(word);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The number behind a prefix such as "TYPE" or "CLASS", when the rest is digits.
std::optional<unsigned> NumberAfter(std::string_view upper, std::string_view prefix) {
    if (!upper.starts_with(prefix)) return std::nullopt;
    upper.remove_prefix(prefix.size());
    unsigned value = 0;
    auto [end, ec] = std::from_chars(upper.data(), upper.data() + upper.size(), value);
    if (upper.empty() || ec != std::errc() || end != upper.data() + upper.size() || value > 0xFFFF)
        return std::nullopt;
    return value;
}

const TypeEntry* EntryForCode(std::uint16_t code) {
    if (code >= RowOfCode.size() || RowOfCode[code] < 0) return nullptr;
    return &TypeTable[static_cast<std::size_t>(RowOfCode[code])];
}

}  // namespace

int TQueryType::Count() const { return std::popcount(bits_); }

std::uint16_t QueryTypeCode(TQueryRecordTypes type) { return TypeTable[type].Code; }

std::optional<TQueryRecordTypes> RecordTypeFromCode(std::uint16_t code) {
    const TypeEntry* entry = EntryForCode(code);
    if (entry == nullptr || !entry->NamedInReplies) return std::nullopt;
    return entry->Type;
}

std::unique_ptr<TResultRecord> CreateRecordForType(std::uint16_t typeCode) {
    const TypeEntry* entry = EntryForCode(typeCode);
    std::unique_ptr<TResultRecord> record = entry != nullptr ? entry->Create() : std::make_unique<TResultRecord>();
    if (entry != nullptr && entry->NamedInReplies) record->RecordType = entry->Type;
    record->TypeCode = typeCode;
    return record;
}

std::string_view QueryTypeIdentifier(TQueryRecordTypes type) { return TypeTable[type].Identifier; }

std::string TypeMnemonic(std::uint16_t code) {
    if (const TypeEntry* entry = EntryForCode(code); entry) return std::string(entry->Mnemonic);
    return "TYPE" + std::to_string(code);
}

std::optional<TQueryRecordTypes> QueryTypeFromWord(std::string_view word) {
    const std::string upper = Upper(word);
    for (const TypeEntry& entry : TypeTable)
        if (upper == entry.Mnemonic) return entry.Type;
    if (auto code = NumberAfter(upper, "TYPE")) {
        if (const TypeEntry* entry = EntryForCode(static_cast<std::uint16_t>(*code))) return entry->Type;
    }
    return std::nullopt;
}

std::string ClassMnemonic(std::uint16_t code) {
    switch (code) {
        case 1: return "IN";
        case 3: return "CH";
        case 4: return "HS";
        default: return "CLASS" + std::to_string(code);
    }
}

std::optional<std::uint16_t> ClassFromWord(std::string_view word) {
    const std::string upper = Upper(word);
    if (upper == "IN") return 1;
    if (upper == "CH") return 3;
    if (upper == "HS") return 4;
    if (auto code = NumberAfter(upper, "CLASS")) return static_cast<std::uint16_t>(*code);
    if (auto code = NumberAfter(upper, "")) return static_cast<std::uint16_t>(*code);
    return std::nullopt;
}

}  // namespace quenvar
