// libFuzzer target: the IPv6 text functions and the reverse-lookup names on
// arbitrary text. Only EIdQuenvarError may leave them, and only for text that
// is no valid IPv6 address; a text that IsValidIPv6Address accepts has a full
// form of eight groups of four hex digits and a reverse name of 72 bytes (32
// one-digit labels, IP6 and INT), whichever reverse-name function makes it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "IdQuenvar.h"

namespace {

using namespace quenvar;

constexpr std::size_t ReverseNameIPv6Bytes = 32 * 2 + 4 + 4;

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool IsEightGroupsOfFourDigits(const std::string& full) {
    if (full.size() != 8 * 5 - 1) return false;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const bool separator = i % 5 == 4;
        if (separator ? full[i] != ':' : !IsHexDigit(full[i])) return false;
    }
    return true;
}

bool EndsWith(const TBytes& bytes, const std::string& tail) {
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

void CheckValidAddress(const std::string& text) {
    Require(IsEightGroupsOfFourDigits(FullIPv6Address(text)));
    const TBytes name = ReverseNameIPv6(text);
    Require(name.size() == ReverseNameIPv6Bytes);
    Require(EndsWith(name, "\x03IP6\x03INT"));
    Require(ReverseNameIPv4(text) == name);
    Require(QuestionNameBytes(text, qtPTR) == name);
}

void CheckInvalidAddress(const std::string& text) {
    // A message is a C string: a NUL in the text ends it there.
    const std::string expected = ("Invalid IP V6 Address. " + text).c_str();
    try {
        ReverseNameIPv6(text);
        std::abort();
    } catch (const EIdQuenvarError& error) {
        Require(error.Message() == expected);
    }
}

void CheckReverseNameIPv4(const std::string& text) {
    if (text.find(':') != std::string::npos) return;  // that is ReverseNameIPv6's case
    Require(EndsWith(ReverseNameIPv4(text), std::string("\x07in-addr\x04" "arpa")));
}

void CheckQuestionName(const std::string& text) {
    try {
        QuestionNameBytes(text, qtPTR);
    } catch (const EIdQuenvarError&) {
        Require(text.find(':') != std::string::npos && !IsValidIPv6Address(text));
    }
}

void CheckReverseLookupName(const std::string& text) {
    const auto name = ReverseLookupName(text);
    if (!name) return;
    const bool v4 = name->ends_with(".in-addr.arpa") && name->size() <= 15 + 13;
    const bool v6 = name->ends_with(".ip6.arpa") && name->size() == 32 * 2 + 8;
    Require(v4 || v6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ExpandIPv6Address(text);
    if (IsValidIPv6Address(text)) CheckValidAddress(text);
    else CheckInvalidAddress(text);
    CheckReverseNameIPv4(text);
    CheckQuestionName(text);
    CheckReverseLookupName(text);
    return 0;
}
