// Plain digests by GnuTLS's hashing.

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include "Exceptions.h"
#include "ModuleFactories.h"

namespace quenvar::crypto {

namespace {

gnutls_digest_algorithm_t GnutlsAlgorithm(TDigestHash hash) {
    switch (hash) {
        case TDigestHash::Sha1: return GNUTLS_DIG_SHA1;
        case TDigestHash::Sha256: return GNUTLS_DIG_SHA256;
        case TDigestHash::Sha384: return GNUTLS_DIG_SHA384;
    }
    return GNUTLS_DIG_SHA256;
}

}  // namespace

void ComputeDigest(TDigestHash hash, std::span<const std::uint8_t> data, std::span<std::uint8_t> digest) {
    // GnuTLS wants a pointer even for no data; one byte of storage keeps it valid.
    static const std::uint8_t none = 0;
    const int result = gnutls_hash_fast(GnutlsAlgorithm(hash), data.empty() ? &none : data.data(), data.size(),
                                        digest.data());
    if (result < 0) throw EConvertError(std::string("digest not available: ") + gnutls_strerror(result));
}

}  // namespace quenvar::crypto
