// Names written as zone-file text (RFC 1035, 5.1), as a user types them and
// as dig and kdig read them: "\." is a dot inside a label, "\\" a backslash,
// "\DDD" the byte of that decimal value, and "\X" the character X itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "IdQuenvar.h"

namespace quenvar {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void RaiseBadEscape(const std::string& rule) { throw EIdInputRefused("Invalid host name: " + rule); }

// The byte that the escape at text[at] (its backslash) stands for; at is
// moved past the escape.
char EscapedByte(std::string_view text, std::size_t& at) {
    if (at + 1 >= text.size()) RaiseBadEscape("the name ends in a backslash that escapes nothing");
    if (!IsDigit(text[at + 1])) {
        at += 2;
        return text[at - 1];
    }
    std::size_t digits = 1;
    while (digits < 3 && at + 1 + digits < text.size() && IsDigit(text[at + 1 + digits])) ++digits;
    const std::string escape(text.substr(at, 1 + digits));
    if (digits < 3)
        RaiseBadEscape(escape + " is no escape: a backslash takes three decimal digits (\\000 to \\255) or one "
                                "character that is not a digit");
    const int value = std::stoi(escape.substr(1));
    if (value > 255) RaiseBadEscape(escape + " is over \\255: three digits after a backslash give one byte");
    at += 4;
    return static_cast<char>(value);
}

}  // namespace

std::vector<std::string> NameTextLabels(std::string_view text) {
    std::vector<std::string> labels;
    // The root: no label at all.
    if (text.empty() || text == ".") return labels;
    std::string label;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\\') {
            label += EscapedByte(text, at);
        } else if (c == '.') {
            labels.push_back(std::move(label));
            label.clear();
            ++at;
            // A single dot at the end makes the name absolute and adds no label.
            if (at == text.size()) return labels;
        } else {
            label += c;
            ++at;
        }
    }
    labels.push_back(std::move(label));
    return labels;
}

TBytes EncodeNameText(const std::string& text) {
    TBytes encoded;
    for (const std::string& label : NameTextLabels(text)) {
        encoded.push_back(static_cast<std::uint8_t>(label.size() & 0xFF));
        encoded.insert(encoded.end(), label.begin(), label.end());
    }
    return encoded;
}

std::string DottedName(const std::vector<std::string>& labels) {
    std::string dotted;
    for (const std::string& label : labels) {
        if (&label != &labels.front()) dotted += '.';
        for (const char c : label) {
            if (c == '.' || c == '\\') dotted += '\\';
            dotted += c;
        }
    }
    return dotted;
}

}  // namespace quenvar
