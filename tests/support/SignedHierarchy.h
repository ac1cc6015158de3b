#pragma once
// A DNSSEC-signed tree of real servers for validating answers from the root
// down: knotd instances on 127.0.0.61 .. 127.0.0.78, all on one port, each
// serving one zone that was signed ahead of time with dnssec-keygen and
// dnssec-signzone (knotd serves it as it is, signing nothing itself). The
// root and test. are signed; below test. each zone holds either a good chain
// (by algorithm 8, 13, 15 or 16; NSEC, NSEC3, NSEC3 with opt-out) or one exact fault: expired
// or not yet valid signatures, a DS whose digest matches no key, a DS of an
// algorithm no validator knows, a DNSKEY RRset signed only by a key that no
// DS names, an answer without its RRSIG, denial records taken out, an
// unsigned delegation with and without the parent's proof that it has no DS.
// The zones are written and signed from the table in SignedHierarchy.cpp
// once per test process; the root's key-signing key is the trust anchor.
// The ctest cases that start the tree take RESOURCE_LOCK knot_hierarchy, as
// those of the other tree do.

#include <memory>
#include <string>
#include <vector>

#include "KnotServer.h"

namespace quenvar::testing {

// What is wrong with a zone of the signed tree, exactly.
enum class SigningFault {
    None,
    ExpiredSignatures,      // every RRSIG expired ten days ago
    SignaturesNotYetValid,  // every RRSIG begins in ten days
    DsDigestWrong,          // the parent's DS names the key, with a digest of other bytes
    DsAlgorithmUnknown,     // the parent's DS gives algorithm 100, which no validator knows
    KeyNotNamedByDs,        // the DNSKEY RRset is signed only by a key that the DS does not name
    AnswerSignatureMissing, // www's A record has no RRSIG
    DenialRecordsRemoved,   // the zone's NSEC or NSEC3 records (NSEC3PARAM too) and their RRSIGs are gone
    Unsigned,               // an unsigned zone; the parent's NSEC shows NS and no DS
    NoDsProofRemoved,       // an unsigned zone, and the parent's NSEC at its cut is gone
};

struct SignedZone {
    std::string Origin;   // "alg13.test."
    std::string Address;  // its one server, "127.0.0.65"; its name server is ns1 in the zone
    int Algorithm = 13;   // the key's algorithm (RSA keys of 1024 bits for 8)
    bool Nsec3 = false;   // NSEC3 (salt, one iteration) instead of NSEC
    SigningFault Fault = SigningFault::None;
    std::string Description;  // the zone's chain or fault in words, for messages
    // NSEC3 with opt-out, and an unsigned delegation child.<origin> (to a
    // server that does not serve it) that has no NSEC3 of its own.
    bool OptOut = false;
};

class SignedHierarchy {
public:
    // Signs the tree's zones (once per process) and starts every instance on
    // one port free on all of their addresses; returns when each answers for
    // its zone. Throws std::runtime_error with the tool's or knotd's output
    // when a step fails.
    SignedHierarchy();
    ~SignedHierarchy();
    SignedHierarchy(const SignedHierarchy&) = delete;
    SignedHierarchy& operator=(const SignedHierarchy&) = delete;

    int Port() const { return port_; }

    // Every zone, the root first, then test., then the zones below it.
    static const std::vector<SignedZone>& Zones();
    static const SignedZone& Zone(const std::string& origin);

    // The signed zone file as the zone's server serves it.
    static const std::string& SignedText(const std::string& origin);

    // The root's key-signing key as a trust anchor in zone-file form
    // (". DNSKEY 257 3 13 ..."), and a file that holds it, removed with the tree.
    static std::string TrustAnchor();
    const std::string& TrustAnchorPath() const { return trustAnchorPath_; }

    // The root hints: an NS record of "." and the A record of its server.
    static std::string RootHintsText();
    const std::string& RootHintsPath() const { return rootHintsPath_; }

private:
    void Start();
    void Stop();

    std::string directory_;
    std::string trustAnchorPath_;
    std::string rootHintsPath_;
    int port_ = 0;
    std::vector<std::unique_ptr<KnotServer>> servers_;
};

}  // namespace quenvar::testing
