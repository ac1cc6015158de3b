#pragma once
// dig's layout with what changes from run to run made fixed, so that whole
// outputs can be compared.

#include <string>

namespace quenvar::testing {

// The message ID, the query time, the server's port and the date masked:
// "id: ID", "Query time: T msec", "#PORT", ";; WHEN: W".
std::string Masked(const std::string& output);

// Record lines with dig's tabs between their fields turned into single
// spaces, for tests about what the records are rather than where their
// columns fall (the layout's own tests compare the tabs byte for byte).
// Comment lines (";...") keep their tabs.
std::string Untabbed(const std::string& output);

}  // namespace quenvar::testing
