/*
 * Builds messages as hex text that FromHex decodes in one go, and joins byte strings.
 */
#include "ReplyBuilders.h"

#include <cstdio>

namespace quenvar::testing {

TBytes Message(const std::string& question, const std::vector<std::string>& records, const std::string& id,
               const std::string& flags, const std::vector<std::string>& additional) {
    char counts[32];
    // Each count takes four hex digits: a question with two answers gives "0001 0002 0000 0000".
    // The third count, for authority records, is fixed at zero.
    std::snprintf(counts, sizeof counts, "%04X %04zX 0000 %04zX", question.empty() ? 0 : 1, records.size(),
                  additional.size());
    std::string hex = id + flags + counts + question;
    for (const std::string& record : records) hex += record;
    for (const std::string& record : additional) hex += record;
    return FromHex(hex);
}

TBytes Concat(const std::vector<TBytes>& parts) {
    TBytes all;
    for (const TBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace quenvar::testing
