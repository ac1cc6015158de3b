#include "Hmac.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include "Exceptions.h"

namespace quenvar {

namespace {

gnutls_mac_algorithm_t GnutlsAlgorithm(THmacHash hash) {
    switch (hash) {
        case THmacHash::Sha1: return GNUTLS_MAC_SHA1;
        case THmacHash::Sha224: return GNUTLS_MAC_SHA224;
        case THmacHash::Sha256: return GNUTLS_MAC_SHA256;
        case THmacHash::Sha384: return GNUTLS_MAC_SHA384;
        case THmacHash::Sha512: return GNUTLS_MAC_SHA512;
    }
    return GNUTLS_MAC_SHA256;
}

}  // namespace

struct THmac::TState {
    gnutls_hmac_hd_t Handle = nullptr;
};

std::size_t HmacSize(THmacHash hash) { return gnutls_hmac_get_len(GnutlsAlgorithm(hash)); }

THmac::THmac(THmacHash hash, const TBytes& key) : state_(std::make_unique<TState>()), size_(HmacSize(hash)) {
    // GnuTLS takes an empty key as no key at all; one byte of storage keeps
    // the pointer valid for a zero length.
    static const std::uint8_t none = 0;
    const int result = gnutls_hmac_init(&state_->Handle, GnutlsAlgorithm(hash), key.empty() ? &none : key.data(),
                                        key.size());
    if (result < 0) throw EConvertError(std::string("HMAC not available: ") + gnutls_strerror(result));
}

THmac::~THmac() {
    if (state_->Handle != nullptr) gnutls_hmac_deinit(state_->Handle, nullptr);
}

void THmac::Add(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const int result = gnutls_hmac(state_->Handle, data.data(), data.size());
    if (result < 0) throw EConvertError(std::string("HMAC failed: ") + gnutls_strerror(result));
}

TBytes THmac::Finish() {
    TBytes mac(size_);
    gnutls_hmac_output(state_->Handle, mac.data());
    return mac;
}

bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
    return difference == 0;
}

}  // namespace quenvar
