#include "QueryTypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>

namespace quenvar {

namespace {

struct TypeEntry {
    TQueryRecordTypes Type;
    std::uint16_t Code;
    std::string_view Mnemonic;
    std::string_view Identifier;
};

// One row per enumerator, in enumerator order.
constexpr std::array<TypeEntry, QueryRecordTypeCount> TypeTable = {{
    {qtA, 1, "A", "qtA"},
    {qtNS, 2, "NS", "qtNS"},
    {qtMD, 3, "MD", "qtMD"},
    {qtMF, 4, "MF", "qtMF"},
    {qtName, 5, "CNAME", "qtName"},
    {qtSOA, 6, "SOA", "qtSOA"},
    {qtMB, 7, "MB", "qtMB"},
    {qtMG, 8, "MG", "qtMG"},
    {qtMR, 9, "MR", "qtMR"},
    {qtNull, 10, "NULL", "qtNull"},
    {qtWKS, 11, "WKS", "qtWKS"},
    {qtPTR, 12, "PTR", "qtPTR"},
    {qtHINFO, 13, "HINFO", "qtHINFO"},
    {qtMINFO, 14, "MINFO", "qtMINFO"},
    {qtMX, 15, "MX", "qtMX"},
    {qtTXT, 16, "TXT", "qtTXT"},
    {qtRT, 21, "RT", "qtRT"},
    {qtNSAP, 22, "NSAP", "qtNSAP"},
    {qtNSAP_PTR, 23, "NSAP-PTR", "qtNSAP_PTR"},
    {qtSIG, 24, "SIG", "qtSIG"},
    {qtAAAA, 28, "AAAA", "qtAAAA"},
    {qtCERT, 37, "CERT", "qtCERT"},
    {qtV6Addr, 38, "A6", "qtV6Addr"},
    {qtDName, 39, "DNAME", "qtDName"},
    {qtR40, 40, "TYPE40", "qtR40"},
    {qtOptional, 41, "OPT", "qtOptional"},
    {qtIXFR, 251, "IXFR", "qtIXFR"},
    {qtAXFR, 252, "AXFR", "qtAXFR"},
    {qtSTAR, 255, "ANY", "qtSTAR"},
}};

// The reply side knows fewer types than the query side: 21 to 24, 37 to 41,
// 251 and 255 are asked for but never named in a reply record.
constexpr std::array<std::uint16_t, 18> ReplyCodes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 28, 252};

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
    auto it = std::find_if(TypeTable.begin(), TypeTable.end(), [&](const TypeEntry& e) { return e.Code == code; });
    return it == TypeTable.end() ? nullptr : &*it;
}

}  // namespace

int TQueryType::Count() const { return std::popcount(bits_); }

std::uint16_t QueryTypeCode(TQueryRecordTypes type) { return TypeTable[type].Code; }

std::optional<TQueryRecordTypes> RecordTypeFromCode(std::uint16_t code) {
    if (std::find(ReplyCodes.begin(), ReplyCodes.end(), code) == ReplyCodes.end()) return std::nullopt;
    return EntryForCode(code)->Type;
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
