/*
 * Hashes a name for NSEC3: its labels become one lower-case byte string, hashed with the salt
 * behind it, and each further round hashes the last digest and the salt again.
 */
#include "Nsec3Hash.h"

#include "Base32Hex.h"
#include "Digest.h"

namespace quenvar {

namespace {

// The name as length-prefixed labels and the closing zero, ASCII letters in lower case.
TBytes CanonicalWireName(const std::vector<std::string>& labels) {
    TBytes wire;
    for (const std::string& label : labels) {
        wire.push_back(static_cast<std::uint8_t>(label.size()));
        for (const char c : label) {
            const auto byte = static_cast<std::uint8_t>(c);
            wire.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte + ('a' - 'A')) : byte);
        }
    }
    // With no labels this is the only byte, so the root still has input to hash.
    wire.push_back(0);
    return wire;
}

}  // namespace

TBytes Nsec3Hash(const std::vector<std::string>& labels, std::span<const std::uint8_t> salt,
                 std::uint16_t iterations) {
    TBytes input = CanonicalWireName(labels);
    input.insert(input.end(), salt.begin(), salt.end());
    TBytes hash = Digest(TDigestHash::Sha1, input, "NSEC3 hashing");
    // These rounds come on top of the hash above: iterations of 0 gives one hash, 2 gives three.
    for (std::uint32_t round = 0; round < iterations; ++round) {
        input.assign(hash.begin(), hash.end());
        input.insert(input.end(), salt.begin(), salt.end());
        hash = Digest(TDigestHash::Sha1, input, "NSEC3 hashing");
    }
    return hash;
}

std::string Nsec3OwnerLabel(std::span<const std::uint8_t> hash) { return Base32HexEncode(hash); }

}  // namespace quenvar
