#pragma once
// What the test kit's QUIC server and its probe share: ngtcp2's clock, random
// bytes, and the TLS priorities that QUIC allows.

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quenvar::testing::quic {

// QUIC takes TLS 1.3 alone, without the compatibility mode's fake change of cipher spec.
inline constexpr const char* Priorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM:"
    "-GROUP-ALL:+GROUP-SECP256R1:+GROUP-X25519:+GROUP-SECP384R1:+GROUP-SECP521R1:%DISABLE_TLS13_COMPAT_MODE";

// The length of the connection IDs that the server and the probe choose.
inline constexpr std::size_t ConnectionIdLength = 18;

// ngtcp2's timestamps: nanoseconds of a clock that never goes back.
inline ngtcp2_tstamp Now() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

inline void Random(std::uint8_t* bytes, std::size_t length) { gnutls_rnd(GNUTLS_RND_RANDOM, bytes, length); }

inline void OnRandom(std::uint8_t* bytes, std::size_t length, const ngtcp2_rand_ctx*) { Random(bytes, length); }

}  // namespace quenvar::testing::quic
