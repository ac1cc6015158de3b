#pragma once
// The query record types, their DNS TYPE codes and their names.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "TypeRegistry.h"

namespace quenvar {

enum TQueryRecordTypes {
    qtA, qtNS, qtMD, qtMF, qtName, qtSOA, qtMB, qtMG, qtMR, qtNull,
    qtWKS, qtPTR, qtHINFO, qtMINFO, qtMX, qtTXT, qtRT, qtNSAP, qtNSAP_PTR, qtSIG,
    qtAAAA, qtCERT, qtV6Addr, qtDName, qtR40, qtOptional, qtIXFR, qtAXFR, qtSTAR,
};
inline constexpr int QueryRecordTypeCount = qtSTAR + 1;

// A set of query record types: bit n stands for the n-th enumerator.
class TQueryType {
public:
    constexpr TQueryType() = default;
    constexpr TQueryType(std::initializer_list<TQueryRecordTypes> types) {
        for (auto type : types) Include(type);
    }

    constexpr void Include(TQueryRecordTypes type) { bits_ |= Bit(type); }
    constexpr void Exclude(TQueryRecordTypes type) { bits_ &= ~Bit(type); }
    constexpr bool Contains(TQueryRecordTypes type) const { return (bits_ & Bit(type)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint32_t Bits() const { return bits_; }
    int Count() const;

    friend constexpr bool operator==(TQueryType, TQueryType) = default;

private:
    static constexpr std::uint32_t Bit(TQueryRecordTypes type) { return std::uint32_t{1} << type; }
    std::uint32_t bits_ = 0;
};

// The QTYPE that a question for this enumerator carries.
std::uint16_t QueryTypeCode(TQueryRecordTypes type);

// The enumerator that a TYPE code of a reply record maps to, when it has one.
std::optional<TQueryRecordTypes> RecordTypeFromCode(std::uint16_t code);

// The enumerator's own name ("qtA", "qtNSAP_PTR").
std::string_view QueryTypeIdentifier(TQueryRecordTypes type);

// The query type that a user's word names, any case: a mnemonic ("mx",
// "CNAME", "ANY") or "TYPEnnn", for a code that has an enumerator.
std::optional<TQueryRecordTypes> QueryTypeFromWord(std::string_view word);

// "IN", "CH", "HS" or "CLASSnnn".
std::string ClassMnemonic(std::uint16_t code);

// The class that a user's word names, any case: IN, CH, HS, CLASSnnn or a number.
std::optional<std::uint16_t> ClassFromWord(std::string_view word);

}  // namespace quenvar
