#pragma once
// A reply as a name server typically sends it, for the benchmarks.

#include "Bytes.h"

namespace quenvar::bench {

// Reply (ID 0x1234, QR AA RD) to "pool.quenvar.test A": four A records in the
// answer section, two NS records in the authority section, the two name
// servers' A records in the additional section; every name after the
// question is compressed, the additional owners point into the NS data.
inline TBytes TypicalReply() {
    return FromHex(
        "1234 8500 0001 0004 0002 0002"
        "04706f6f6c 077175656e766172 0474657374 00 0001 0001"  // pool.quenvar.test A IN
        "c00c 0001 0001 00000e10 0004 c6336401"                // 198.51.100.1
        "c00c 0001 0001 00000e10 0004 c6336402"                // 198.51.100.2
        "c00c 0001 0001 00000e10 0004 c6336403"                // 198.51.100.3
        "c00c 0001 0001 00000e10 0004 cb007104"                // 203.0.113.4
        "c011 0002 0001 00000e10 0006 036e7331 c011"           // NS ns1.quenvar.test
        "c011 0002 0001 00000e10 0006 036e7332 c011"           // NS ns2.quenvar.test
        "c06f 0001 0001 00000e10 0004 c0000235"                // ns1 A 192.0.2.53
        "c081 0001 0001 00000e10 0004 c0000236");              // ns2 A 192.0.2.54
}

}  // namespace quenvar::bench
