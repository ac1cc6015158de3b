/*
 * Translates query type enumerators to and from DNS TYPE codes, and class codes to and from words.
 * One constant table describes the types: an enumerator is the index of its own row, while a code
 * first goes through an array that gives its row number. That array is built from the table at
 * compile time, so a new type needs just its enumerator and a row in the same place.
 */
#include "QueryTypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>

#include "TypeRegistry.h"

namespace quenvar {

namespace {

// One row per enumerator, in enumerator order: the QTYPE it asks for, and
// whether a reply record of that TYPE is named by the enumerator (21 to 24,
// 37 to 41, 251 and 255 are asked for but never named in a reply).
struct TypeEntry {
    TQueryRecordTypes Type;
    std::uint16_t Code;
    std::string_view Identifier;
    bool NamedInReplies;
};

constexpr std::array<TypeEntry, QueryRecordTypeCount> TypeTable = {{
    {qtA, 1, "qtA", true},
    {qtNS, 2, "qtNS", true},
    {qtMD, 3, "qtMD", true},
    {qtMF, 4, "qtMF", true},
    {qtName, 5, "qtName", true},
    {qtSOA, 6, "qtSOA", true},
    {qtMB, 7, "qtMB", true},
    {qtMG, 8, "qtMG", true},
    {qtMR, 9, "qtMR", true},
    {qtNull, 10, "qtNull", true},
    {qtWKS, 11, "qtWKS", true},
    {qtPTR, 12, "qtPTR", true},
    {qtHINFO, 13, "qtHINFO", true},
    {qtMINFO, 14, "qtMINFO", true},
    {qtMX, 15, "qtMX", true},
    {qtTXT, 16, "qtTXT", true},
    {qtRT, 21, "qtRT", false},
    {qtNSAP, 22, "qtNSAP", false},
    {qtNSAP_PTR, 23, "qtNSAP_PTR", false},
    {qtSIG, 24, "qtSIG", false},
    {qtAAAA, 28, "qtAAAA", true},
    {qtCERT, 37, "qtCERT", false},
    {qtV6Addr, 38, "qtV6Addr", false},
    {qtDName, 39, "qtDName", false},
    {qtR40, 40, "qtR40", false},
    {qtOptional, 41, "qtOptional", false},
    {qtIXFR, 251, "qtIXFR", false},
    {qtAXFR, 252, "qtAXFR", true},
    {qtSTAR, 255, "qtSTAR", false},
}};

// Every code of the table is below 256: the row of each code, found in one step.
constexpr std::array<std::int8_t, 256> RowOfCode = [] {
    std::array<std::int8_t, 256> rows{};
    rows.fill(-1);
    // Row numbers fit in a signed byte, as the table has 29 rows, which leaves -1 free to mean no
    // row. Code 28 sits in row 20, for example.
    for (std::size_t row = 0; row < TypeTable.size(); ++row) rows[TypeTable[row].Code] = static_cast<std::int8_t>(row);
    return rows;
}();

// QueryTypeCode and QueryTypeIdentifier index the table by enumerator without a search, so a row
// out of place would give another type's code or name.
static_assert([] {
    for (std::size_t row = 0; row < TypeTable.size(); ++row)
        if (TypeTable[row].Type != static_cast<TQueryRecordTypes>(row)) return false;
    return true;
}(), "the type table must list the enumerators in order");

std::string Upper(std::string_view word) {
    std::string upper(word);
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF, which a plain char above 127 may be.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The number behind a prefix such as "CLASS", when the rest is digits.
std::optional<unsigned> NumberAfter(std::string_view upper, std::string_view prefix) {
    if (!upper.starts_with(prefix)) return std::nullopt;
    upper.remove_prefix(prefix.size());
    unsigned value = 0;
    auto [end, ec] = std::from_chars(upper.data(), upper.data() + upper.size(), value);
    // The whole rest must be digits and fit 16 bits: "CLASS65535" gives 65535, while "CLASS",
    // "CLASS12X" and "CLASS65536" give nothing.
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

// Code 252 gives qtAXFR, but 255 has a row and still gives nothing, just as 17, which has none.
std::optional<TQueryRecordTypes> RecordTypeFromCode(std::uint16_t code) {
    const TypeEntry* entry = EntryForCode(code);
    if (entry == nullptr || !entry->NamedInReplies) return std::nullopt;
    return entry->Type;
}

std::string_view QueryTypeIdentifier(TQueryRecordTypes type) { return TypeTable[type].Identifier; }

std::optional<TQueryRecordTypes> QueryTypeFromWord(std::string_view word) {
    const auto code = TypeCodeFromWord(word);
    if (!code) return std::nullopt;
    // Looks at the row without NamedInReplies, so that types which can only be asked for are found
    // too.
    if (const TypeEntry* entry = EntryForCode(*code)) return entry->Type;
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
    // With an empty prefix the whole word must be the number, so "3" means the same class as "CH".
    if (auto code = NumberAfter(upper, "")) return static_cast<std::uint16_t>(*code);
    return std::nullopt;
}

}  // namespace quenvar
