/*
 * Allocates the digest at its full length first, because the crypto module fills the caller's
 * buffer; DigestSize must therefore match each hash's real output.
 */
#include "Digest.h"

#include "CryptoModule.h"

namespace quenvar {

std::size_t DigestSize(TDigestHash hash) {
    switch (hash) {
        case TDigestHash::Sha1: return 20;
        case TDigestHash::Sha256: return 32;
        case TDigestHash::Sha384: return 48;
    }
    return 32;
}

TBytes Digest(TDigestHash hash, std::span<const std::uint8_t> data, const char* purpose) {
    TBytes digest(DigestSize(hash));
    crypto::Module(purpose).Digest(hash, data, digest);
    return digest;
}

}  // namespace quenvar
