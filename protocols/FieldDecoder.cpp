/*
 * Decodes a record's data by running one TFieldReader along the layout, and hands back a field's
 * exception in the outcome instead of letting it out.
 */
#include "FieldDecoder.h"

#include "FieldReader.h"

namespace quenvar {

TDecodeOutcome DecodeFields(const TBytes& reply, std::int32_t position, std::int64_t end,
                            std::span<const TFieldSpec> layout, std::span<TFieldValue> values) {
    TDecodeOutcome outcome;
    TWireCursor data(reply, position, end);
    TFieldReader reader(reply, position, data);
    try {
        // Read counts only finished fields, so each field sees just those decoded before it, as an
        // IPSECKEY gateway needs.
        for (; outcome.Read < layout.size(); ++outcome.Read)
            reader.Read(layout[outcome.Read].Kind, values[outcome.Read], values.first(outcome.Read));
    } catch (...) {
        outcome.Failure = std::current_exception();
        return outcome;
    }
    // Bytes left over make Whole false without setting Failure.
    outcome.Whole = data.Position() == end;
    return outcome;
}

void ClearValues(std::span<TFieldValue> values) {
    for (TFieldValue& value : values) {
        value.Number = 0;
        value.Offset = 0;
        value.Length = 0;
        value.Name.clear();
        value.Strings.clear();
    }
}

}  // namespace quenvar
