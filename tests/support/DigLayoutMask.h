#pragma once
// dig's layout with what changes from run to run made fixed, so that whole
// outputs can be compared.

#include <string>

namespace quenvar::testing {

// The message ID, the query time, the server's port and the date masked:
// "id: ID", "Query time: T msec", "#PORT", ";; WHEN: W".
std::string Masked(const std::string& output);

}  // namespace quenvar::testing
