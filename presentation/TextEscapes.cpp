#include "TextEscapes.h"

#include <cstdint>

namespace quenvar {

namespace {

bool IsPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// "\DDD" with the byte's value in three decimal digits.
void AppendDecimalEscape(std::string& out, std::uint8_t byte) {
    out += '\\';
    out += static_cast<char>('0' + byte / 100);
    out += static_cast<char>('0' + byte / 10 % 10);
    out += static_cast<char>('0' + byte % 10);
}

// Bytes that end or start a zone-file field, a comment or a group anywhere in a name.
bool IsNameSyntax(char c) { return c == '"' || c == ';' || c == '(' || c == ')' || c == '\\'; }

// Bytes that are syntax only at the start of a field.
bool IsLeadingSyntax(char c) { return c == '@' || c == '$'; }

}  // namespace

std::string PresentName(std::string_view name) {
    if (name.empty()) return ".";
    std::string out;
    out.reserve(name.size() + 1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == ' ' || !IsPrintableAscii(byte)) {
            AppendDecimalEscape(out, byte);
            continue;
        }
        if (IsNameSyntax(c) || (i == 0 && IsLeadingSyntax(c))) out += '\\';
        out += c;
    }
    out += '.';
    return out;
}

std::string EscapeCharacterString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (!IsPrintableAscii(byte)) {
            AppendDecimalEscape(out, byte);
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string QuoteCharacterString(std::string_view text) { return '"' + EscapeCharacterString(text) + '"'; }

std::string EscapeForWindow(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (IsPrintableAscii(byte)) out += c;
        else AppendDecimalEscape(out, byte);
    }
    return out;
}

}  // namespace quenvar
