/*
 * Decides whether a TLS server is accepted: by its certificate chain and name, by a pinned key, or
 * by both. Load comes first, since Arm gives the session the credentials and settings that Load
 * stored. Arm runs before the handshake, so that GnuTLS checks chain and name during it; CheckPins
 * runs after it, once the server's certificate has arrived. When the handshake fails on the
 * certificate, RefusalText explains why, using the name that Arm recorded.
 */
#include "ServerCheck.h"

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/x509.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>

#include "Base64.h"
#include "Exceptions.h"
#include "QuotedText.h"

namespace quenvar::crypto {

namespace {

// inet_pton returns 1 just for a well-formed address; the buffer has the size of an IPv6 address,
// so an IPv4 one fits too.
bool IsAddressLiteral(const std::string& text) {
    std::array<unsigned char, sizeof(in6_addr)> address{};
    return ::inet_pton(AF_INET, text.c_str(), address.data()) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), address.data()) == 1;
}

// The digest that pins name a server's key by: SHA-256 over its DER-encoded
// SubjectPublicKeyInfo, in base64.
std::string KeyPin(const gnutls_datum_t& certificate) {
    // These holders free the certificate, the key and the DER buffer also when a check below
    // throws.
    TFreed<gnutls_x509_crt_t, gnutls_x509_crt_deinit> x509;
    TFreed<gnutls_pubkey_t, gnutls_pubkey_deinit> key;
    TDatum der;
    CheckGnutls(gnutls_x509_crt_init(&x509.Value), "TLS");
    CheckGnutls(gnutls_x509_crt_import(x509.Value, &certificate, GNUTLS_X509_FMT_DER), "TLS: the server's certificate");
    CheckGnutls(gnutls_pubkey_init(&key.Value), "TLS");
    CheckGnutls(gnutls_pubkey_import_x509(key.Value, x509.Value, 0), "TLS: the server's public key");
    CheckGnutls(gnutls_pubkey_export2(key.Value, GNUTLS_X509_FMT_DER, &der.Value), "TLS: the server's public key");
    TBytes digest(32);
    CheckGnutls(gnutls_hash_fast(GNUTLS_DIG_SHA256, der.Value.data, der.Value.size, digest.data()), "TLS");
    return Base64Encode(digest);
}

}  // namespace

std::string TDatum::Text() const {
    std::string text(reinterpret_cast<const char*>(Value.data), Value.size);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// GnuTLS errors are negative, so 0 passes, and so does a positive result such as the number of
// certificates loaded.
void CheckGnutls(int result, const std::string& what) {
    if (result < 0) throw EIdTLSError(what + ": " + gnutls_strerror(result));
}

bool TServerCheck::ChecksChain() const {
    return !settings_.Insecure && (settings_.Pins.empty() || !settings_.CAFile.empty());
}

void TServerCheck::Load(const TTlsSettings& settings) {
    settings_ = settings;
    // Trust anchors add up within one credentials object, so another CA file needs a new object,
    // or the old anchors would still count. A session armed with the old one must have ended by
    // now, since it keeps a pointer to it.
    if (credentials_.Value != nullptr && haveTrust_ && trustedFile_ != settings_.CAFile) {
        gnutls_certificate_free_credentials(credentials_.Value);
        credentials_.Value = nullptr;
        haveTrust_ = false;
    }
    if (credentials_.Value == nullptr)
        CheckGnutls(gnutls_certificate_allocate_credentials(&credentials_.Value), "TLS credentials");
    if (!ChecksChain() || haveTrust_) return;
    if (settings_.CAFile.empty()) {
        CheckGnutls(gnutls_certificate_set_x509_system_trust(credentials_.Value), "TLS: the system's trust store");
    } else {
        const int loaded =
            gnutls_certificate_set_x509_trust_file(credentials_.Value, settings_.CAFile.c_str(), GNUTLS_X509_FMT_PEM);
        // The path as the user gave it may hold any byte: quoted, so
        // that no control byte reaches the terminal through the message.
        CheckGnutls(loaded, "TLS: the CA file " + QuotedText(settings_.CAFile));
        // A count of 0 is no error to CheckGnutls, but without an anchor the chain check would
        // have nothing to accept a server by.
        if (loaded == 0) throw EIdTLSError("TLS: no certificate in the CA file " + QuotedText(settings_.CAFile));
    }
    // Recorded last, so that a load that threw is tried again on the next call.
    trustedFile_ = settings_.CAFile;
    haveTrust_ = true;
}

void TServerCheck::Arm(gnutls_session_t session, const TTlsPeer& peer) {
    CheckGnutls(gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials_.Value), "TLS");
    const std::string& name = settings_.Hostname;
    if (!name.empty() && !IsAddressLiteral(name))
        CheckGnutls(gnutls_server_name_set(session, GNUTLS_NAME_DNS, name.data(), name.size()), "TLS: the server name");
    if (ChecksChain()) {
        verifiedName_ = name.empty() ? peer.Address : name;
        gnutls_session_set_verify_cert(session, verifiedName_.c_str(), 0);
    }
}

void TServerCheck::CheckPins(gnutls_session_t session, const TTlsPeer& peer, const std::string& protocol) const {
    if (settings_.Insecure || settings_.Pins.empty()) return;
    unsigned count = 0;
    const gnutls_datum_t* certificates = gnutls_certificate_get_peers(session, &count);
    if (certificates == nullptr || count == 0)
        throw EIdCertificateError(protocol + ": " + peer.Text + " sent no certificate");
    // The first certificate is the server's own. Pins are compared as exact text, and one match is
    // enough.
    const std::string pin = KeyPin(certificates[0]);
    if (std::find(settings_.Pins.begin(), settings_.Pins.end(), pin) == settings_.Pins.end())
        throw EIdCertificateError(protocol + ": the public key of " + peer.Text + " matches no pin given (its pin is " +
                                  pin + ")");
}

std::string TServerCheck::RefusalText(gnutls_session_t session) const {
    TDatum status;
    gnutls_certificate_verification_status_print(gnutls_session_get_verify_cert_status(session),
                                                 gnutls_certificate_type_get(session), &status.Value, 0);
    return "the server's certificate was not accepted for " + ShownText(verifiedName_) + ": " + status.Text();
}

}  // namespace quenvar::crypto
