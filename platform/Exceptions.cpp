/*
 * Builds socket errors from errno values and finishes message texts for display.
 */
#include "Exceptions.h"

#include <cerrno>
#include <cstring>

namespace quenvar {

EIdSocketError::EIdSocketError(int lastError, const std::string& text)
    : EIdException("Socket Error # " + std::to_string(lastError) + "\r\n" + text),
      lastError_(lastError) {}

void RaiseSocketError(int errorNumber) {
    if (errorNumber == ETIMEDOUT) throw EIdSocketTimeout(std::strerror(errorNumber));
    throw EIdSocketError(errorNumber, std::strerror(errorNumber));
}

std::string DisplayText(const std::string& message) {
    // The cast makes bytes above 127 sort after "."; "Timeout" gains a period, "Done." and "Stop!"
    // stay.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace quenvar
