// libFuzzer target: names as zone-file text, as users type them. Only
// EIdInputRefused may leave the reader, and only for a text that holds a
// backslash; labels that it gives encode as the text itself does, and when
// none is empty (a name the rules take) DottedName writes them into a text
// that reads back to the same labels. A text
// without a backslash encodes as EncodeDomainName encodes it (the root's "."
// aside, which is no label here).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "IdQuenvar.h"

namespace {

using namespace quenvar;

void Require(bool condition) {
    if (!condition) std::abort();
}

TBytes Encoded(const std::vector<std::string>& labels) {
    TBytes bytes;
    for (const std::string& label : labels) {
        bytes.push_back(static_cast<std::uint8_t>(label.size() & 0xFF));
        bytes.insert(bytes.end(), label.begin(), label.end());
    }
    return bytes;
}

void CheckRules(const std::string& text) {
    try {
        CheckNameText(text);
    } catch (const EIdInputRefused&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> labels;
    try {
        labels = NameTextLabels(text);
    } catch (const EIdInputRefused&) {
        Require(text.find('\\') != std::string::npos);
        CheckRules(text);
        return 0;
    }
    bool anyEmpty = false;
    for (const std::string& label : labels) anyEmpty = anyEmpty || label.empty();
    if (!anyEmpty) Require(NameTextLabels(DottedName(labels)) == labels);
    Require(EncodeNameText(text) == Encoded(labels));
    if (text.find('\\') == std::string::npos && text != ".") Require(EncodeNameText(text) == EncodeDomainName(text));
    CheckRules(text);
    return 0;
}
