#pragma once
// Trust anchors for DNSSEC validation, read from DS or DNSKEY records in
// zone-file form (RFC 1035, 5.1), as /usr/share/dns/root.key and root.ds hold
// the root's:
//
//   ; comment
//   . IN DNSKEY 257 3 8 AwEAAaz/tAm8yTn4Mfeh5eyI96WSVexTBAvkMgJzkKTOiW1vkIbz...
//   . 172800 IN DS 20326 8 2 E06D44B80B8F1D39A95C0B0D7C65D084 58E880409BBC...
//   example.test. DNSKEY 257 3 13 ( GojIhhXUN/u4v54ZQqGSnyhWJwaubCvT
//                                  meexv7bR6edbkrSqQpF64cYbcB7wNcP+... )
//
// Any zone may own them; names are absolute, with or without the trailing
// dot. A line that starts with a blank has the owner of the line before. The
// TTL and the class IN are optional, in either order; parentheses join lines.
// Pure: text in, records out; the file is read by the front end.

#include <string>
#include <vector>

#include "DnssecRecord.h"

namespace quenvar {

// The DS and DNSKEY records of the text, in its order, all of one owner.
// Raises EConvertError, its text starting with source and naming the line at
// fault, for: a line that cannot be read (a directive other than $TTL, a
// class other than IN, a type other than DS and DNSKEY, a number out of its
// range, a digest that is no hex or a key that is no base64, a missing data
// word, unbalanced parentheses), records of two owners, and text without any
// record.
std::vector<TDnssecRecord> TrustAnchorsFromText(const std::string& text, const std::string& source = "trust anchor");

}  // namespace quenvar
