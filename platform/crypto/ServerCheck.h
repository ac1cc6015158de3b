#pragma once
// The checks of a server that TLS and QUIC sessions share: the trust anchors,
// the name sent as SNI and checked against the certificate, and the pins of
// the server's key. Both hand the same GnuTLS session calls to it, so that a
// server is accepted or refused the same way over either.

#include <gnutls/gnutls.h>

#include <string>

#include "CryptoModule.h"
#include "TlsSettings.h"

namespace quenvar::crypto {

// GnuTLS objects that free themselves.
template <typename T, void (*Free)(T)>
struct TFreed {
    T Value = nullptr;
    TFreed() = default;
    TFreed(const TFreed&) = delete;
    TFreed& operator=(const TFreed&) = delete;
    ~TFreed() {
        if (Value != nullptr) Free(Value);
    }
};

// Memory that GnuTLS hands out, freed with it.
struct TDatum {
    gnutls_datum_t Value{nullptr, 0};
    TDatum() = default;
    TDatum(const TDatum&) = delete;
    TDatum& operator=(const TDatum&) = delete;
    ~TDatum() { gnutls_free(Value.data); }
    // Without the blanks that GnuTLS leaves at the end.
    std::string Text() const;
};

// Raises EIdTLSError with what GnuTLS says when result is an error.
void CheckGnutls(int result, const std::string& what);

class TServerCheck {
public:
    // The credentials for settings, with the trust anchors when the chain is
    // checked. The trust store is read once per object, and again only for
    // another CA file.
    void Load(const TTlsSettings& settings);
    gnutls_certificate_credentials_t Credentials() const { return credentials_.Value; }

    // On a session before its handshake: the credentials, SNI (names only,
    // RFC 6066, 3) and the name that the chain must hold, which is the one
    // given or else the address connected to.
    void Arm(gnutls_session_t session, const TTlsPeer& peer);

    // After the handshake: the server's key against the pins, when any are
    // given (EIdCertificateError). protocol names the layer in the message.
    void CheckPins(gnutls_session_t session, const TTlsPeer& peer, const std::string& protocol) const;

    // Why the certificate was refused, for a handshake that failed on it.
    std::string RefusalText(gnutls_session_t session) const;

private:
    // Whether the chain and the name are checked: unless checks are off, or
    // pins stand alone (a pinned key needs no CA, as RFC 7858's out-of-band
    // profile has it); pins with a CA file are checked both ways.
    bool ChecksChain() const;

    TFreed<gnutls_certificate_credentials_t, gnutls_certificate_free_credentials> credentials_;
    TTlsSettings settings_;
    std::string trustedFile_;  // what the credentials trust
    bool haveTrust_ = false;
    std::string verifiedName_;  // GnuTLS keeps a pointer to it
};

}  // namespace quenvar::crypto
