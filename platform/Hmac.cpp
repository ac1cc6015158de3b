/*
 * Keeps one running MAC behind a private state: pieces pass straight through Add, and Finish
 * collects the result in a buffer sized by HmacSize.
 */
#include "Hmac.h"

#include "CryptoModule.h"

namespace quenvar {

// The MAC itself is computed in the crypto module, loaded with the first key.
struct THmac::TState {
    std::unique_ptr<crypto::IHmac> Mac;
};

std::size_t HmacSize(THmacHash hash) {
    switch (hash) {
        case THmacHash::Sha1: return 20;
        case THmacHash::Sha224: return 28;
        case THmacHash::Sha256: return 32;
        case THmacHash::Sha384: return 48;
        case THmacHash::Sha512: return 64;
    }
    return 32;
}

THmac::THmac(THmacHash hash, const TBytes& key)
    : state_(std::make_unique<TState>(TState{crypto::Module("TSIG").CreateHmac(hash, key)})), size_(HmacSize(hash)) {}

// Defined here because unique_ptr needs the complete TState to delete it.
THmac::~THmac() = default;

void THmac::Add(std::span<const std::uint8_t> data) { state_->Mac->Add(data); }

TBytes THmac::Finish() {
    TBytes mac(size_);
    state_->Mac->Finish(mac);
    return mac;
}

bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    // Differences accumulate without an early exit: 0x0F against 0x0E sets bit 0, and later equal
    // bytes cannot clear it.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
    return difference == 0;
}

}  // namespace quenvar
