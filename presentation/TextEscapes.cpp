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

std::string EscapeName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The library's own escapes, "\." and "\\", are already what the zone
        // file needs: they pass as they are, and escaping them again would
        // make "\\." of one backslash, a different name.
        if (c == '\\' && i + 1 < name.size() && (name[i + 1] == '.' || name[i + 1] == '\\')) {
            out += c;
            out += name[++i];
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == ' ' || !IsPrintableAscii(byte)) {
            AppendDecimalEscape(out, byte);
            continue;
        }
        // Any other backslash stands for itself, and so do the dots left: they part labels.
        if (IsNameSyntax(c) || (i == 0 && IsLeadingSyntax(c))) out += '\\';
        out += c;
    }
    return out;
}

std::string PresentName(std::string_view name) {
    if (name.empty()) return ".";
    return EscapeName(name) + '.';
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

}  // namespace quenvar
