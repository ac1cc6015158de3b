#include "WindowLine.h"

#include "TextEscapes.h"

namespace quenvar {

std::string WindowLine(const TResultRecord& record) {
    const auto* address = dynamic_cast<const TARecord*>(&record);
    if (address == nullptr) return {};
    return std::string(address->ClassName()) + ": " + EscapeForWindow(address->Name) + " resolves to IP address " +
           address->IPAddress;
}

std::string NoReplyWindowLine(int waitingTimeMs) {
    return "DNS Server did not answer within " + std::to_string(waitingTimeMs) + " ms.";
}

}  // namespace quenvar
