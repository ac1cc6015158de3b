// HMAC by GnuTLS's hashing.

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include "Exceptions.h"
#include "ModuleFactories.h"

namespace quenvar::crypto {

namespace {

gnutls_mac_algorithm_t GnutlsAlgorithm(THmacHash hash) {
    switch (hash) {
        case THmacHash::Sha1: return GNUTLS_MAC_SHA1;
        case THmacHash::Sha224: return GNUTLS_MAC_SHA224;
        case THmacHash::Sha256: return GNUTLS_MAC_SHA256;
        case THmacHash::Sha384: return GNUTLS_MAC_SHA384;
        case THmacHash::Sha512: return GNUTLS_MAC_SHA512;
    }
    // Reached only by a value outside the five cases, which is then treated as SHA-256.
    return GNUTLS_MAC_SHA256;
}

// Owns one GnuTLS handle, keyed in the constructor and freed in the destructor; Add feeds the
// message in pieces, in order, and Finish writes the MAC of them all.
class TGnutlsHmac final : public IHmac {
public:
    TGnutlsHmac(THmacHash hash, const TBytes& key) {
        // GnuTLS takes an empty key as no key at all; one byte of storage keeps
        // the pointer valid for a zero length.
        static const std::uint8_t none = 0;
        const int result =
            gnutls_hmac_init(&handle_, GnutlsAlgorithm(hash), key.empty() ? &none : key.data(), key.size());
        if (result < 0) throw EConvertError(std::string("HMAC not available: ") + gnutls_strerror(result));
    }
    ~TGnutlsHmac() override {
        if (handle_ != nullptr) gnutls_hmac_deinit(handle_, nullptr);
    }
    // A copy would hold the same handle, and the second destructor would free it again.
    TGnutlsHmac(const TGnutlsHmac&) = delete;
    TGnutlsHmac& operator=(const TGnutlsHmac&) = delete;

    void Add(std::span<const std::uint8_t> data) override {
        // An empty piece leaves the MAC unchanged, and its pointer may be null, so it never
        // reaches GnuTLS.
        if (data.empty()) return;
        const int result = gnutls_hmac(handle_, data.data(), data.size());
        if (result < 0) throw EConvertError(std::string("HMAC failed: ") + gnutls_strerror(result));
    }

    // The span's size is not passed on: mac must have room for the algorithm's whole output, 20
    // bytes for Sha1 and 64 for Sha512. The output call also resets the state, keeping the key.
    void Finish(std::span<std::uint8_t> mac) override { gnutls_hmac_output(handle_, mac.data()); }

private:
    gnutls_hmac_hd_t handle_ = nullptr;
};

}  // namespace

std::unique_ptr<IHmac> CreateHmac(THmacHash hash, const TBytes& key) { return std::make_unique<TGnutlsHmac>(hash, key); }

}  // namespace quenvar::crypto
