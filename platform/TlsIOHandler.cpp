/*
 * Runs a GnuTLS client session over the socket that the base class connects. Opening goes in a
 * fixed order: TCP connect, credentials, session, handshake, then the pin check if it applies; a
 * failure in any of the last four closes the connection and passes the exception on. Handshake,
 * reads and writes are non-blocking loops that hand GNUTLS_E_AGAIN to WaitForTls, which polls in
 * the direction GnuTLS was stuck in. The credentials outlive a connection and serve the next Open
 * as well, whereas the session is freed with each Close.
 */
#include "TlsIOHandler.h"

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "Base64.h"
#include "Exceptions.h"

namespace quenvar {

namespace {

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

struct TDatum {
    gnutls_datum_t Value{nullptr, 0};
    TDatum() = default;
    TDatum(const TDatum&) = delete;
    TDatum& operator=(const TDatum&) = delete;
    ~TDatum() { gnutls_free(Value.data); }
    // Without the blanks that GnuTLS leaves at the end.
    std::string Text() const {
        std::string text(reinterpret_cast<const char*>(Value.data), Value.size);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
        return text;
    }
};

bool IsAddressLiteral(const std::string& text) {
    std::array<unsigned char, sizeof(in6_addr)> address{};
    return ::inet_pton(AF_INET, text.c_str(), address.data()) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), address.data()) == 1;
}

struct TPeer {
    std::string Address;  // numeric
    std::string Text;     // "192.0.2.1 port 853", for messages
};

// The numeric flags keep getnameinfo from asking DNS for names, so this neither waits nor sends a
// query.
TPeer PeerOf(const TSocketAddress& address) {
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(address.Raw(), address.Length, host.data(), host.size(), service.data(), service.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    return {host.data(), std::string(host.data()) + " port " + service.data()};
}

// GnuTLS reports failures as negative codes; zero and positive results, such as a count of loaded
// certificates, pass.
void Check(int result, const std::string& what) {
    if (result < 0) throw EIdTLSError(what + ": " + gnutls_strerror(result));
}

// The digest that pins name a server's key by: SHA-256 over its DER-encoded
// SubjectPublicKeyInfo, in base64.
std::string KeyPin(const gnutls_datum_t& certificate) {
    TFreed<gnutls_x509_crt_t, gnutls_x509_crt_deinit> x509;
    TFreed<gnutls_pubkey_t, gnutls_pubkey_deinit> key;
    TDatum der;
    Check(gnutls_x509_crt_init(&x509.Value), "TLS");
    Check(gnutls_x509_crt_import(x509.Value, &certificate, GNUTLS_X509_FMT_DER), "TLS: the server's certificate");
    Check(gnutls_pubkey_init(&key.Value), "TLS");
    Check(gnutls_pubkey_import_x509(key.Value, x509.Value, 0), "TLS: the server's public key");
    Check(gnutls_pubkey_export2(key.Value, GNUTLS_X509_FMT_DER, &der.Value), "TLS: the server's public key");
    TBytes digest(32);
    Check(gnutls_hash_fast(GNUTLS_DIG_SHA256, der.Value.data, der.Value.size, digest.data()), "TLS");
    return Base64Encode(digest);
}

}  // namespace

struct TIdTLSIOHandler::TSession {
    TFreed<gnutls_certificate_credentials_t, gnutls_certificate_free_credentials> Credentials;
    std::string CAFile;  // what the credentials trust; loaded again when it changes
    bool HaveTrust = false;
    // Declared after Credentials and so destroyed before them, since the session refers to the
    // credentials without copying them.
    TFreed<gnutls_session_t, gnutls_deinit> Tls;
    std::string VerifiedName;  // GnuTLS keeps a pointer to it
    TPeer Peer;

    // Sets the pointer to null after freeing, so that neither the TFreed destructor nor a second
    // Close frees it again.
    void EndTls() {
        if (Tls.Value != nullptr) gnutls_deinit(Tls.Value);
        Tls.Value = nullptr;
    }
};

TIdTLSIOHandler::TIdTLSIOHandler() : session_(std::make_unique<TSession>()) {}

TIdTLSIOHandler::~TIdTLSIOHandler() { Close(); }

void TIdTLSIOHandler::Open(const TSocketAddress& address) {
    Close();
    // The connect and the handshake share the connect time.
    const Deadline deadline = StepDeadline(ConnectTimeout);
    // Time spent here is missing from the handshake, whose deadline is already running: with a
    // ConnectTimeout of 5000 ms and a connect that takes 3000 ms, about 2000 ms remain.
    TIdIOHandler::Open(address);
    // Every message goes out as one record: holding a small segment back
    // until the last one is acknowledged (Nagle) only waits for the peer's
    // delayed acknowledgement, as the first query after the handshake would.
    const int noDelay = 1;
    ::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    session_->Peer = PeerOf(address);
    try {
        LoadTrust();
        StartSession();
        Handshake(deadline);
        // Insecure wins over pins: with both set, no key is compared. The check comes before Open
        // returns, so no query has yet gone to a server whose key does not match.
        if (!Settings.Insecure && !Settings.Pins.empty()) CheckPins();
    } catch (...) {
        Close();
        throw;
    }
}

// There are three modes: Insecure checks nothing, pins check the key alone, and otherwise chain
// and name are checked. LoadTrust and StartSession both ask here, so the trust anchors are in
// place whenever verification is requested.
bool TIdTLSIOHandler::ChecksChain() const { return !Settings.Insecure && Settings.Pins.empty(); }

void TIdTLSIOHandler::LoadTrust() {
    TSession& s = *session_;
    // The trust store is read once per handler, and again only for another CA file.
    if (s.Credentials.Value != nullptr && s.HaveTrust && s.CAFile != Settings.CAFile) {
        // No session uses these credentials any more, because Open called Close first. They are
        // replaced rather than added to, or the old anchors would stay trusted.
        gnutls_certificate_free_credentials(s.Credentials.Value);
        s.Credentials.Value = nullptr;
        s.HaveTrust = false;
    }
    // Needed even when nothing is verified: a handshake with certificates requires credentials of
    // this type.
    if (s.Credentials.Value == nullptr)
        Check(gnutls_certificate_allocate_credentials(&s.Credentials.Value), "TLS credentials");
    if (!ChecksChain() || s.HaveTrust) return;
    if (Settings.CAFile.empty()) {
        Check(gnutls_certificate_set_x509_system_trust(s.Credentials.Value), "TLS: the system's trust store");
    } else {
        // The result is the number of certificates read, so 0 is no error to Check and gets its
        // own exception.
        const int loaded =
            gnutls_certificate_set_x509_trust_file(s.Credentials.Value, Settings.CAFile.c_str(), GNUTLS_X509_FMT_PEM);
        Check(loaded, "TLS: the CA file " + Settings.CAFile);
        if (loaded == 0) throw EIdTLSError("TLS: no certificate in the CA file " + Settings.CAFile);
    }
    // Recorded only after a successful load, so a failed one is tried again at the next Open.
    s.CAFile = Settings.CAFile;
    s.HaveTrust = true;
}

void TIdTLSIOHandler::StartSession() {
    TSession& s = *session_;
    // GNUTLS_NO_SIGNAL: a write to a connection the server closed must fail,
    // not end the process with SIGPIPE.
    Check(gnutls_init(&s.Tls.Value, GNUTLS_CLIENT | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL), "TLS");
    gnutls_session_t tls = s.Tls.Value;
    Check(gnutls_set_default_priority(tls), "TLS");
    Check(gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, s.Credentials.Value), "TLS");

    // The name to check: the one given, or the address connected to, which
    // GnuTLS then compares with the certificate's IP addresses. SNI carries
    // names only (RFC 6066, 3).
    const std::string& name = Settings.Hostname;
    if (!name.empty() && !IsAddressLiteral(name))
        Check(gnutls_server_name_set(tls, GNUTLS_NAME_DNS, name.data(), name.size()), "TLS: the server name");
    if (ChecksChain()) {
        s.VerifiedName = name.empty() ? s.Peer.Address : name;
        // GnuTLS verifies inside gnutls_handshake, so a rejected certificate shows up there as
        // GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR.
        gnutls_session_set_verify_cert(tls, s.VerifiedName.c_str(), 0);
    }
    if (!Protocols.empty()) {
        std::vector<gnutls_datum_t> offered;
        for (const std::string& protocol : Protocols)
            offered.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(protocol.data())),
                               static_cast<unsigned>(protocol.size())});
        // With flags 0 the handshake may succeed without a common protocol; the caller finds out
        // through NegotiatedProtocol.
        Check(gnutls_alpn_set_protocols(tls, offered.data(), static_cast<unsigned>(offered.size()), 0), "TLS ALPN");
    }
    // GnuTLS only borrows the descriptor; socket_ still closes it.
    gnutls_transport_set_int(tls, socket_.Get());
}

void TIdTLSIOHandler::Handshake(const Deadline& deadline) {
    for (;;) {
        const int result = gnutls_handshake(session_->Tls.Value);
        if (result == GNUTLS_E_SUCCESS) return;
        if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED) {
            WaitForTls(deadline, true);
        } else if (gnutls_error_is_fatal(result)) {
            // Other non-fatal results, such as a warning alert, go straight back to
            // gnutls_handshake.
            RaiseHandshakeFailure(result);
        }
    }
}

void TIdTLSIOHandler::RaiseHandshakeFailure(int result) const {
    const TSession& s = *session_;
    const std::string failed = "TLS handshake with " + s.Peer.Text + " failed: ";
    if (result == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
        TDatum status;
        gnutls_certificate_verification_status_print(gnutls_session_get_verify_cert_status(s.Tls.Value),
                                                     gnutls_certificate_type_get(s.Tls.Value), &status.Value, 0);
        throw EIdCertificateError(failed + "the server's certificate was not accepted for " + s.VerifiedName + ": " +
                                  status.Text());
    }
    // Push and pull errors are failed socket writes and reads, reported in the same words as a
    // close.
    if (result == GNUTLS_E_PREMATURE_TERMINATION || result == GNUTLS_E_PUSH_ERROR || result == GNUTLS_E_PULL_ERROR)
        throw EIdTLSError(failed + "the server closed the connection");
    std::string reason = gnutls_strerror(result);
    if (result == GNUTLS_E_FATAL_ALERT_RECEIVED)
        reason += std::string(" (") + gnutls_alert_get_name(gnutls_alert_get(s.Tls.Value)) + ")";
    // What a server that speaks no TLS at all makes of the handshake.
    if (result == GNUTLS_E_UNEXPECTED_PACKET_LENGTH || result == GNUTLS_E_UNSUPPORTED_VERSION_PACKET ||
        result == GNUTLS_E_UNEXPECTED_PACKET)
        reason += " Is it a TLS server?";
    throw EIdTLSError(failed + reason);
}

void TIdTLSIOHandler::CheckPins() {
    unsigned count = 0;
    // The list belongs to the session and starts with the server's own certificate, the only one
    // whose key is compared.
    const gnutls_datum_t* certificates = gnutls_certificate_get_peers(session_->Tls.Value, &count);
    if (certificates == nullptr || count == 0)
        throw EIdCertificateError("TLS: " + session_->Peer.Text + " sent no certificate");
    const std::string pin = KeyPin(certificates[0]);
    // Pins are compared as text, so another base64 spelling of the same digest does not match. One
    // match is enough.
    if (std::find(Settings.Pins.begin(), Settings.Pins.end(), pin) == Settings.Pins.end())
        throw EIdCertificateError("TLS: the public key of " + session_->Peer.Text + " matches no pin given (its pin is " +
                                  pin + ")");
}

void TIdTLSIOHandler::WaitForTls(const Deadline& deadline, bool handshaking) {
    // Direction 1 means that GnuTLS stopped while sending. A handshake both sends and receives, so
    // the caller cannot know which event to poll for; the wrong one could leave it waiting until
    // the deadline.
    const bool wantsWrite = gnutls_record_get_direction(session_->Tls.Value) == 1;
    if (WaitReady(socket_.Get(), wantsWrite ? POLLOUT : POLLIN, deadline)) return;
    if (handshaking) throw EIdConnectTimeout("TLS handshake with " + session_->Peer.Text + " not complete in time");
    if (wantsWrite) RaiseSocketError(ETIMEDOUT);
    throw EIdReadTimeout();
}

void TIdTLSIOHandler::Close() {
    // The goodbye needs both session and socket, so it comes before either is released; a repeated
    // Close finds the session gone and skips it.
    if (session_->Tls.Value != nullptr && socket_.IsOpen()) {
        // Said once, without waiting: the connection ends either way.
        gnutls_bye(session_->Tls.Value, GNUTLS_SHUT_WR);
    }
    session_->EndTls();
    TIdIOHandler::Close();
}

void TIdTLSIOHandler::Write(const TBytes& bytes) {
    if (session_->Tls.Value == nullptr) throw EIdTLSError("TLS: not connected");
    const Deadline deadline = StepDeadline(ReadTimeout);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // After GNUTLS_E_AGAIN the same bytes must be offered again.
        const ssize_t sent = gnutls_record_send(session_->Tls.Value, bytes.data() + done, bytes.size() - done);
        if (sent > 0) {
            // A record may take fewer bytes than offered: of 20000 bytes at a record limit of
            // 16384, the next pass offers the remaining 3616.
            done += static_cast<std::size_t>(sent);
        } else if (sent == GNUTLS_E_AGAIN || sent == GNUTLS_E_INTERRUPTED) {
            WaitForTls(deadline, false);
        } else if (sent == GNUTLS_E_PUSH_ERROR || sent == GNUTLS_E_PREMATURE_TERMINATION) {
            throw EIdConnClosedGracefully();
        } else {
            throw EIdTLSError("TLS write to " + session_->Peer.Text + " failed: " + gnutls_strerror(static_cast<int>(sent)));
        }
    }
}

// The caller passes the deadline, so that ReadBytes can spread one time limit over several
// records.
std::size_t TIdTLSIOHandler::ReadInto(std::uint8_t* buffer, std::size_t size, const Deadline& deadline) {
    if (session_->Tls.Value == nullptr) throw EIdTLSError("TLS: not connected");
    for (;;) {
        const ssize_t got = gnutls_record_recv(session_->Tls.Value, buffer, size);
        if (got > 0) return static_cast<std::size_t>(got);
        // 0 is the server's goodbye; a connection closed without one ends
        // the reply just as much.
        if (got == 0 || got == GNUTLS_E_PREMATURE_TERMINATION || got == GNUTLS_E_PULL_ERROR)
            throw EIdConnClosedGracefully();
        if (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED) {
            WaitForTls(deadline, false);
            continue;
        }
        // A warning alert, or a renegotiation request, which is declined by
        // going on reading.
        if (!gnutls_error_is_fatal(static_cast<int>(got))) continue;
        std::string reason = gnutls_strerror(static_cast<int>(got));
        if (got == GNUTLS_E_FATAL_ALERT_RECEIVED)
            reason += std::string(" (") + gnutls_alert_get_name(gnutls_alert_get(session_->Tls.Value)) + ")";
        throw EIdTLSError("TLS read from " + session_->Peer.Text + " failed: " + reason);
    }
}

TBytes TIdTLSIOHandler::ReadBytes(std::size_t count) {
    const Deadline deadline = StepDeadline(ReadTimeout);
    TBytes bytes(count);
    // A read can end early at a record's boundary: for a count of 100, a first return of 60 leaves
    // 40 for the next call.
    std::size_t done = 0;
    while (done < count) done += ReadInto(bytes.data() + done, count - done, deadline);
    return bytes;
}

TBytes TIdTLSIOHandler::ReadSome(std::size_t maxBytes) {
    TBytes bytes(maxBytes);
    bytes.resize(ReadInto(bytes.data(), maxBytes, StepDeadline(ReadTimeout)));
    return bytes;
}

std::string TIdTLSIOHandler::NegotiatedProtocol() const {
    gnutls_datum_t chosen{nullptr, 0};
    if (session_->Tls.Value == nullptr || gnutls_alpn_get_selected_protocol(session_->Tls.Value, &chosen) != 0)
        return {};
    // Copied out, because the name belongs to the session and goes with it at Close.
    return std::string(reinterpret_cast<const char*>(chosen.data), chosen.size);
}

}  // namespace quenvar
