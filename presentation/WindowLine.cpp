/*
 * Gives the lookup window its lines as plain strings, where an empty one means that the record has
 * no line.
 */
#include "WindowLine.h"

#include "MalformedData.h"
#include "TextEscapes.h"

namespace quenvar {

std::string WindowLine(const TResultRecord& record) {
    const auto* address = dynamic_cast<const TARecord*>(&record);
    // The type test comes first, so HasMalformedData sees only TARecord objects.
    if (address == nullptr || HasMalformedData(record)) return {};
    return std::string(address->ClassName()) + ": " + EscapeName(address->Name) + " resolves to IP address " +
           address->IPAddress;
}

std::string NoReplyWindowLine(int waitingTimeMs) {
    return "DNS Server did not answer within " + std::to_string(waitingTimeMs) + " ms.";
}

}  // namespace quenvar
