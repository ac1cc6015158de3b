#pragma once
// What DNSSEC validation decided (RFC 4033, 5; RFC 4035, 4.3), and every link
// of the chain it followed from the trust anchor down, each with what was
// checked and what was found, so that a bogus answer names the link and the
// reason.

#include <cstdint>
#include <string>
#include <vector>

namespace quenvar {

enum class TDnssecSecurity : std::uint8_t {
    Secure,    // a chain of signatures from the trust anchor to the answer
    Insecure,  // a proof that the answer's zone is unsigned, or signed only with what cannot be checked
    Bogus,     // a link that should hold does not
};

enum class TDnssecLinkKind : std::uint8_t {
    TrustAnchor,   // the anchor's DS or DNSKEY records to the DNSKEY RRset of its zone
    DsToDnskey,    // a DS RRset in the parent to the DNSKEY RRset of the child
    RrsigToRRset,  // an RRSIG to the RRset it covers
    Denial,        // a proof that a name or type, or a DS, does not exist
};

enum class TDnssecLinkResult : std::uint8_t { Passed, Failed, Unsupported };

struct TDnssecLink {
    TDnssecLinkKind Kind = TDnssecLinkKind::RrsigToRRset;
    TDnssecLinkResult Result = TDnssecLinkResult::Failed;
    std::string Zone;  // the zone whose keys the link rests on, "example.test."
    // One sentence of what was checked and found: "RRSIG for www.example.test.
    // A by key 12345 (ECDSAP256SHA256) verifies", "DS 4242 (SHA-256) in test.
    // matches no DNSKEY of example.test."
    std::string Text;
};

struct TDnssecVerdict {
    TDnssecSecurity Security = TDnssecSecurity::Bogus;
    // For a bogus verdict the failing link's text, for an insecure one the
    // proof; empty for a secure one.
    std::string Reason;
    std::vector<TDnssecLink> Links;  // from the anchor down
};

// "secure", "insecure", "bogus".
const char* SecurityName(TDnssecSecurity security);

}  // namespace quenvar
