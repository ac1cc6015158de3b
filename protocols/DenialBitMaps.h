#pragma once
// What the proofs of DnssecDenial.h read in a denial record's bit map, and
// how their messages name a type.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TypeRegistry.h"

namespace quenvar::denial {

inline constexpr std::uint16_t TypeNS = 2;
inline constexpr std::uint16_t TypeCNAME = 5;
inline constexpr std::uint16_t TypeSOA = 6;
inline constexpr std::uint16_t TypeDNAME = 39;
inline constexpr std::uint16_t TypeDS = 43;

inline bool Has(const std::vector<std::uint16_t>& types, std::uint16_t type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The parent's record at a zone cut: NS without the child's SOA.
inline bool IsDelegation(const std::vector<std::uint16_t>& types) {
    return Has(types, TypeNS) && !Has(types, TypeSOA);
}

// Why a record that matches a name that exists cannot show that name lacks
// type, or empty when it can: the type or a CNAME is there, or the record is
// the wrong side's of a zone cut. what names the record ("NSEC for
// www.example.test.").
inline std::string WhyNotNoData(const std::string& what, const std::vector<std::uint16_t>& types,
                                std::uint16_t type, bool atRoot) {
    if (Has(types, type)) return what + " has " + TypeMnemonic(type) + " in its bit map";
    if (type != TypeCNAME && Has(types, TypeCNAME))
        return what + " has CNAME in its bit map: the answer is an alias";
    if (type == TypeDS && Has(types, TypeSOA) && !atRoot)
        return what + " has SOA in its bit map: it is the child zone's, which cannot speak for DS";
    if (type != TypeDS && IsDelegation(types))
        return what + " is the parent's at a delegation: it speaks for DS alone";
    return {};
}

}  // namespace quenvar::denial
