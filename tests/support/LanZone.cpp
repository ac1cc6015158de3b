/*
 * Formats the serial as eight hex digits, so that 5 becomes 00000005 and the data stays 22 bytes
 * long.
 */
#include "LanZone.h"

#include <cstdio>

namespace quenvar::testing {

std::string LanSoa(unsigned serial) {
    char value[9];
    std::snprintf(value, sizeof value, "%08X", serial);
    return kLan + "0006 0001 00000E10 0016 00 00" + value + "00000E10 00000384 00093A80 0000012C";
}

}  // namespace quenvar::testing
