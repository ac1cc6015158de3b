/*
 * Replaces, in four regex passes over the whole text, each value that varies with a fixed word;
 * text that matches no pattern stays as it is.
 */
#include "DigLayoutMask.h"

#include <regex>

namespace quenvar::testing {

std::string Masked(const std::string& output) {
    std::string text = std::regex_replace(output, std::regex("id: [0-9]+"), "id: ID");
    text = std::regex_replace(text, std::regex("Query time: [0-9]+ msec"), "Query time: T msec");
    text = std::regex_replace(text, std::regex("#[0-9]+"), "#PORT");
    return std::regex_replace(text, std::regex(";; WHEN: [^\n]*"), ";; WHEN: W");
}

}  // namespace quenvar::testing
