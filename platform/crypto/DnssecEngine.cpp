// DNSSEC signatures by GnuTLS's public-key API, and by nettle
// for RSA over SHA-1: GnuTLS's policy may refuse SHA-1 signatures (a system
// setting can forbid them at any time), but RFC 8624 still asks validators to
// check algorithms 5 and 7.

#include <gmp.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <nettle/bignum.h>
#include <nettle/rsa.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <optional>
#include <string>

#include "Exceptions.h"
#include "ModuleFactories.h"

namespace quenvar::crypto {

namespace {

using TView = std::span<const std::uint8_t>;

gnutls_datum_t Datum(TView bytes) {
    // GnuTLS takes its inputs through non-const pointers but does not write them.
    return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size())};
}

// A public key of GnuTLS's, freed with its holder.
class TPublicKey {
public:
    TPublicKey() {
        if (gnutls_pubkey_init(&key_) < 0) key_ = nullptr;
    }
    ~TPublicKey() {
        if (key_ != nullptr) gnutls_pubkey_deinit(key_);
    }
    TPublicKey(const TPublicKey&) = delete;
    TPublicKey& operator=(const TPublicKey&) = delete;

    gnutls_pubkey_t Get() const { return key_; }

private:
    gnutls_pubkey_t key_ = nullptr;
};

// An RSA key as DNSKEY data hold it (RFC 3110, 2): the exponent's length in
// one byte, or a zero byte and two; the exponent; the modulus.
struct TRsaKey {
    TView Exponent;
    TView Modulus;
};

std::optional<TRsaKey> ReadRsaKey(TView key) {
    if (key.empty()) return std::nullopt;
    std::size_t exponentLength = key[0];
    std::size_t at = 1;
    if (exponentLength == 0) {
        if (key.size() < 3) return std::nullopt;
        exponentLength = std::size_t{key[1]} << 8 | key[2];
        at = 3;
    }
    if (exponentLength == 0 || key.size() <= at + exponentLength) return std::nullopt;
    // The modulus is no more than 4096 bits (RFC 3110, 2), which also bounds
    // what one check costs.
    constexpr std::size_t LongestModulus = 4096 / 8;
    if (key.size() - at - exponentLength > LongestModulus || exponentLength > LongestModulus) return std::nullopt;
    return TRsaKey{key.subspan(at, exponentLength), key.subspan(at + exponentLength)};
}

TSignatureCheck Outcome(int result) { return result >= 0 ? TSignatureCheck::Valid : TSignatureCheck::Invalid; }

TSignatureCheck VerifyWith(const TPublicKey& key, gnutls_sign_algorithm_t algorithm, TView data, TView signature) {
    const gnutls_datum_t signedData = Datum(data);
    const gnutls_datum_t signatureData = Datum(signature);
    return Outcome(gnutls_pubkey_verify_data2(key.Get(), algorithm, 0, &signedData, &signatureData));
}

TSignatureCheck VerifyRsaSha2(gnutls_sign_algorithm_t algorithm, TView publicKey, TView data, TView signature) {
    const std::optional<TRsaKey> rsa = ReadRsaKey(publicKey);
    TPublicKey key;
    if (!rsa || key.Get() == nullptr) return TSignatureCheck::Invalid;
    const gnutls_datum_t modulus = Datum(rsa->Modulus);
    const gnutls_datum_t exponent = Datum(rsa->Exponent);
    if (gnutls_pubkey_import_rsa_raw(key.Get(), &modulus, &exponent) < 0) return TSignatureCheck::Invalid;
    return VerifyWith(key, algorithm, data, signature);
}

// A number of GMP's, cleared with its holder.
class TBigNumber {
public:
    explicit TBigNumber(TView bytes) { nettle_mpz_init_set_str_256_u(value_, bytes.size(), bytes.data()); }
    ~TBigNumber() { mpz_clear(value_); }
    TBigNumber(const TBigNumber&) = delete;
    TBigNumber& operator=(const TBigNumber&) = delete;

    mpz_t& Get() { return value_; }

private:
    mpz_t value_;
};

TSignatureCheck VerifyRsaSha1(TView publicKey, TView data, TView signature) {
    const std::optional<TRsaKey> rsa = ReadRsaKey(publicKey);
    if (!rsa) return TSignatureCheck::Invalid;
    rsa_public_key key;
    rsa_public_key_init(&key);
    mpz_clear(key.n);
    mpz_clear(key.e);
    nettle_mpz_init_set_str_256_u(key.n, rsa->Modulus.size(), rsa->Modulus.data());
    nettle_mpz_init_set_str_256_u(key.e, rsa->Exponent.size(), rsa->Exponent.data());
    TSignatureCheck check = TSignatureCheck::Invalid;
    if (rsa_public_key_prepare(&key) != 0) {
        std::uint8_t digest[SHA1_DIGEST_SIZE];
        sha1_ctx hash;
        sha1_init(&hash);
        sha1_update(&hash, data.size(), data.data());
        sha1_digest(&hash, sizeof digest, digest);
        TBigNumber value(signature);
        if (rsa_sha1_verify_digest(&key, digest, value.Get()) != 0) check = TSignatureCheck::Valid;
    }
    rsa_public_key_clear(&key);
    return check;
}

// ECDSA (RFC 6605, 4): the key is the point's x and y, the signature r and s,
// each of the curve's size; GnuTLS takes the signature DER-encoded.
TSignatureCheck VerifyEcdsa(gnutls_ecc_curve_t curve, std::size_t size, gnutls_sign_algorithm_t algorithm,
                            TView publicKey, TView data, TView signature) {
    if (publicKey.size() != 2 * size || signature.size() != 2 * size) return TSignatureCheck::Invalid;
    TPublicKey key;
    if (key.Get() == nullptr) return TSignatureCheck::Invalid;
    const gnutls_datum_t x = Datum(publicKey.first(size));
    const gnutls_datum_t y = Datum(publicKey.subspan(size));
    if (gnutls_pubkey_import_ecc_raw(key.Get(), curve, &x, &y) < 0) return TSignatureCheck::Invalid;
    const gnutls_datum_t r = Datum(signature.first(size));
    const gnutls_datum_t s = Datum(signature.subspan(size));
    gnutls_datum_t encoded{};
    if (gnutls_encode_rs_value(&encoded, &r, &s) < 0) return TSignatureCheck::Invalid;
    const TSignatureCheck check = VerifyWith(key, algorithm, data, TView(encoded.data, encoded.size));
    gnutls_free(encoded.data);
    return check;
}

// EdDSA (RFC 8080, 3): the key and the signature as the curve writes them.
TSignatureCheck VerifyEddsa(gnutls_ecc_curve_t curve, std::size_t keySize, gnutls_sign_algorithm_t algorithm,
                            TView publicKey, TView data, TView signature) {
    if (publicKey.size() != keySize || signature.size() != 2 * keySize) return TSignatureCheck::Invalid;
    TPublicKey key;
    if (key.Get() == nullptr) return TSignatureCheck::Invalid;
    const gnutls_datum_t x = Datum(publicKey);
    if (gnutls_pubkey_import_ecc_raw(key.Get(), curve, &x, nullptr) < 0) return TSignatureCheck::Invalid;
    return VerifyWith(key, algorithm, data, signature);
}

}  // namespace

TSignatureCheck VerifyDnssecSignature(std::uint8_t algorithm, TView publicKey, TView signedData, TView signature) {
    switch (algorithm) {
        case 5:
        case 7: return VerifyRsaSha1(publicKey, signedData, signature);
        case 8: return VerifyRsaSha2(GNUTLS_SIGN_RSA_SHA256, publicKey, signedData, signature);
        case 10: return VerifyRsaSha2(GNUTLS_SIGN_RSA_SHA512, publicKey, signedData, signature);
        case 13:
            return VerifyEcdsa(GNUTLS_ECC_CURVE_SECP256R1, 32, GNUTLS_SIGN_ECDSA_SHA256, publicKey, signedData,
                               signature);
        case 14:
            return VerifyEcdsa(GNUTLS_ECC_CURVE_SECP384R1, 48, GNUTLS_SIGN_ECDSA_SHA384, publicKey, signedData,
                               signature);
        case 15:
            return VerifyEddsa(GNUTLS_ECC_CURVE_ED25519, 32, GNUTLS_SIGN_EDDSA_ED25519, publicKey, signedData,
                               signature);
        case 16:
            return VerifyEddsa(GNUTLS_ECC_CURVE_ED448, 57, GNUTLS_SIGN_EDDSA_ED448, publicKey, signedData,
                               signature);
        default: return TSignatureCheck::Unsupported;
    }
}

}  // namespace quenvar::crypto
