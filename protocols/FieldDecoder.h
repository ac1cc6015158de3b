#pragma once
// Decodes a record's data by its type's layout: one reader for every type.

#include <cstdint>
#include <exception>
#include <span>

#include "Bytes.h"
#include "RecordFields.h"

namespace quenvar {

struct TDecodeOutcome {
    std::size_t Read = 0;         // how many fields, from the first, were decoded
    bool Whole = false;           // every field, and the data's bytes exactly
    std::exception_ptr Failure;   // what stopped the decoding, when a field failed
};

// Reads the fields of layout from the data at position in reply, which end
// at end (position + RDLENGTH), into values (one per field); a name or
// strings are written over what the value held, in its buffers. Names may
// point back into reply. A field that runs past the data's end, or whose bytes are
// not what its kind allows, stops the decoding: Failure holds what it raised,
// and the fields before it stay decoded.
TDecodeOutcome DecodeFields(const TBytes& reply, std::int32_t position, std::int64_t end,
                            std::span<const TFieldSpec> layout, std::span<TFieldValue> values);

// Makes values as fresh ones, keeping the buffers of their names and strings
// for the next decoding.
void ClearValues(std::span<TFieldValue> values);

}  // namespace quenvar
