#include "Idn.h"

#include <dlfcn.h>
#include <idn2.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "QuotedText.h"
#include "TextEscapes.h"

namespace quenvar::cli {

namespace {

// The few libidn2 functions used, found at run time.
struct TIdn2 {
    // The types come from the header's declarations; decltype does not evaluate its operand, so no
    // link to libidn2 arises.
    decltype(&::idn2_to_ascii_8z) ToAscii = nullptr;
    decltype(&::idn2_to_unicode_8z8z) ToUnicode = nullptr;
    decltype(&::idn2_free) Free = nullptr;
    decltype(&::idn2_strerror) ErrorText = nullptr;
};

// libidn2, loaded on first use and kept for the rest of the process; none
// when it is not installed.
const TIdn2* Idn2() {
    // Initialised once, on the first call, even with several threads; a failed load is remembered
    // as null and not tried again. A library lacking one of the four functions counts as not
    // installed.
    static const std::unique_ptr<TIdn2> library = []() -> std::unique_ptr<TIdn2> {
        void* handle = ::dlopen("libidn2.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return nullptr;
        auto idn2 = std::make_unique<TIdn2>();
        idn2->ToAscii = reinterpret_cast<decltype(idn2->ToAscii)>(::dlsym(handle, "idn2_to_ascii_8z"));
        idn2->ToUnicode = reinterpret_cast<decltype(idn2->ToUnicode)>(::dlsym(handle, "idn2_to_unicode_8z8z"));
        idn2->Free = reinterpret_cast<decltype(idn2->Free)>(::dlsym(handle, "idn2_free"));
        idn2->ErrorText = reinterpret_cast<decltype(idn2->ErrorText)>(::dlsym(handle, "idn2_strerror"));
        if (!idn2->ToAscii || !idn2->ToUnicode || !idn2->Free || !idn2->ErrorText) return nullptr;
        return idn2;
    }();
    return library.get();
}

const TIdn2& RequireIdn2() {
    const TIdn2* idn2 = Idn2();
    if (idn2 == nullptr) throw EInvalidName("cannot load libidn2 (libidn2.so.0), which names in Unicode need");
    return *idn2;
}

bool IsALabel(const std::string& label) {
    return label.size() > 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
           label[2] == '-' && label[3] == '-';
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether the UTF-8 text holds a C0 or C1 control, DEL, or a character that
// steers bidirectional text (the marks U+061C, U+200E, U+200F, the embeddings
// and overrides U+202A to U+202E, the isolates U+2066 to U+2069). IDNA 2008
// disallows them all; checked again so that no libidn2 version's table can
// let one through to a terminal.
bool HoldsControls(const std::string& text) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = byte(i);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return true;    // U+0080 to U+009F
        if (c == 0xD8 && byte(i + 1) == 0x9C) return true;                             // U+061C
        if (c == 0xE2 && byte(i + 1) == 0x80) {
            const unsigned char last = byte(i + 2);
            if (last == 0x8E || last == 0x8F || (last >= 0xAA && last <= 0xAE)) return true;  // U+200E/F, U+202A-E
        }
        if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9) return true;  // U+2066-9
    }
    return false;
}

// The label in Unicode when it is an A-label that IDNA 2008's lookup rules
// take: decoded, it must encode back to the same A-label. A server may send
// any punycode, and its decoding may be a control character (U+009B, a
// terminal's CSI), a line break (U+0085) or a bidi override (U+202E) that
// IDNA disallows; such a label stays in its ASCII form, as dig leaves it.
std::string UnicodeLabel(const std::string& label, const TIdn2& idn2) {
    if (!IsALabel(label)) return label;
    char* unicode = nullptr;
    if (idn2.ToUnicode(label.c_str(), &unicode, 0) != IDN2_OK || unicode == nullptr) return label;
    const std::string decoded(unicode);
    idn2.Free(unicode);
    char* ascii = nullptr;
    const int status = idn2.ToAscii(decoded.c_str(), &ascii, IDN2_NFC_INPUT);
    if (status != IDN2_OK || ascii == nullptr) return label;
    const bool same = Lower(ascii) == Lower(label);
    idn2.Free(ascii);
    return same && !HoldsControls(decoded) ? decoded : label;
}

// Whether the word opens a quoted string and leaves it open, or closes one
// that an earlier word opened: an odd count of unescaped quotes.
bool QuotesLeftOpen(const std::string& word) {
    bool open = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\') ++i;
        else if (word[i] == '"') open = !open;
    }
    return open;
}

// A word of output: a name, perhaps behind the question section's ';'.
std::string UnicodeWord(const std::string& word) {
    const std::size_t nameStart = word.find_first_not_of(';');
    if (nameStart == std::string::npos) return word;
    return word.substr(0, nameStart) + UnicodeName(word.substr(nameStart));
}

// libidn2's status for an A-label: IDNA 2008's, or success where UTS 46's
// transitional processing takes it (symbols such as U+2603, which A-labels
// in use hold and dig sends).
int ALabelStatus(const std::string& label, const TIdn2& idn2) {
    const auto status = [&](int flags) {
        char* ascii = nullptr;
        const int result = idn2.ToAscii(label.c_str(), &ascii, IDN2_NFC_INPUT | flags);
        if (ascii != nullptr) idn2.Free(ascii);
        return result;
    };
    const int strict = status(IDN2_NONTRANSITIONAL);
    return strict == IDN2_OK || status(IDN2_TRANSITIONAL) == IDN2_OK ? IDN2_OK : strict;
}

// Refuses a name of ASCII whose A-labels are not what IDNA takes: punycode
// that does not decode, or decodes to what a label may not hold
// ("xn--zz", "xn--a": U+0080). Such a label is no internationalized name,
// so it is not sent as if it were one. The name itself is sent as typed;
// without libidn2 nothing can be checked and it goes as it is.
void CheckALabels(const std::string& name) {
    if (Lower(name).find("xn--") == std::string::npos) return;
    const TIdn2* idn2 = Idn2();
    if (idn2 == nullptr) return;
    std::size_t at = 0;
    while (at <= name.size()) {
        const std::size_t dot = std::min(name.find('.', at), name.size());
        const std::string label = name.substr(at, dot - at);
        at = dot + 1;
        if (Lower(label).rfind("xn--", 0) != 0) continue;
        const int status = ALabelStatus(label, *idn2);
        if (status != IDN2_OK)
            throw EInvalidName(QuotedText(name) + " is not a valid internationalized name: the label " +
                               QuotedText(label) + ": " + idn2->ErrorText(status));
    }
}

}  // namespace

// True when no byte is 0x80 or above, so also for empty text.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string NameToAscii(const std::string& name) {
    if (IsAscii(name)) {
        CheckALabels(name);
        return name;
    }
    const TIdn2& idn2 = RequireIdn2();
    char* ascii = nullptr;
    const int status = idn2.ToAscii(name.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (status != IDN2_OK || ascii == nullptr)
        throw EInvalidName(QuotedText(name) + " is not a valid internationalized name: " + idn2.ErrorText(status));
    std::string converted(ascii);
    idn2.Free(ascii);
    return converted;
}

std::string UnicodeName(const std::string& name) {
    // Escaped bytes (\. \DDD) are no part of any A-label: such a name stays.
    if (name.find('\\') != std::string::npos || Lower(name).find("xn--") == std::string::npos) return name;
    const TIdn2* idn2 = Idn2();
    if (idn2 == nullptr) return name;
    std::string result;
    std::size_t at = 0;
    while (true) {
        const std::size_t dot = name.find('.', at);
        result += UnicodeLabel(name.substr(at, dot == std::string::npos ? std::string::npos : dot - at), *idn2);
        if (dot == std::string::npos) break;
        result += '.';
        at = dot + 1;
    }
    return result;
}

std::string UnicodeNamesInLine(const std::string& line) {
    std::string result;
    std::size_t at = 0;
    bool inString = false;
    while (at < line.size()) {
        const std::size_t wordEnd = line.find_first_of(" \t\n", at);
        const std::size_t end = wordEnd == std::string::npos ? line.size() : wordEnd;
        const std::string word = line.substr(at, end - at);
        // A quoted string's words (TXT, CAA, HINFO) are text, not names,
        // even where a string holds spaces.
        const bool quoted = inString || word.find('"') != std::string::npos;
        result += quoted ? word : UnicodeWord(word);
        inString = inString != QuotesLeftOpen(word);
        if (end == line.size()) break;
        result += line[end];
        at = end + 1;
    }
    return result;
}

}  // namespace quenvar::cli
