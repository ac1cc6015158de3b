#pragma once
// What each of the module's files makes; Module.cpp puts them in the table.

#include "CryptoModule.h"

namespace quenvar::crypto {

std::unique_ptr<ITlsSession> CreateTlsSession();
std::unique_ptr<IHttp2Session> CreateHttp2Session();
std::unique_ptr<IHmac> CreateHmac(THmacHash hash, const TBytes& key);
std::unique_ptr<IQuicSession> CreateQuicSession();
void ComputeDigest(TDigestHash hash, std::span<const std::uint8_t> data, std::span<std::uint8_t> digest);
TSignatureCheck VerifyDnssecSignature(std::uint8_t algorithm, std::span<const std::uint8_t> publicKey,
                                      std::span<const std::uint8_t> signedData,
                                      std::span<const std::uint8_t> signature);

}  // namespace quenvar::crypto
