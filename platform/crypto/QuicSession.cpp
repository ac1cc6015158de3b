// A DNS over QUIC connection (RFC 9250) with ngtcp2 and its GnuTLS glue: the
// handshake with ALPN "doq" and the same checks of the server as over TLS,
// a bidirectional stream for each message, and the server's resets and
// closes raised with the names of their codes. The library's socket does the
// waiting; this file only says how long it may wait (ngtcp2's timers).

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <utility>

#include "CryptoModule.h"
#include "Exceptions.h"
#include "ModuleFactories.h"
#include "QuicErrors.h"
#include "QuotedText.h"
#include "ServerCheck.h"

namespace quenvar::crypto {

namespace {

// TLS 1.3 alone, as QUIC requires (RFC 9001, 4.2), without the middlebox
// compatibility mode that QUIC forbids (8.4).
constexpr const char* QuicPriority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";
constexpr const char* DoqAlpn = "doq";
constexpr std::uint64_t DoqNoError = 0x0;
constexpr std::uint64_t DoqProtocolError = 0x2;
constexpr std::uint64_t DoqRequestCancelled = 0x3;
// TLS alert 120: the server supports none of the protocols offered.
constexpr std::uint8_t NoApplicationProtocolAlert = 120;

// Flow control: what one stream and the whole connection may hold unread.
// A reply is at most 65,537 bytes; a batch keeps up to 64 of them waiting.
constexpr std::uint64_t StreamWindow = 256 * 1024;
constexpr std::uint64_t ConnectionWindow = 16 * 1024 * 1024;
constexpr ngtcp2_duration IdleTimeout = 30 * NGTCP2_SECONDS;

ngtcp2_tstamp Now() {
    return static_cast<ngtcp2_tstamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Random(std::uint8_t* dest, std::size_t size) {
    if (gnutls_rnd(GNUTLS_RND_RANDOM, dest, size) != 0) throw EIdQuicError("QUIC: no random bytes");
}

ngtcp2_cid RandomCid(std::size_t length) {
    ngtcp2_cid cid{};
    cid.datalen = length;
    Random(cid.data, length);
    return cid;
}

std::string AlertName(std::uint64_t code) {
    const char* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(code & 0xff));
    return name != nullptr ? name : std::string();
}

// One stream: the message that goes out (kept until the stream closes, for
// ngtcp2 may send it again) and what came back.
struct TStream {
    TBytes Out;
    std::size_t Sent = 0;  // bytes of Out that ngtcp2 took
    TBytes In;
    std::size_t Taken = 0;  // bytes of In that were read
    bool Ended = false;     // the server's FIN came
    bool Reset = false;     // the server reset it, or asked us to stop
    std::uint64_t ResetCode = 0;
    bool Closed = false;    // ngtcp2 is done with it
    bool ReadOut = false;   // the reader saw its end
};

class TQuicSession final : public IQuicSession {
public:
    TQuicSession() {
        connRef_.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<TQuicSession*>(ref->user_data)->conn_; };
        connRef_.user_data = this;
    }
    ~TQuicSession() override { End(); }

    void Open(IQuicSocket& socket, const TTlsSettings& settings, const TTlsPeer& peer,
              const Deadline& deadline) override {
        End();
        peer_ = peer;
        check_.Load(settings);
        StartConnection(socket);
        StartTls();
        try {
            while (!ngtcp2_conn_get_handshake_completed(conn_)) {
                if (deadline.RemainingMs() == 0)
                    throw EIdConnectTimeout("QUIC handshake with " + peer_.Text + " not complete in time");
                Pump(socket, deadline);
            }
            ++handshakes_;
            CheckAlpn();
            check_.CheckPins(tls_, peer_, "QUIC");
            WritePackets(socket);
        } catch (...) {
            CloseWithError(socket);
            End();
            throw;
        }
    }

    bool Usable(IQuicSocket& socket) override {
        if (conn_ == nullptr || failure_ || !ngtcp2_conn_get_handshake_completed(conn_)) return false;
        try {
            ReadPackets(socket);
            HandleExpiry();
        } catch (const EIdException&) {
            return false;
        }
        return !failure_ && !ngtcp2_conn_is_in_closing_period(conn_) && !ngtcp2_conn_is_in_draining_period(conn_);
    }

    void Close(IQuicSocket& socket) override {
        if (conn_ != nullptr && !failure_ && ngtcp2_conn_get_handshake_completed(conn_) &&
            !ngtcp2_conn_is_in_closing_period(conn_) && !ngtcp2_conn_is_in_draining_period(conn_)) {
            ngtcp2_connection_close_error error;
            ngtcp2_connection_close_error_default(&error);
            ngtcp2_connection_close_error_set_application_error(&error, DoqNoError, nullptr, 0);
            SendClose(socket, error);
        }
        End();
    }

    std::int64_t Send(IQuicSocket& socket, const TBytes& bytes, const Deadline& deadline) override {
        RaiseIfFailed();
        std::int64_t id = -1;
        for (;;) {
            const int opened = ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr);
            if (opened == 0) break;
            if (opened != NGTCP2_ERR_STREAM_ID_BLOCKED) Fail(opened);
            // The server allows no more streams until some of ours end.
            if (deadline.RemainingMs() == 0) throw EIdReadTimeout();
            Pump(socket, deadline);
        }
        TStream& stream = streams_[id];
        stream.Out = bytes;
        // It goes out with the next wait (Read, Pump), beside the streams
        // sent before that, so that queries sent together share packets.
        unsent_.push_back(id);
        return id;
    }

    std::size_t Read(IQuicSocket& socket, std::int64_t id, std::uint8_t* buffer, std::size_t size,
                     const Deadline& deadline) override {
        for (;;) {
            const auto found = streams_.find(id);
            if (found == streams_.end()) throw EIdQuicError("QUIC: no stream " + std::to_string(id));
            TStream& stream = found->second;
            if (stream.Taken < stream.In.size()) {
                const std::size_t count = std::min(size, stream.In.size() - stream.Taken);
                std::memcpy(buffer, stream.In.data() + stream.Taken, count);
                stream.Taken += count;
                // What was read makes room for more (flow control).
                if (!stream.Closed) ngtcp2_conn_extend_max_stream_offset(conn_, id, count);
                ngtcp2_conn_extend_max_offset(conn_, count);
                if (stream.Taken == stream.In.size()) {
                    stream.In.clear();
                    stream.Taken = 0;
                }
                return count;
            }
            if (stream.Ended) {
                Forget(found);
                return 0;
            }
            if (stream.Reset) {
                const std::uint64_t code = stream.ResetCode;
                Forget(found);
                throw EIdQuicStreamReset("QUIC: " + peer_.Text + " reset the query's stream with " +
                                         DoqErrorText(code));
            }
            RaiseIfFailed();
            if (deadline.RemainingMs() == 0) throw EIdReadTimeout();
            Pump(socket, deadline);
        }
    }

    void Cancel(IQuicSocket& socket, std::int64_t id) override {
        const auto found = streams_.find(id);
        if (found == streams_.end() || conn_ == nullptr || failure_) return;
        ngtcp2_conn_shutdown_stream(conn_, id, DoqRequestCancelled);
        // What came and will never be read no longer holds the connection's window.
        ngtcp2_conn_extend_max_offset(conn_, found->second.In.size() - found->second.Taken);
        found->second.In.clear();
        found->second.Taken = 0;
        Forget(found);
        try {
            WritePackets(socket);
        } catch (const EIdException&) {
            // The connection is failing anyway; the next use finds out.
        }
    }

    int Handshakes() const override { return handshakes_; }

private:
    void StartConnection(IQuicSocket& socket) {
        local_ = {};
        remote_ = {};
        socklen_t localLength = sizeof local_;
        socklen_t remoteLength = sizeof remote_;
        if (::getsockname(socket.Descriptor(), reinterpret_cast<sockaddr*>(&local_), &localLength) != 0 ||
            ::getpeername(socket.Descriptor(), reinterpret_cast<sockaddr*>(&remote_), &remoteLength) != 0)
            throw EIdQuicError("QUIC: the socket to " + peer_.Text + " is not connected");
        path_.local = {reinterpret_cast<sockaddr*>(&local_), localLength};
        path_.remote = {reinterpret_cast<sockaddr*>(&remote_), remoteLength};

        ngtcp2_callbacks callbacks{};
        callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
        callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
        callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
        callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
        callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
        callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
        callbacks.update_key = ngtcp2_crypto_update_key_cb;
        callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
        callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
        callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
        callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
        callbacks.rand = [](std::uint8_t* dest, std::size_t size, const ngtcp2_rand_ctx*) {
            gnutls_rnd(GNUTLS_RND_RANDOM, dest, size);
        };
        callbacks.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t length,
                                             void*) {
            cid->datalen = length;
            if (gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, length) != 0 ||
                gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0)
                return static_cast<int>(NGTCP2_ERR_CALLBACK_FAILURE);
            return 0;
        };
        callbacks.recv_stream_data = OnStreamData;
        callbacks.stream_reset = OnStreamReset;
        callbacks.stream_stop_sending = OnStopSending;
        callbacks.stream_close = OnStreamClose;

        ngtcp2_settings settings;
        ngtcp2_settings_default(&settings);
        settings.initial_ts = Now();
        ngtcp2_transport_params params;
        ngtcp2_transport_params_default(&params);
        params.initial_max_stream_data_bidi_local = StreamWindow;
        params.initial_max_data = ConnectionWindow;
        // The server opens no streams of its own (RFC 9250, 4.2).
        params.initial_max_streams_bidi = 0;
        params.initial_max_streams_uni = 0;
        params.max_idle_timeout = IdleTimeout;

        const ngtcp2_cid dcid = RandomCid(18);
        const ngtcp2_cid scid = RandomCid(16);
        const int made = ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path_, NGTCP2_PROTO_VER_V1, &callbacks,
                                                &settings, &params, nullptr, this);
        if (made != 0) {
            conn_ = nullptr;
            throw EIdQuicError(std::string("QUIC: ") + ngtcp2_strerror(made));
        }
    }

    void StartTls() {
        CheckGnutls(gnutls_init(&tls_, GNUTLS_CLIENT), "QUIC's TLS");
        CheckGnutls(gnutls_priority_set_direct(tls_, QuicPriority, nullptr), "QUIC's TLS");
        if (ngtcp2_crypto_gnutls_configure_client_session(tls_) != 0) throw EIdQuicError("QUIC: the TLS session");
        gnutls_session_set_ptr(tls_, &connRef_);
        check_.Arm(tls_, peer_);
        gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(DoqAlpn)),
                            static_cast<unsigned>(std::strlen(DoqAlpn))};
        CheckGnutls(gnutls_alpn_set_protocols(tls_, &alpn, 1, 0), "QUIC ALPN");
        ngtcp2_conn_set_tls_native_handle(conn_, tls_);
    }

    // A server that chose no "doq" is not a DoQ server (RFC 9250, 4.1.1).
    void CheckAlpn() const {
        gnutls_datum_t chosen{nullptr, 0};
        std::string protocol;
        if (gnutls_alpn_get_selected_protocol(tls_, &chosen) == 0)
            protocol.assign(reinterpret_cast<const char*>(chosen.data), chosen.size);
        if (protocol == DoqAlpn) return;
        throw EIdQuicError("QUIC handshake with " + peer_.Text + " failed: the server negotiated " +
                           (protocol.empty() ? std::string("no ALPN") : "the ALPN " + QuotedText(protocol) + ", not") +
                           " \"doq\"");
    }

    void End() {
        if (conn_ != nullptr) ngtcp2_conn_del(conn_);
        conn_ = nullptr;
        if (tls_ != nullptr) gnutls_deinit(tls_);
        tls_ = nullptr;
        streams_.clear();
        unsent_.clear();
        failure_ = nullptr;
        pending_ = nullptr;
    }

    // One round: what is due goes out, the socket is waited on until a
    // datagram comes, a timer of ngtcp2 falls due or the deadline passes,
    // and what came and what fell due is handled.
    void Pump(IQuicSocket& socket, const Deadline& deadline) {
        WritePackets(socket);
        const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
        int waitMs = deadline.RemainingMs();
        if (expiry != UINT64_MAX) {
            const ngtcp2_tstamp now = Now();
            const auto timerMs =
                static_cast<int>(expiry <= now ? 0 : std::min<ngtcp2_tstamp>((expiry - now + 999999) / 1000000, 60000));
            waitMs = waitMs < 0 ? timerMs : std::min(waitMs, timerMs);
        }
        if (socket.WaitReadable(waitMs)) ReadPackets(socket);
        HandleExpiry();
        WritePackets(socket);
    }

    void ReadPackets(IQuicSocket& socket) {
        std::array<std::uint8_t, 65536> datagram{};
        for (;;) {
            const std::optional<std::size_t> size = socket.Receive(datagram.data(), datagram.size());
            if (!size) return;
            ngtcp2_pkt_info info{};
            const int read = ngtcp2_conn_read_pkt(conn_, &path_, &info, datagram.data(), *size, Now());
            if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
            if (read == 0) continue;
            if (read == NGTCP2_ERR_DRAINING) RaiseClosedByServer();
            if (read == NGTCP2_ERR_CRYPTO) RaiseTlsFailure(socket);
            Fail(read, &socket);
        }
    }

    void HandleExpiry() {
        const ngtcp2_tstamp now = Now();
        if (ngtcp2_conn_get_expiry(conn_) > now) return;
        const int handled = ngtcp2_conn_handle_expiry(conn_, now);
        if (handled == NGTCP2_ERR_IDLE_CLOSE) {
            failure_ = std::make_exception_ptr(
                EIdQuicConnectionClosed("QUIC: the connection to " + peer_.Text + " was idle too long and closed"));
            std::rethrow_exception(failure_);
        }
        if (handled != 0) Fail(handled);
    }

    // The streams' bytes that wait, as many streams to a packet as fit
    // (a batch's queries go in a few datagrams, not one each), then whatever
    // else ngtcp2 has to send (acknowledgements, the handshake, retransmissions).
    void WritePackets(IQuicSocket& socket) {
        if (conn_ == nullptr || failure_) return;
        std::array<std::uint8_t, 1500> packet{};
        ngtcp2_pkt_info info{};
        for (;;) {
            while (!unsent_.empty() && !streams_.contains(unsent_.front())) unsent_.pop_front();
            const std::int64_t id = unsent_.empty() ? -1 : unsent_.front();
            TStream* stream = id < 0 ? nullptr : &streams_.at(id);
            ngtcp2_vec data{};
            if (stream != nullptr) data = {stream->Out.data() + stream->Sent, stream->Out.size() - stream->Sent};
            ngtcp2_ssize taken = -1;
            const ngtcp2_ssize written = ngtcp2_conn_writev_stream(
                conn_, nullptr, &info, packet.data(), packet.size(), &taken,
                NGTCP2_WRITE_STREAM_FLAG_MORE | NGTCP2_WRITE_STREAM_FLAG_FIN, id, &data, stream != nullptr ? 1 : 0,
                Now());
            if (stream != nullptr && taken >= 0) {
                stream->Sent += static_cast<std::size_t>(taken);
                if (stream->Sent == stream->Out.size()) unsent_.pop_front();
            }
            // Room left in the packet: the next stream joins it.
            if (written == NGTCP2_ERR_WRITE_MORE) continue;
            if (stream != nullptr && (written == NGTCP2_ERR_STREAM_DATA_BLOCKED ||
                                      written == NGTCP2_ERR_STREAM_SHUT_WR || written == NGTCP2_ERR_STREAM_NOT_FOUND)) {
                // Blocked by flow control, or reset by the server: the rest
                // goes later, or never.
                unsent_.pop_front();
                if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED) blocked_.push_back(id);
                continue;
            }
            if (written < 0) Fail(static_cast<int>(written), &socket);
            if (written == 0) break;  // nothing more, or congestion: later
            socket.Send(packet.data(), static_cast<std::size_t>(written));
        }
        // Streams that flow control held back try again next round.
        unsent_.insert(unsent_.end(), blocked_.begin(), blocked_.end());
        blocked_.clear();
        PaceFromNow();
    }

    // Pacing spreads what goes out over the round trip. Before the first
    // measure of it, ngtcp2 takes its guess of 333 ms, by which the first
    // Initial alone would hold back the packets after the handshake for some
    // 25 ms, longer than a whole handshake and batch take on a near server;
    // so the first flight is left out of it, and counted once a round trip
    // has been measured.
    void PaceFromNow() {
        ngtcp2_conn_stat stat{};
        ngtcp2_conn_get_conn_stat(conn_, &stat);
        if (stat.first_rtt_sample_ts != UINT64_MAX) ngtcp2_conn_update_pkt_tx_time(conn_, Now());
    }

    void SendClose(IQuicSocket& socket, const ngtcp2_connection_close_error& error) {
        std::array<std::uint8_t, 1500> packet{};
        ngtcp2_pkt_info info{};
        const ngtcp2_ssize written =
            ngtcp2_conn_write_connection_close(conn_, nullptr, &info, packet.data(), packet.size(), &error, Now());
        if (written <= 0) return;
        try {
            socket.Send(packet.data(), static_cast<std::size_t>(written));
        } catch (const EIdException&) {
            // The connection ends either way.
        }
    }

    // Tells the server why the connection ends, when it is not ending already.
    void CloseWithError(IQuicSocket& socket) {
        if (conn_ == nullptr || ngtcp2_conn_is_in_closing_period(conn_) || ngtcp2_conn_is_in_draining_period(conn_))
            return;
        ngtcp2_connection_close_error error;
        ngtcp2_connection_close_error_default(&error);
        const std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_);
        if (alert != 0)
            ngtcp2_connection_close_error_set_transport_error_tls_alert(&error, alert, nullptr, 0);
        else
            ngtcp2_connection_close_error_set_application_error(&error, DoqProtocolError, nullptr, 0);
        SendClose(socket, error);
    }

    [[noreturn]] void Fail(int error, IQuicSocket* socket = nullptr) {
        if (socket != nullptr && conn_ != nullptr && !ngtcp2_conn_is_in_closing_period(conn_)) {
            ngtcp2_connection_close_error close;
            ngtcp2_connection_close_error_default(&close);
            ngtcp2_connection_close_error_set_transport_error_liberr(&close, error, nullptr, 0);
            SendClose(*socket, close);
        }
        std::string reason = ngtcp2_strerror(error);
        if (error == NGTCP2_ERR_RECV_VERSION_NEGOTIATION) reason = "the server speaks no QUIC version 1";
        failure_ = std::make_exception_ptr(EIdQuicError("QUIC connection to " + peer_.Text + " failed: " + reason));
        std::rethrow_exception(failure_);
    }

    void RaiseIfFailed() const {
        if (conn_ == nullptr) throw EIdQuicError("QUIC: not connected");
        if (failure_) std::rethrow_exception(failure_);
    }

    // The server's CONNECTION_CLOSE, with its code named; during the
    // handshake, its refusal of it.
    [[noreturn]] void RaiseClosedByServer() {
        ngtcp2_connection_close_error error;
        ngtcp2_conn_get_connection_close_error(conn_, &error);
        const bool handshaking = !ngtcp2_conn_get_handshake_completed(conn_);
        std::string text = handshaking ? "QUIC handshake with " + peer_.Text + " failed: the server closed the connection with "
                                       : "QUIC: " + peer_.Text + " closed the connection with ";
        if (error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION) {
            text += DoqErrorText(error.error_code);
        } else {
            text += "the transport error " + QuicTransportErrorText(error.error_code, AlertName(error.error_code));
            if (error.error_code == (0x100u | NoApplicationProtocolAlert)) text += ": it speaks no ALPN \"doq\"";
        }
        if (error.reason != nullptr && error.reasonlen > 0)
            text += " (" + QuotedText(std::string(reinterpret_cast<const char*>(error.reason), error.reasonlen)) + ")";
        failure_ = handshaking ? std::make_exception_ptr(EIdQuicError(text))
                               : std::make_exception_ptr(EIdQuicConnectionClosed(text));
        std::rethrow_exception(failure_);
    }

    // A handshake that failed in TLS: the certificate, or an alert.
    [[noreturn]] void RaiseTlsFailure(IQuicSocket& socket) {
        const std::string failed = "QUIC handshake with " + peer_.Text + " failed: ";
        CloseWithError(socket);
        if (gnutls_session_get_verify_cert_status(tls_) != 0) {
            failure_ = std::make_exception_ptr(EIdCertificateError(failed + check_.RefusalText(tls_)));
        } else {
            const std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_);
            failure_ = std::make_exception_ptr(
                EIdQuicError(failed + "TLS alert " + (alert != 0 ? AlertName(alert) : std::string("unknown"))));
        }
        std::rethrow_exception(failure_);
    }

    void Forget(std::map<std::int64_t, TStream>::iterator stream) {
        stream->second.ReadOut = true;
        if (stream->second.Closed) streams_.erase(stream);
    }

    TStream* StreamOf(std::int64_t id) {
        const auto found = streams_.find(id);
        return found == streams_.end() ? nullptr : &found->second;
    }

    static int OnStreamData(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* data,
                            std::size_t size, void* self, void*) {
        auto& session = *static_cast<TQuicSession*>(self);
        TStream* stream = session.StreamOf(id);
        // A stream given up takes in nothing more; flow control still counts it.
        if (stream == nullptr || stream->ReadOut) {
            ngtcp2_conn_extend_max_offset(session.conn_, size);
            return 0;
        }
        try {
            stream->In.insert(stream->In.end(), data, data + size);
        } catch (...) {
            session.pending_ = std::current_exception();
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) stream->Ended = true;
        return 0;
    }

    static int OnStreamReset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code, void* self, void*) {
        if (TStream* stream = static_cast<TQuicSession*>(self)->StreamOf(id); stream != nullptr && !stream->Ended) {
            stream->Reset = true;
            stream->ResetCode = code;
        }
        return 0;
    }

    // STOP_SENDING: the server will not read the query, so no answer comes.
    static int OnStopSending(ngtcp2_conn*, std::int64_t id, std::uint64_t code, void* self, void*) {
        return OnStreamReset(nullptr, id, 0, code, self, nullptr);
    }

    static int OnStreamClose(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t code, void* self,
                             void*) {
        auto& session = *static_cast<TQuicSession*>(self);
        const auto found = session.streams_.find(id);
        if (found == session.streams_.end()) return 0;
        TStream& stream = found->second;
        stream.Closed = true;
        if (!stream.Ended && !stream.Reset) {
            stream.Reset = true;
            stream.ResetCode = (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) != 0 ? code : 0;
        }
        if (stream.ReadOut) session.streams_.erase(found);
        return 0;
    }

    ngtcp2_conn* conn_ = nullptr;
    gnutls_session_t tls_ = nullptr;
    ngtcp2_crypto_conn_ref connRef_{};
    TServerCheck check_;
    TTlsPeer peer_;
    sockaddr_storage local_{};
    sockaddr_storage remote_{};
    ngtcp2_path path_{};
    std::map<std::int64_t, TStream> streams_;
    std::deque<std::int64_t> unsent_;
    std::deque<std::int64_t> blocked_;
    // What ended the connection, raised again by every later use.
    std::exception_ptr failure_;
    // What a callback raised, raised once ngtcp2 has returned.
    std::exception_ptr pending_;
    int handshakes_ = 0;
};

}  // namespace

std::unique_ptr<IQuicSession> CreateQuicSession() { return std::make_unique<TQuicSession>(); }

}  // namespace quenvar::crypto
