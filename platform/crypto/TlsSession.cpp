// A GnuTLS client session: the handshake, the checks of the server, records
// in and out, and the resumption of an earlier session with the same server.

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include "Base64.h"
#include "CryptoModule.h"
#include "Exceptions.h"
#include "ModuleFactories.h"
#include "QuotedText.h"

namespace quenvar::crypto {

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

// Sessions to resume, one per server and way of checking it: a session is
// offered again only to the server it came from and under the same checks
// (the same CA file, name, pins and protocols), so that resuming never skips
// a check that a full handshake would make.
class TResumptionCache {
public:
    static TResumptionCache& Instance() {
        static TResumptionCache cache;
        return cache;
    }

    static std::string KeyOf(const TTlsPeer& peer, const TTlsSettings& settings,
                             const std::vector<std::string>& protocols) {
        std::string key = peer.Text + '\n' + settings.CAFile + '\n' + settings.Hostname + '\n' +
                          (settings.Insecure ? "insecure" : "checked") + '\n';
        for (const std::string& pin : settings.Pins) key += pin + ',';
        key += '\n';
        for (const std::string& protocol : protocols) key += protocol + ',';
        return key;
    }

    TBytes Find(const std::string& key) {
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(key);
        return found == sessions_.end() ? TBytes{} : found->second;
    }

    void Keep(const std::string& key, TBytes data) {
        const std::lock_guard lock(mutex_);
        sessions_[key] = std::move(data);
    }

private:
    std::mutex mutex_;
    std::map<std::string, TBytes> sessions_;
};

class TTlsSession final : public ITlsSession {
public:
    ~TTlsSession() override { EndTls(); }

    void Open(ITlsSocket& socket, const TTlsSettings& settings, const std::vector<std::string>& protocols,
              const TTlsPeer& peer, const Deadline& deadline) override {
        EndTls();
        settings_ = settings;
        peer_ = peer;
        resumptionKey_ = TResumptionCache::KeyOf(peer, settings, protocols);
        LoadTrust();
        StartSession(socket.Descriptor(), protocols);
        Handshake(socket, deadline);
        if (!settings_.Insecure && !settings_.Pins.empty()) CheckPins();
        handshaken_ = true;
        KeepForResumption();
    }

    void Close(bool socketOpen) override {
        if (tls_.Value != nullptr && handshaken_) {
            // A TLS 1.3 server sends its ticket after the handshake: what
            // came since is the session worth offering next time.
            KeepForResumption();
            // Said once, without waiting: the connection ends either way.
            if (socketOpen) gnutls_bye(tls_.Value, GNUTLS_SHUT_WR);
        }
        EndTls();
    }

    bool Active() const override { return tls_.Value != nullptr; }

    void Write(ITlsSocket& socket, const TBytes& bytes, const Deadline& deadline) override {
        if (tls_.Value == nullptr) throw EIdTLSError("TLS: not connected");
        std::size_t done = 0;
        while (done < bytes.size()) {
            // After GNUTLS_E_AGAIN the same bytes must be offered again.
            const ssize_t sent = gnutls_record_send(tls_.Value, bytes.data() + done, bytes.size() - done);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
            } else if (sent == GNUTLS_E_AGAIN || sent == GNUTLS_E_INTERRUPTED) {
                socket.Wait(WantsWrite(), false, deadline);
            } else if (sent == GNUTLS_E_PUSH_ERROR || sent == GNUTLS_E_PREMATURE_TERMINATION) {
                throw EIdConnClosedGracefully();
            } else {
                throw EIdTLSError("TLS write to " + peer_.Text + " failed: " + gnutls_strerror(static_cast<int>(sent)));
            }
        }
    }

    void WriteEach(ITlsSocket& socket, const std::vector<TBytes>& messages, const Deadline& deadline) override {
        // The records are made one by one and kept back, then sent in one
        // go: a burst of pipelined queries costs one system call, and each
        // query still has a record of its own.
        sending_.Holding = true;
        try {
            for (const TBytes& message : messages) Write(socket, message, deadline);
        } catch (...) {
            sending_.Holding = false;
            sending_.Held.clear();
            throw;
        }
        sending_.Holding = false;
        SendHeld(socket, deadline);
    }

    std::size_t Read(ITlsSocket& socket, std::uint8_t* buffer, std::size_t size, const Deadline& deadline) override {
        if (tls_.Value == nullptr) throw EIdTLSError("TLS: not connected");
        for (;;) {
            const ssize_t got = gnutls_record_recv(tls_.Value, buffer, size);
            if (got > 0) return static_cast<std::size_t>(got);
            // 0 is the server's goodbye; a connection closed without one ends
            // the reply just as much.
            if (got == 0 || got == GNUTLS_E_PREMATURE_TERMINATION || got == GNUTLS_E_PULL_ERROR)
                throw EIdConnClosedGracefully();
            if (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED) {
                socket.Wait(WantsWrite(), false, deadline);
                continue;
            }
            // A warning alert, or a renegotiation request, which is declined by
            // going on reading.
            if (!gnutls_error_is_fatal(static_cast<int>(got))) continue;
            std::string reason = gnutls_strerror(static_cast<int>(got));
            if (got == GNUTLS_E_FATAL_ALERT_RECEIVED)
                reason += std::string(" (") + gnutls_alert_get_name(gnutls_alert_get(tls_.Value)) + ")";
            throw EIdTLSError("TLS read from " + peer_.Text + " failed: " + reason);
        }
    }

    std::string NegotiatedProtocol() const override {
        gnutls_datum_t chosen{nullptr, 0};
        if (tls_.Value == nullptr || gnutls_alpn_get_selected_protocol(tls_.Value, &chosen) != 0) return {};
        return std::string(reinterpret_cast<const char*>(chosen.data), chosen.size);
    }

    bool Resumed() const override { return resumed_; }

private:
    // Whether the chain and the name are checked: unless checks are off, or
    // pins stand alone (a pinned key needs no CA, as RFC 7858's out-of-band
    // profile has it); pins with a CA file are checked both ways.
    bool ChecksChain() const {
        return !settings_.Insecure && (settings_.Pins.empty() || !settings_.CAFile.empty());
    }

    void EndTls() {
        if (tls_.Value != nullptr) gnutls_deinit(tls_.Value);
        tls_.Value = nullptr;
        handshaken_ = false;
    }

    bool WantsWrite() const { return gnutls_record_get_direction(tls_.Value) == 1; }

    // Where GnuTLS writes its records: the socket, or while records are
    // kept back, a buffer that takes them whole.
    struct TSending {
        int Descriptor = -1;
        bool Holding = false;
        TBytes Held;
    };

    static ssize_t Push(gnutls_transport_ptr_t transport, const giovec_t* pieces, int count) {
        auto& sending = *static_cast<TSending*>(transport);
        if (!sending.Holding) {
            msghdr message{};
            message.msg_iov = const_cast<iovec*>(reinterpret_cast<const iovec*>(pieces));
            message.msg_iovlen = static_cast<std::size_t>(count);
            return ::sendmsg(sending.Descriptor, &message, MSG_NOSIGNAL);
        }
        std::size_t total = 0;
        for (int i = 0; i < count; ++i) {
            const auto* bytes = static_cast<const std::uint8_t*>(pieces[i].iov_base);
            sending.Held.insert(sending.Held.end(), bytes, bytes + pieces[i].iov_len);
            total += pieces[i].iov_len;
        }
        return static_cast<ssize_t>(total);
    }

    // The records kept back, written whole; a connection that fails under
    // them ends as one that fails under a single record does.
    void SendHeld(ITlsSocket& socket, const Deadline& deadline) {
        std::size_t done = 0;
        while (done < sending_.Held.size()) {
            const ssize_t sent =
                ::send(sending_.Descriptor, sending_.Held.data() + done, sending_.Held.size() - done, MSG_NOSIGNAL);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                socket.Wait(true, false, deadline);
            } else {
                sending_.Held.clear();
                throw EIdConnClosedGracefully();
            }
        }
        sending_.Held.clear();
    }

    // The credentials, with the trust anchors when the chain is checked. The
    // trust store is read once per session object, and again only for another CA file.
    void LoadTrust() {
        if (credentials_.Value != nullptr && haveTrust_ && trustedFile_ != settings_.CAFile) {
            gnutls_certificate_free_credentials(credentials_.Value);
            credentials_.Value = nullptr;
            haveTrust_ = false;
        }
        if (credentials_.Value == nullptr)
            Check(gnutls_certificate_allocate_credentials(&credentials_.Value), "TLS credentials");
        if (!ChecksChain() || haveTrust_) return;
        if (settings_.CAFile.empty()) {
            Check(gnutls_certificate_set_x509_system_trust(credentials_.Value), "TLS: the system's trust store");
        } else {
            const int loaded = gnutls_certificate_set_x509_trust_file(credentials_.Value, settings_.CAFile.c_str(),
                                                                      GNUTLS_X509_FMT_PEM);
            // The path as the user gave it may hold any byte: quoted, so
            // that no control byte reaches the terminal through the message.
            Check(loaded, "TLS: the CA file " + QuotedText(settings_.CAFile));
            if (loaded == 0) throw EIdTLSError("TLS: no certificate in the CA file " + QuotedText(settings_.CAFile));
        }
        trustedFile_ = settings_.CAFile;
        haveTrust_ = true;
    }

    // A client session on the socket, with SNI, the name to check, ALPN and
    // the session to resume, when one is kept.
    void StartSession(int descriptor, const std::vector<std::string>& protocols) {
        // GNUTLS_NO_SIGNAL: a write to a connection the server closed must fail,
        // not end the process with SIGPIPE.
        Check(gnutls_init(&tls_.Value, GNUTLS_CLIENT | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL), "TLS");
        gnutls_session_t tls = tls_.Value;
        Check(gnutls_set_default_priority(tls), "TLS");
        Check(gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, credentials_.Value), "TLS");

        // The name to check: the one given, or the address connected to, which
        // GnuTLS then compares with the certificate's IP addresses. SNI carries
        // names only (RFC 6066, 3).
        const std::string& name = settings_.Hostname;
        if (!name.empty() && !IsAddressLiteral(name))
            Check(gnutls_server_name_set(tls, GNUTLS_NAME_DNS, name.data(), name.size()), "TLS: the server name");
        if (ChecksChain()) {
            verifiedName_ = name.empty() ? peer_.Address : name;
            gnutls_session_set_verify_cert(tls, verifiedName_.c_str(), 0);
        }
        if (!protocols.empty()) {
            std::vector<gnutls_datum_t> offered;
            for (const std::string& protocol : protocols)
                offered.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(protocol.data())),
                                   static_cast<unsigned>(protocol.size())});
            Check(gnutls_alpn_set_protocols(tls, offered.data(), static_cast<unsigned>(offered.size()), 0),
                  "TLS ALPN");
        }
        // A kept session that GnuTLS no longer takes only costs a full handshake.
        const TBytes kept = TResumptionCache::Instance().Find(resumptionKey_);
        if (!kept.empty()) gnutls_session_set_data(tls, kept.data(), kept.size());
        // Reads straight from the socket; writes through Push, which can keep
        // a burst of records back for one send.
        sending_ = TSending{descriptor, false, {}};
        gnutls_transport_set_int(tls, descriptor);
        gnutls_transport_set_ptr2(tls, reinterpret_cast<gnutls_transport_ptr_t>(static_cast<std::intptr_t>(descriptor)),
                                  &sending_);
        gnutls_transport_set_vec_push_function(tls, Push);
    }

    void Handshake(ITlsSocket& socket, const Deadline& deadline) {
        for (;;) {
            const int result = gnutls_handshake(tls_.Value);
            if (result == GNUTLS_E_SUCCESS) {
                resumed_ = gnutls_session_is_resumed(tls_.Value) != 0;
                return;
            }
            if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED) {
                socket.Wait(WantsWrite(), true, deadline);
            } else if (gnutls_error_is_fatal(result)) {
                RaiseHandshakeFailure(result);
            }
        }
    }

    [[noreturn]] void RaiseHandshakeFailure(int result) const {
        const std::string failed = "TLS handshake with " + peer_.Text + " failed: ";
        if (result == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
            TDatum status;
            gnutls_certificate_verification_status_print(gnutls_session_get_verify_cert_status(tls_.Value),
                                                         gnutls_certificate_type_get(tls_.Value), &status.Value, 0);
            throw EIdCertificateError(failed + "the server's certificate was not accepted for " + ShownText(verifiedName_) +
                                      ": " + status.Text());
        }
        if (result == GNUTLS_E_PREMATURE_TERMINATION || result == GNUTLS_E_PUSH_ERROR ||
            result == GNUTLS_E_PULL_ERROR)
            throw EIdTLSError(failed + "the server closed the connection");
        std::string reason = gnutls_strerror(result);
        if (result == GNUTLS_E_FATAL_ALERT_RECEIVED)
            reason += std::string(" (") + gnutls_alert_get_name(gnutls_alert_get(tls_.Value)) + ")";
        // What a server that speaks no TLS at all makes of the handshake.
        if (result == GNUTLS_E_UNEXPECTED_PACKET_LENGTH || result == GNUTLS_E_UNSUPPORTED_VERSION_PACKET ||
            result == GNUTLS_E_UNEXPECTED_PACKET)
            reason += " Is it a TLS server?";
        throw EIdTLSError(failed + reason);
    }

    // The server's key against the pins (besides its chain when a CA file is given).
    void CheckPins() const {
        unsigned count = 0;
        const gnutls_datum_t* certificates = gnutls_certificate_get_peers(tls_.Value, &count);
        if (certificates == nullptr || count == 0)
            throw EIdCertificateError("TLS: " + peer_.Text + " sent no certificate");
        const std::string pin = KeyPin(certificates[0]);
        if (std::find(settings_.Pins.begin(), settings_.Pins.end(), pin) == settings_.Pins.end())
            throw EIdCertificateError("TLS: the public key of " + peer_.Text + " matches no pin given (its pin is " +
                                      pin + ")");
    }

    void KeepForResumption() {
        // A TLS 1.3 session resumes by a ticket only; before one came, what
        // GnuTLS gives would only replace a ticket kept earlier.
        if (gnutls_protocol_get_version(tls_.Value) == GNUTLS_TLS1_3 &&
            (gnutls_session_get_flags(tls_.Value) & GNUTLS_SFLAGS_SESSION_TICKET) == 0)
            return;
        TDatum data;
        if (gnutls_session_get_data2(tls_.Value, &data.Value) < 0 || data.Value.size == 0) return;
        TResumptionCache::Instance().Keep(resumptionKey_, TBytes(data.Value.data, data.Value.data + data.Value.size));
    }

    TFreed<gnutls_certificate_credentials_t, gnutls_certificate_free_credentials> credentials_;
    std::string trustedFile_;  // what the credentials trust
    bool haveTrust_ = false;
    TFreed<gnutls_session_t, gnutls_deinit> tls_;
    TTlsSettings settings_;
    TTlsPeer peer_;
    std::string verifiedName_;  // GnuTLS keeps a pointer to it
    std::string resumptionKey_;
    bool handshaken_ = false;
    bool resumed_ = false;
    TSending sending_;
};

}  // namespace

std::unique_ptr<ITlsSession> CreateTlsSession() { return std::make_unique<TTlsSession>(); }

}  // namespace quenvar::crypto
