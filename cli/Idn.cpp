/*
 * Converts names between Unicode and A-labels through libidn2, which is looked up at run time.
 * NameToAscii serves the way into a query and raises EInvalidName when conversion fails;
 * UnicodeNamesInLine serves display and leaves such a word as it is instead. Both reach the
 * library through one shared table of function pointers, and text that needs no conversion returns
 * before touching it.
 */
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

// The prefix counts in upper or lower case, but it must start a label: "axn--b.example" is not
// taken for one.
bool HoldsALabel(const std::string& word) {
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.starts_with("xn--") || lower.find(".xn--") != std::string::npos;
}

// A name in Unicode, or the name itself when it does not convert.
std::string UnicodeName(const std::string& name) {
    const TIdn2* idn2 = Idn2();
    if (idn2 == nullptr) return name;
    char* unicode = nullptr;
    if (idn2->ToUnicode(name.c_str(), &unicode, 0) != IDN2_OK || unicode == nullptr) return name;
    std::string converted(unicode);
    // The string was allocated by libidn2 and must go back through its own free function, after
    // the copy.
    idn2->Free(unicode);
    return converted;
}

// A word of output: a name, perhaps behind the question section's ';'.
std::string UnicodeWord(const std::string& word) {
    const std::size_t nameStart = word.find_first_not_of(';');
    // A word of semicolons alone holds no name, and a leading quote marks a string, whose text
    // must not change.
    if (nameStart == std::string::npos || word[nameStart] == '"') return word;
    const std::string name = word.substr(nameStart);
    if (!HoldsALabel(name)) return word;
    return word.substr(0, nameStart) + UnicodeName(name);
}

}  // namespace

// True when no byte is 0x80 or above, so also for empty text.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string NameToAscii(const std::string& name) {
    if (IsAscii(name)) return name;
    const TIdn2& idn2 = RequireIdn2();
    char* ascii = nullptr;
    const int status = idn2.ToAscii(name.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (status != IDN2_OK || ascii == nullptr)
        throw EInvalidName(QuotedText(name) + " is not a valid internationalized name: " + idn2.ErrorText(status));
    std::string converted(ascii);
    idn2.Free(ascii);
    return converted;
}

std::string UnicodeNamesInLine(const std::string& line) {
    std::string result;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t wordEnd = line.find_first_of(" \t\n", at);
        const std::size_t end = wordEnd == std::string::npos ? line.size() : wordEnd;
        result += UnicodeWord(line.substr(at, end - at));
        // Without a separator behind the last word there is nothing left to copy.
        if (end == line.size()) break;
        result += line[end];
        at = end + 1;
    }
    return result;
}

}  // namespace quenvar::cli
