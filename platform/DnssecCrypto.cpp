/*
 * Filters the algorithm and digest numbers of DNSSEC records, so that only numbers listed here
 * lead on to the crypto module or to a hash.
 */
#include "DnssecCrypto.h"

#include "CryptoModule.h"

namespace quenvar {

namespace {

constexpr const char* Purpose = "DNSSEC validation";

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
    // Tested before the module is loaded: an unlisted number such as 12 gives Unsupported even
    // where a missing module would raise.
    if (!IsSupportedDnssecAlgorithm(algorithm)) return TSignatureCheck::Unsupported;
    return crypto::Module(Purpose).VerifyDnssecSignature(algorithm, publicKey, signedData, signature);
}

// The accepted values have a gap: 3 yields no hash, though 2 and 4 do.
std::optional<TDigestHash> DsHashOf(std::uint8_t digestType) {
    switch (digestType) {
        case 1: return TDigestHash::Sha1;
        case 2: return TDigestHash::Sha256;
        case 4: return TDigestHash::Sha384;
        default: return std::nullopt;
    }
}

}  // namespace quenvar
