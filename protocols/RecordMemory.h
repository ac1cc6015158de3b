#pragma once
// Buffers that record objects keep and that outlive them: the value lists of
// the records without a class of their own are used again by the next reply's
// records, as the records' own memory is (RecordMemory.cpp).

#include <vector>

#include "RecordFields.h"

namespace quenvar {

// An empty list, with room from an earlier record when there is one.
std::vector<TFieldValue> TakeValueBuffer();

// Keeps the list's room for a later record (its values are freed now).
void KeepValueBuffer(std::vector<TFieldValue>&& values);

}  // namespace quenvar
