/*
 * Scans configuration text line by line up to the first usable server entry; the file variant
 * feeds its stream to the same scan.
 */
#include "ResolvConf.h"

#include <fstream>
#include <sstream>

namespace quenvar::cli {

std::optional<std::string> FirstNameserver(std::istream& configuration) {
    std::string line;
    while (std::getline(configuration, line)) {
        // With no mark the position is npos and the whole line stays.
        line = line.substr(0, line.find_first_of("#;"));
        std::istringstream words(line);
        std::string keyword;
        std::string address;
        if (words >> keyword >> address && keyword == "nameserver") return address;
    }
    return std::nullopt;
}

std::optional<std::string> FirstNameserverInFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    return FirstNameserver(file);
}

}  // namespace quenvar::cli
