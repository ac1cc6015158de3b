#pragma once
// Record data in zone-file form read back into wire form, by the registry's
// layout of the type: what the tests use to show that every presentation says
// exactly what the bytes said. Names come out uncompressed.

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "Bytes.h"

namespace quenvar::testing {

// The text cannot be read as data of that type; the message says why.
class ETextNotParsed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The wire form of data written as the presentation writes them ("10
// mail.example.", "\"v=spf1\" \"-all\"") or in the generic form ("\# 4
// c0000201"), for a type of the registry.
TBytes DataFromText(std::uint16_t type, std::string_view text);

}  // namespace quenvar::testing
