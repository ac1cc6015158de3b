#pragma once
// The cryptography of DNSSEC validation: a signature over record data checked
// with a DNSKEY's public key, and the hash that a DS record's digest type
// names (its digest is Digest.h's). The work is done in the crypto module
// (GnuTLS, and nettle for RSA with SHA-1); this header keeps their names out
// of the validator, as Hmac.h does for TSIG.

#include <cstdint>
#include <optional>
#include <span>

#include "Bytes.h"
#include "Digest.h"

namespace quenvar {

// What a signature check found.
enum class TSignatureCheck : std::uint8_t {
    Valid,        // the key signed these data
    Invalid,      // it did not, or the key or signature is no value of its algorithm
    Unsupported,  // an algorithm this build cannot check
};

// The DNSSEC algorithms (RFC 8624) that signatures can be checked for:
// RSASHA1 (5), RSASHA1-NSEC3-SHA1 (7), RSASHA256 (8), RSASHA512 (10),
// ECDSAP256SHA256 (13), ECDSAP384SHA384 (14), ED25519 (15), ED448 (16).
bool IsSupportedDnssecAlgorithm(std::uint8_t algorithm);

// Checks signature over signedData with publicKey, both in the forms of
// DNSKEY and RRSIG data for the algorithm: RSA keys as RFC 3110 writes them
// (exponent length, exponent, modulus), ECDSA keys as the points' x and y and
// signatures as r and s (RFC 6605), EdDSA keys and signatures as RFC 8080
// gives them. Loads the crypto module; raises EIdException when it is missing.
TSignatureCheck VerifyDnssecSignature(std::uint8_t algorithm, std::span<const std::uint8_t> publicKey,
                                      std::span<const std::uint8_t> signedData,
                                      std::span<const std::uint8_t> signature);

// The hash of a DS digest type (RFC 4509, 6605): 1 SHA-1, 2 SHA-256, 4
// SHA-384; none for any other.
std::optional<TDigestHash> DsHashOf(std::uint8_t digestType);

}  // namespace quenvar
