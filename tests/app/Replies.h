#pragma once
// DNS replies for the window tests, as hex. The scripted server puts the
// query's ID into the first two bytes, so they are 00 00 here.

namespace quenvar::testing::replies {

// www.quenvar.test A: a CNAME to pool.quenvar.test, three A records of pool,
// an NS record in authority and an AAAA record of ns1 in additional.
inline constexpr const char* CnameThreeANsAaaa =
    "0000 8180 0001 0004 0001 0001"                            // header: RD RA, 1 question, 4/1/1 records
    "03777777 077175656e766172 0474657374 00 0001 0001"        // question www.quenvar.test (name at 12)
    "c00c 0005 0001 00000e10 0007 04706f6f6c c010"             // www CNAME pool(@46).quenvar.test
    "c02e 0001 0001 00000e10 0004 c6336401"                    // pool A 198.51.100.1
    "c02e 0001 0001 00000e10 0004 c6336402"                    // pool A 198.51.100.2
    "c02e 0001 0001 00000e10 0004 c6336403"                    // pool A 198.51.100.3
    "c010 0002 0001 00000e10 0006 036e7331 c010"               // quenvar.test NS ns1(@113).quenvar.test
    "c071 001c 0001 00000e10 0010 20010db8000000000000000000000053";  // ns1 AAAA 2001:db8::53

// www.quenvar.test A 192.0.2.80, the only record.
inline constexpr const char* SingleA =
    "0000 8180 0001 0001 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "c00c 0001 0001 00000e10 0004 c0000250";

// www.quenvar.test A answered without records (the name has none of type A).
inline constexpr const char* NoRecords =
    "0000 8180 0001 0000 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001";

// www.quenvar.test A: one A record whose owner's first label holds a line
// break, "evil\nline".quenvar.test, 192.0.2.80.
inline constexpr const char* OwnerWithLineBreak =
    "0000 8180 0001 0001 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "09 6576696c 0a 6c696e65 c010 0001 0001 00000e10 0004 c0000250";

// The same with the four characters "\010" where the line break was:
// "evil\\010line".quenvar.test, 192.0.2.80.
inline constexpr const char* OwnerWithBackslash010 =
    "0000 8180 0001 0001 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "0c 6576696c 5c303130 6c696e65 c010 0001 0001 00000e10 0004 c0000250";

// One A record whose owner's first label is "x resolves to IP address
// 6.6.6.6": "x resolves to IP address 6.6.6.6".quenvar.test, 192.0.2.80.
inline constexpr const char* OwnerForgingALine =
    "0000 8180 0001 0001 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "20 78207265736f6c76657320746f204950206164647265737320362e362e362e36 c010 0001 0001 00000e10 0004 c0000250";

// www.quenvar.test A: a good A record, then one with 5 data bytes.
inline constexpr const char* AOfFiveBytes =
    "0000 8180 0001 0002 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "c00c 0001 0001 00000e10 0004 c0000250"
    "c00c 0001 0001 00000e10 0005 0102030405";

// www.quenvar.test A: one A record with 3 data bytes.
inline constexpr const char* AOfThreeBytes =
    "0000 8180 0001 0001 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "c00c 0001 0001 00000e10 0003 010203";

// www.quenvar.test A: the A record, and an AAAA of ns1 with 17 data bytes in
// the additional section.
inline constexpr const char* AAAAOfSeventeenBytes =
    "0000 8180 0001 0001 0000 0001"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "c00c 0001 0001 00000e10 0004 c0000250"
    "036e7331 c010 001c 0001 00000e10 0011 20010db8000000000000000000000053ff";

// www.quenvar.test A: an A record whose data (RDLENGTH 4) end with the reply
// after two bytes.
inline constexpr const char* ACutShort =
    "0000 8180 0001 0001 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001"
    "c00c 0001 0001 00000e10 0004 c000";

// RCODE 3: the server says the name does not exist.
inline constexpr const char* NameError =
    "0000 8183 0001 0000 0000 0000"
    "03777777 077175656e766172 0474657374 00 0001 0001";

}  // namespace quenvar::testing::replies
