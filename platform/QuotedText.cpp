#include "QuotedText.h"

#include <string>

namespace quenvar {

namespace {

struct TShownPart {
    std::string Escaped;
    bool Cut = false;
};

// A byte as it shows: printable ASCII (space included) as it is, any other
// as \DDD, its value in three decimal digits.
std::string EscapedByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, c);
    const std::string digits = std::to_string(byte);
    return "\\" + std::string(3 - digits.size(), '0') + digits;
}

// As many whole bytes of the text, escaped, as fit in ShownTextLength characters.
TShownPart EscapedPart(std::string_view text) {
    TShownPart part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string escaped = c == '\\' || c == '\'' ? std::string{'\\', c} : EscapedByte(c);
        if (part.Escaped.size() + escaped.size() > ShownTextLength) {
            part.Cut = true;
            break;
        }
        part.Escaped += escaped;
    }
    return part;
}

std::string CutMark(std::string_view text) { return "... (" + std::to_string(text.size()) + " bytes)"; }

}  // namespace

std::string ShownText(std::string_view text) {
    TShownPart part = EscapedPart(text);
    if (part.Cut) part.Escaped += CutMark(text);
    return part.Escaped;
}

std::string QuotedText(std::string_view text) {
    const TShownPart part = EscapedPart(text);
    return "'" + part.Escaped + "'" + (part.Cut ? CutMark(text) : std::string());
}

}  // namespace quenvar
