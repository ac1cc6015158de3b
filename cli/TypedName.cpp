#include "TypedName.h"

#include <vector>

#include "Idn.h"

namespace quenvar::cli {

namespace {

// The typed labels, escapes left as they are: split at each dot that no
// backslash escapes. A trailing dot gives an empty last piece.
std::vector<std::string> TypedLabels(const std::string& typed) {
    std::vector<std::string> labels(1);
    for (std::size_t at = 0; at < typed.size(); ++at) {
        if (typed[at] == '.') {
            labels.emplace_back();
            continue;
        }
        labels.back() += typed[at];
        // The escaped character, a dot included, belongs to the label.
        if (typed[at] == '\\' && at + 1 < typed.size()) labels.back() += typed[++at];
    }
    return labels;
}

}  // namespace

std::string TypedNameToAscii(const std::string& typed) {
    if (typed.find('\\') == std::string::npos || IsAscii(typed)) return NameToAscii(typed);
    std::string name;
    bool first = true;
    for (const std::string& label : TypedLabels(typed)) {
        if (!first) name += '.';
        first = false;
        const bool escaped = label.find('\\') != std::string::npos;
        name += escaped || IsAscii(label) ? label : NameToAscii(label);
    }
    return name;
}

}  // namespace quenvar::cli
