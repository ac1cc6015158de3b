#pragma once
// The question entries of a reply, read from its bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace quenvar {

struct TQuestionEntry {
    std::string Name;  // dotted, as the resolver reads names
    std::uint16_t Type = 0;
    std::uint16_t Class = 0;
};

// The first count question entries of reply, as far as they can be read: an
// entry cut short is left out with every one after it. The resolver keeps the
// question only while collecting records, and only a single one, so a reply
// without records (or with an error status) has its question read here.
std::vector<TQuestionEntry> ReadQuestions(const TBytes& reply, int count);

}  // namespace quenvar
