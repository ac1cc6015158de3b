#include "DnssecCrypto.h"

#include "CryptoModule.h"

namespace quenvar {

namespace {

constexpr const char* Purpose = "DNSSEC validation";

std::size_t HashSize(TDsHash hash) {
    switch (hash) {
        case TDsHash::Sha1: return 20;
        case TDsHash::Sha256: return 32;
        case TDsHash::Sha384: return 48;
    }
    return 32;
}

}  // namespace

bool IsSupportedDnssecAlgorithm(std::uint8_t algorithm) {
    switch (algorithm) {
        case 5:
        case 7:
        case 8:
        case 10:
        case 13:
        case 14:
        case 15:
        case 16: return true;
        default: return false;
    }
}

TSignatureCheck VerifyDnssecSignature(std::uint8_t algorithm, std::span<const std::uint8_t> publicKey,
                                      std::span<const std::uint8_t> signedData,
                                      std::span<const std::uint8_t> signature) {
    if (!IsSupportedDnssecAlgorithm(algorithm)) return TSignatureCheck::Unsupported;
    return crypto::Module(Purpose).VerifyDnssecSignature(algorithm, publicKey, signedData, signature);
}

std::optional<TDsHash> DsHashOf(std::uint8_t digestType) {
    switch (digestType) {
        case 1: return TDsHash::Sha1;
        case 2: return TDsHash::Sha256;
        case 4: return TDsHash::Sha384;
        default: return std::nullopt;
    }
}

TBytes DsDigest(TDsHash hash, std::span<const std::uint8_t> data) {
    TBytes digest(HashSize(hash));
    crypto::Module(Purpose).DnssecDigest(hash, data, digest);
    return digest;
}

}  // namespace quenvar
