// A GnuTLS client session: the handshake, the checks of the server, records
// in and out, and the resumption of an earlier session with the same server.

#include <gnutls/gnutls.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include "CryptoModule.h"
#include "Exceptions.h"
#include "ModuleFactories.h"
#include "ServerCheck.h"

namespace quenvar::crypto {

namespace {

void Check(int result, const std::string& what) { CheckGnutls(result, what); }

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
        check_.Load(settings);
        StartSession(socket.Descriptor(), protocols);
        Handshake(socket, deadline);
        check_.CheckPins(tls_.Value, peer_, "TLS");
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

    // A client session on the socket, with SNI, the name to check, ALPN and
    // the session to resume, when one is kept.
    void StartSession(int descriptor, const std::vector<std::string>& protocols) {
        // GNUTLS_NO_SIGNAL: a write to a connection the server closed must fail,
        // not end the process with SIGPIPE.
        Check(gnutls_init(&tls_.Value, GNUTLS_CLIENT | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL), "TLS");
        gnutls_session_t tls = tls_.Value;
        Check(gnutls_set_default_priority(tls), "TLS");
        check_.Arm(tls, peer_);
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
        if (result == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) throw EIdCertificateError(failed + check_.RefusalText(tls_.Value));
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

    TServerCheck check_;
    TFreed<gnutls_session_t, gnutls_deinit> tls_;
    TTlsSettings settings_;
    TTlsPeer peer_;
    std::string resumptionKey_;
    bool handshaken_ = false;
    bool resumed_ = false;
    TSending sending_;
};

}  // namespace

std::unique_ptr<ITlsSession> CreateTlsSession() { return std::make_unique<TTlsSession>(); }

}  // namespace quenvar::crypto
