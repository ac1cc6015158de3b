// The names that EDNS gives its numbers: option codes, Extended DNS Error
// INFO-CODEs and the RCODEs above 15.

#include <array>
#include <string>

#include "Edns.h"
#include "IdDNSCommon.h"

namespace quenvar {

// A code without a case keeps its number in the text: 65001 gives "OPT65001", so the result is
// never empty.
std::string EdnsOptionName(std::uint16_t code) {
    switch (code) {
        case edns::OptionNsid: return "NSID";
        case edns::OptionClientSubnet: return "CLIENT-SUBNET";
        case edns::OptionCookie: return "COOKIE";
        case edns::OptionPadding: return "PADDING";
        case edns::OptionExtendedError: return "EDE";
        default: return "OPT" + std::to_string(code);
    }
}

// The position in the array is the INFO-CODE, so the order must stay and no entry may be left out.
// A new name goes at the end, with the array size raised to match. A size larger than the list
// would leave null pointers, from which no string may be built.
std::optional<std::string> ExtendedErrorName(std::uint16_t infoCode) {
    // The IANA registry that RFC 8914 set up, by INFO-CODE.
    static constexpr std::array<const char*, 28> names = {
        "Other Error",                         // 0
        "Unsupported DNSKEY Algorithm",        // 1
        "Unsupported DS Digest Type",          // 2
        "Stale Answer",                        // 3
        "Forged Answer",                       // 4
        "DNSSEC Indeterminate",                // 5
        "DNSSEC Bogus",                        // 6
        "Signature Expired",                   // 7
        "Signature Not Yet Valid",             // 8
        "DNSKEY Missing",                      // 9
        "RRSIGs Missing",                      // 10
        "No Zone Key Bit Set",                 // 11
        "NSEC Missing",                        // 12
        "Cached Error",                        // 13
        "Not Ready",                           // 14
        "Blocked",                             // 15
        "Censored",                            // 16
        "Filtered",                            // 17
        "Prohibited",                          // 18
        "Stale NXDomain Answer",               // 19
        "Not Authoritative",                   // 20
        "Not Supported",                       // 21
        "No Reachable Authority",              // 22
        "Network Error",                       // 23
        "Invalid Data",                        // 24
        "Signature Expired before Valid",      // 25
        "Too Early",                           // 26 (RFC 9250)
        "Unsupported NSEC3 Iterations Value",  // 27 (RFC 9276)
    };
    // Code 27 still finds the last name; 28 is the first to give nullopt, which leaves the wording
    // for an unnamed code to the caller.
    if (infoCode >= names.size()) return std::nullopt;
    return names[infoCode];
}

// Takes the whole extended RCODE, not just its upper bits. Values up to 15 fit the four bits of
// the DNS header and get their text from RCodeText; 16 is the first to reach the switch. One
// without a case shows its number, as in "DNS Server Reports RCODE 4095".
std::string ExtendedRCodeText(std::uint16_t rcode) {
    if (rcode <= 0x000F) return RCodeText(rcode);
    switch (rcode) {
        case edns::RCodeBadVers: return "DNS Server Reports BADVERS (16)";
        case edns::RCodeBadCookie: return "DNS Server Reports BADCOOKIE (23)";
        default: return "DNS Server Reports RCODE " + std::to_string(rcode);
    }
}

}  // namespace quenvar
