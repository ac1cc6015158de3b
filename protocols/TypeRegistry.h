#pragma once
// Every TYPE the resolver knows by name, keyed by its code (0 to 65535): its
// mnemonic, the layout of its data, and the record object that holds a record
// of it. One row per type; decoding, the decoded fields and every output form
// follow the row. The query enumeration (QueryTypes.h) is a separate, fixed
// table; this one grows.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "RecordFields.h"

namespace quenvar {

class TResultRecord;

struct TRecordType {
    std::uint16_t Code;
    std::string_view Mnemonic;  // "MX", "NSAP-PTR", "ANY"
    // The data's layout; empty for a type whose data are not decoded (NULL,
    // OPT) or that is asked for only (AXFR, ANY).
    std::span<const TFieldSpec> Layout;
    // The record object for a record of this type.
    std::unique_ptr<TResultRecord> (*Create)();
    // The data's layout is defined for class IN only (A, WKS, AAAA): in
    // another class the same bytes mean something else.
    bool InternetOnly = false;
    // The layout's fields in the order that the zone file writes them, where
    // that differs from the wire's (LOC); empty for the wire's order.
    std::span<const std::uint8_t> TextOrder = {};
};

// The row of a TYPE code; none for a code the registry does not know.
const TRecordType* FindRecordType(std::uint16_t code);

// Every row, in ascending code order.
std::span<const TRecordType> RecordTypes();

// The layout of a TYPE's data; empty for a code without one.
std::span<const TFieldSpec> LayoutOf(std::uint16_t code);

// The usual mnemonic of a TYPE code ("A", "CNAME", "NSAP-PTR", "ANY"), or
// "TYPEnnn" for a code without one.
std::string TypeMnemonic(std::uint16_t code);

// The TYPE code that a user's word names, in any case: a mnemonic of the
// registry ("mx", "Https") or TYPEnnn for any code from 0 to 65535.
std::optional<std::uint16_t> TypeCodeFromWord(std::string_view word);

}  // namespace quenvar
