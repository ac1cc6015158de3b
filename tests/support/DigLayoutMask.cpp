#include "DigLayoutMask.h"

#include <regex>

namespace quenvar::testing {

std::string Masked(const std::string& output) {
    std::string text = std::regex_replace(output, std::regex("id: [0-9]+"), "id: ID");
    text = std::regex_replace(text, std::regex("Query time: [0-9]+ msec"), "Query time: T msec");
    text = std::regex_replace(text, std::regex("#[0-9]+"), "#PORT");
    return std::regex_replace(text, std::regex(";; WHEN: [^\n]*"), ";; WHEN: W");
}

std::string Untabbed(const std::string& output) {
    std::string text;
    bool lineStart = true;
    bool comment = false;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (lineStart) comment = c == ';';
        lineStart = c == '\n';
        if (c != '\t' || comment) {
            text += c;
            continue;
        }
        if (i == 0 || output[i - 1] != '\t') text += ' ';
    }
    return text;
}

}  // namespace quenvar::testing
