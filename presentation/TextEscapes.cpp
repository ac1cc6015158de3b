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

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there begins none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;   // the second byte's range, narrowed where
    unsigned char high = 0xBF;  // overlong forms, surrogates or values past U+10FFFF begin
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string ValidUtf8Text(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            const auto value = static_cast<unsigned char>(text[at++]);
            result += '\\';
            result += static_cast<char>('0' + value / 100);
            result += static_cast<char>('0' + value / 10 % 10);
            result += static_cast<char>('0' + value % 10);
            continue;
        }
        result.append(text.substr(at, length));
        at += length;
    }
    return result;
}

}  // namespace quenvar
