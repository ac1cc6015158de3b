#pragma once
// Reply messages put together from hex pieces, for scripted servers and for
// the parser.

#include <string>
#include <vector>

#include "Bytes.h"

namespace quenvar::testing {

// A response message: the header (identifier, flags, counts), the question
// when one is given, the records as answers, and additional records.
TBytes Message(const std::string& question, const std::vector<std::string>& records, const std::string& id = "0000",
               const std::string& flags = "8400", const std::vector<std::string>& additional = {});

// The parts one after the other.
TBytes Concat(const std::vector<TBytes>& parts);

}  // namespace quenvar::testing
