/*
 * Drives one QUIC client connection with ngtcp2 and GnuTLS on the caller's thread; it moves only
 * while the constructor or Exchange is inside RunUntil. That loop alternates between Flush, which
 * writes packets, and ReadDatagrams, which feeds what arrived to ngtcp2, whose callbacks record
 * the handshake and each stream's bytes and ending. Payloads start in a waiting list, move to
 * streams as the server's limit allows, and their outcomes are collected when the loop ends. Once
 * the connection is marked closed, nothing more is sent or read.
 */
#include "DoqProbe.h"

#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <stdexcept>

#include "QuicCommon.h"
#include "Socket.h"

namespace quenvar::testing {

using quic::Now;
using quic::Random;

// The length goes first in two bytes, high byte first: a message of 300 bytes gives 302 bytes that
// begin with 1 and 44. The message must be at most 65535 bytes, as higher bits of the size are cut
// off.
TBytes DoqFramed(const TBytes& message) {
    TBytes framed(2 + message.size());
    framed[0] = static_cast<std::uint8_t>(message.size() >> 8);
    framed[1] = static_cast<std::uint8_t>(message.size());
    std::copy(message.begin(), message.end(), framed.begin() + 2);
    return framed;
}

// ngtcp2 and GnuTLS keep pointers to this object and its members, so it must not move while the
// connection lives; DoqProbe holds it on the heap.
struct DoqProbe::TImpl {
    struct TCredentialsDeleter {
        void operator()(gnutls_certificate_credentials_t credentials) const {
            gnutls_certificate_free_credentials(credentials);
        }
    };
    struct TSessionDeleter {
        void operator()(gnutls_session_t session) const { gnutls_deinit(session); }
    };
    struct TConnDeleter {
        void operator()(ngtcp2_conn* conn) const { ngtcp2_conn_del(conn); }
    };
    struct TStream {
        std::size_t Index = 0;  // of the payload in Exchange
        TBytes Out;
        std::size_t Sent = 0;
        bool FinSent = false;
        // Holds for one flush only; it keeps the write loop from choosing the same stream again.
        bool Blocked = false;
        // Set by a FIN, a reset or the closing of the stream, whichever comes first.
        bool Ended = false;
        DoqStreamOutcome Outcome;
    };

    SocketHandle Socket;
    sockaddr_in Local{};
    sockaddr_in Remote{};
    std::string OfferedAlpn;
    std::string Alpn;
    bool Handshaken = false;
    bool Confirmed = false;  // the server's HANDSHAKE_DONE came: its end is complete too
    bool Closed = false;
    // Stays empty when the connection ended by a transport error or without any word from the
    // server.
    std::optional<std::uint64_t> CloseCode;
    ngtcp2_crypto_conn_ref Reference{};
    std::vector<std::pair<std::size_t, TBytes>> Waiting;  // payloads without a stream yet
    // Declared in this order so that the connection goes first, then the
    // streams whose bytes it may point to, the session and its credentials.
    std::unique_ptr<gnutls_certificate_credentials_st, TCredentialsDeleter> Credentials;
    std::unique_ptr<gnutls_session_int, TSessionDeleter> Session;
    // A map leaves its entries in place when others are added, so the pointers into Out that
    // ngtcp2 keeps for retransmission stay valid. Entries are not erased when a stream ends,
    // because Exchange numbers its payloads by the size of this map.
    std::map<std::int64_t, TStream> Streams;
    std::unique_ptr<ngtcp2_conn, TConnDeleter> Conn;

    static TImpl& Of(void* userData) { return *static_cast<TImpl*>(userData); }

    static ngtcp2_conn* ConnectionOf(ngtcp2_crypto_conn_ref* reference) {
        return static_cast<TImpl*>(reference->user_data)->Conn.get();
    }

    static int OnHandshakeCompleted(ngtcp2_conn*, void* userData) {
        TImpl& self = Of(userData);
        self.Handshaken = true;
        gnutls_datum_t protocol{};
        // When no protocol was agreed the call fails and Alpn stays empty.
        if (gnutls_alpn_get_selected_protocol(self.Session.get(), &protocol) == 0)
            self.Alpn.assign(reinterpret_cast<const char*>(protocol.data), protocol.size);
        return 0;
    }

    static int OnHandshakeConfirmed(ngtcp2_conn*, void* userData) {
        Of(userData).Confirmed = true;
        return 0;
    }

    static int OnStreamData(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t streamId, std::uint64_t,
                            const std::uint8_t* data, std::size_t length, void* userData, void*) {
        // The credit is given back at once, for the stream and for the connection, so an answer
        // larger than the initial windows does not stall.
        ngtcp2_conn_extend_max_stream_offset(conn, streamId, length);
        ngtcp2_conn_extend_max_offset(conn, length);
        const auto found = Of(userData).Streams.find(streamId);
        if (found == Of(userData).Streams.end()) return 0;
        TStream& stream = found->second;
        stream.Outcome.Received.insert(stream.Outcome.Received.end(), data, data + length);
        // A FIN may come with no bytes, so it is looked at whatever the length is.
        if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) {
            stream.Outcome.Fin = true;
            stream.Ended = true;
        }
        return 0;
    }

    static int OnStreamReset(ngtcp2_conn*, std::int64_t streamId, std::uint64_t, std::uint64_t code, void* userData,
                             void*) {
        const auto found = Of(userData).Streams.find(streamId);
        if (found == Of(userData).Streams.end()) return 0;
        // The bytes that came before the reset stay in the outcome, and Fin stays false unless a
        // FIN was seen.
        found->second.Outcome.ResetCode = code;
        found->second.Ended = true;
        return 0;
    }

    static int OnStreamClose(ngtcp2_conn*, std::uint32_t, std::int64_t streamId, std::uint64_t, void* userData,
                             void*) {
        const auto found = Of(userData).Streams.find(streamId);
        // A stream that closes without FIN or reset counts as ended too; otherwise Exchange would
        // wait for it until the timeout.
        if (found != Of(userData).Streams.end()) found->second.Ended = true;
        return 0;
    }

    // The new ID need not be recorded: this socket carries a single connection, so whatever
    // arrives belongs to it.
    static int OnNewConnectionId(ngtcp2_conn*, ngtcp2_cid* id, std::uint8_t* token, std::size_t length, void*) {
        Random(id->data, length);
        id->datalen = length;
        Random(token, NGTCP2_STATELESS_RESET_TOKENLEN);
        return 0;
    }

    void Connect(int port);
    void SetUpTls();
    void OpenStreams();
    void Flush();
    void ReadDatagrams();
    void Close(int result);
    // Runs the connection until done() or the connection is closed, for at
    // most timeoutMs; whether done() holds at the end.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs);
};

void DoqProbe::TImpl::Connect(int port) {
    Socket = SocketHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    Remote.sin_family = AF_INET;
    Remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Remote.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof Local;
    // Connecting a UDP socket sends nothing. It fixes the peer, so that send needs no address and
    // recv gives only the server's datagrams, and it settles the local address that getsockname
    // then reads for the path.
    if (!Socket.IsOpen() || ::connect(Socket.Get(), reinterpret_cast<sockaddr*>(&Remote), sizeof Remote) != 0 ||
        ::getsockname(Socket.Get(), reinterpret_cast<sockaddr*>(&Local), &length) != 0)
        throw std::runtime_error("DoqProbe: no UDP socket to 127.0.0.1");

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
    callbacks.rand = quic::OnRandom;
    callbacks.get_new_connection_id = OnNewConnectionId;
    callbacks.handshake_completed = OnHandshakeCompleted;
    callbacks.handshake_confirmed = OnHandshakeConfirmed;
    callbacks.recv_stream_data = OnStreamData;
    callbacks.stream_reset = OnStreamReset;
    callbacks.stream_close = OnStreamClose;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = Now();
    // On loopback: with the default first guess of the round trip (333 ms),
    // pacing holds the handshake's last packets back for some 20 ms.
    settings.initial_rtt = 10 * NGTCP2_MILLISECONDS;
    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    // The server may open no streams of its own; answers come back on the streams that the probe
    // opens.
    params.initial_max_streams_bidi = 0;
    params.initial_max_streams_uni = 0;
    params.initial_max_stream_data_bidi_local = 256 * 1024;
    params.initial_max_data = 4 * 1024 * 1024;

    ngtcp2_cid destination;
    ngtcp2_cid source;
    // The destination ID is made up for the first packets, until the server names its own. The
    // source ID is the one the server addresses the probe by.
    destination.datalen = source.datalen = quic::ConnectionIdLength;
    Random(destination.data, destination.datalen);
    Random(source.data, source.datalen);
    ngtcp2_path path{};
    path.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&Local);
    path.local.addrlen = sizeof Local;
    path.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&Remote);
    path.remote.addrlen = sizeof Remote;
    ngtcp2_conn* conn = nullptr;
    if (ngtcp2_conn_client_new(&conn, &destination, &source, &path, NGTCP2_PROTO_VER_V1, &callbacks, &settings,
                               &params, nullptr, this) != 0)
        throw std::runtime_error("DoqProbe: ngtcp2_conn_client_new failed");
    // Owned before the TLS setup, which attaches the session to it and may throw.
    Conn.reset(conn);
    SetUpTls();
}

void DoqProbe::TImpl::SetUpTls() {
    gnutls_certificate_credentials_t credentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&credentials) != 0)
        throw std::runtime_error("DoqProbe: no TLS credentials");
    Credentials.reset(credentials);
    gnutls_session_t session = nullptr;
    if (gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA) != 0)
        throw std::runtime_error("DoqProbe: gnutls_init failed");
    Session.reset(session);
    if (gnutls_priority_set_direct(session, quic::Priorities, nullptr) != 0 ||
        ngtcp2_crypto_gnutls_configure_client_session(session) != 0 ||
        gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials) != 0)
        throw std::runtime_error("DoqProbe: cannot set up the TLS session");
    // With an empty name the client offers no ALPN at all, rather than an empty protocol.
    if (!OfferedAlpn.empty()) {
        const gnutls_datum_t protocol{reinterpret_cast<unsigned char*>(OfferedAlpn.data()),
                                      static_cast<unsigned>(OfferedAlpn.size())};
        gnutls_alpn_set_protocols(session, &protocol, 1, 0);
    }
    Reference.get_conn = ConnectionOf;
    Reference.user_data = this;
    // The ngtcp2 helpers get from the GnuTLS session to the connection through this pointer, so it
    // must be set before the first packet is written.
    gnutls_session_set_ptr(session, &Reference);
    ngtcp2_conn_set_tls_native_handle(Conn.get(), session);
}

// Opens streams in payload order. With room for two streams and three payloads, the third stays in
// Waiting and is tried again at each flush, until the server raises its limit.
void DoqProbe::TImpl::OpenStreams() {
    while (!Waiting.empty()) {
        std::int64_t streamId = -1;
        if (ngtcp2_conn_open_bidi_stream(Conn.get(), &streamId, nullptr) != 0) return;  // at the server's limit
        TStream& stream = Streams[streamId];
        stream.Index = Waiting.front().first;
        stream.Out = std::move(Waiting.front().second);
        Waiting.erase(Waiting.begin());
    }
}

void DoqProbe::TImpl::Flush() {
    if (Closed) return;
    if (Handshaken) OpenStreams();
    // Packets read since the last flush may have raised the limits, so every stream gets another
    // try.
    for (auto& entry : Streams) entry.second.Blocked = false;
    std::array<std::uint8_t, 1500> packet;
    const ngtcp2_tstamp now = Now();
    for (;;) {
        const auto next = std::find_if(Streams.begin(), Streams.end(), [](const auto& entry) {
            return !entry.second.Blocked && !entry.second.FinSent;
        });
        TStream* stream = next == Streams.end() ? nullptr : &next->second;
        ngtcp2_vec data{};
        std::size_t dataCount = 0;
        // With this flag ngtcp2 may leave a packet unfinished and return NGTCP2_ERR_WRITE_MORE, so
        // that the next stream's bytes share it. Once no stream is left, the call with stream -1
        // completes the packet.
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        if (stream != nullptr) {
            data.base = stream->Out.data() + stream->Sent;
            data.len = stream->Out.size() - stream->Sent;
            // With nothing left to send, as for an empty payload, the stream is still offered, so
            // that its FIN goes out alone.
            dataCount = data.len > 0 ? 1 : 0;
            flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        }
        ngtcp2_path_storage path;
        ngtcp2_path_storage_zero(&path);
        ngtcp2_pkt_info info{};
        ngtcp2_ssize taken = -1;
        const ngtcp2_ssize written =
            ngtcp2_conn_writev_stream(Conn.get(), &path.path, &info, packet.data(), packet.size(), &taken, flags,
                                      stream == nullptr ? -1 : next->first, &data, dataCount, now);
        // taken stays -1 when no stream data was accepted, whereas 0 is a valid result for a FIN
        // without bytes. If 3 bytes of a 5-byte payload are taken, Sent is 3 and the next round
        // offers the last 2; only when Sent reaches 5 has the FIN gone too.
        if (stream != nullptr && taken >= 0) {
            stream->Sent += static_cast<std::size_t>(taken);
            stream->FinSent = stream->Sent == stream->Out.size();
        }
        if (written == NGTCP2_ERR_WRITE_MORE) continue;
        // Only this stream is held back, so the loop goes on with the others instead of ending the
        // connection.
        if (stream != nullptr && (written == NGTCP2_ERR_STREAM_DATA_BLOCKED || written == NGTCP2_ERR_STREAM_SHUT_WR)) {
            stream->Blocked = true;
            continue;
        }
        if (written < 0) {
            Close(static_cast<int>(written));
            return;
        }
        // Nothing can be sent now, perhaps because congestion control or pacing forbids it; the
        // timer or the next datagram leads back here.
        if (written == 0) break;
        ::send(Socket.Get(), packet.data(), static_cast<std::size_t>(written), MSG_DONTWAIT);
    }
    // Pacing counts from this time when it decides how soon the next packets may leave.
    ngtcp2_conn_update_pkt_tx_time(Conn.get(), now);
}

void DoqProbe::TImpl::ReadDatagrams() {
    std::array<std::uint8_t, 65536> datagram;
    while (!Closed) {
        const ssize_t got = ::recv(Socket.Get(), datagram.data(), datagram.size(), 0);
        // The socket does not block, so -1 ends the loop once the queue is empty. Other socket
        // errors end it as well without closing the connection, so a port where nobody listens is
        // not reported at once.
        if (got <= 0) return;
        ngtcp2_path path{};
        path.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&Local);
        path.local.addrlen = sizeof Local;
        path.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&Remote);
        path.remote.addrlen = sizeof Remote;
        ngtcp2_pkt_info info{};
        const int result =
            ngtcp2_conn_read_pkt(Conn.get(), &path, &info, datagram.data(), static_cast<std::size_t>(got), Now());
        // A CONNECTION_CLOSE from the server also shows up as a nonzero result, so this is the
        // usual way to Close.
        if (result != 0) Close(result);
    }
}

void DoqProbe::TImpl::Close(int) {
    // Whatever ended it, a CONNECTION_CLOSE from the server says why.
    Closed = true;
    ngtcp2_connection_close_error error{};
    ngtcp2_conn_get_connection_close_error(Conn.get(), &error);
    if (error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION) CloseCode = error.error_code;
}

bool DoqProbe::TImpl::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const ngtcp2_tstamp deadline = Now() + static_cast<ngtcp2_tstamp>(timeoutMs) * NGTCP2_MILLISECONDS;
    for (;;) {
        // Flushing first sends new payloads before any waiting, and acknowledges what the last
        // round read even if done() now holds.
        Flush();
        if (done()) return true;
        const ngtcp2_tstamp now = Now();
        // Tested after done(), so that an answer which arrived together with the close still
        // counts.
        if (Closed || now >= deadline) return false;
        const ngtcp2_tstamp until = std::min(deadline, ngtcp2_conn_get_expiry(Conn.get()));
        // Rounded up to whole milliseconds: with 1.2 ms left poll waits 2, where rounding down
        // would wake it too early and then spin with a wait of 0. The test against now keeps the
        // unsigned difference from wrapping.
        const int waitMs = until <= now ? 0 : static_cast<int>((until - now + NGTCP2_MILLISECONDS - 1) / NGTCP2_MILLISECONDS);
        pollfd entry{Socket.Get(), POLLIN, 0};
        if (::poll(&entry, 1, waitMs) > 0) ReadDatagrams();
        // The expiry is asked for again, since the datagrams just read may have moved it. Handling
        // it sends nothing by itself; the flush of the next round does.
        if (!Closed && ngtcp2_conn_get_expiry(Conn.get()) <= Now()) {
            const int result = ngtcp2_conn_handle_expiry(Conn.get(), Now());
            if (result != 0) Close(result);
        }
    }
}

DoqProbe::DoqProbe(int port, const std::string& alpn, int timeoutMs) : impl_(std::make_unique<TImpl>()) {
    impl_->OfferedAlpn = alpn;
    impl_->Connect(port);
    // Until the server has confirmed the handshake: the probe's last flight
    // may wait on pacing, and nothing drives the connection once it returns.
    if (!impl_->RunUntil([this] { return impl_->Confirmed; }, timeoutMs))
        throw std::runtime_error("DoqProbe: no QUIC handshake with 127.0.0.1 port " + std::to_string(port));
}

// Defined here because unique_ptr can delete TImpl only where the type is complete.
DoqProbe::~DoqProbe() = default;

std::vector<DoqStreamOutcome> DoqProbe::Exchange(const std::vector<TBytes>& payloads, int timeoutMs) {
    // Numbering goes on from earlier calls, including payloads still without a stream: after three
    // streams and one waiting, the new payloads start at 4. Late answers to an earlier call are
    // thus kept out of this one's result.
    const std::size_t first = impl_->Streams.size() + impl_->Waiting.size();
    for (std::size_t i = 0; i < payloads.size(); ++i) impl_->Waiting.emplace_back(first + i, payloads[i]);
    // A payload without a stream is not in Streams, so the count stays short until it too was sent
    // and ended.
    const auto allEnded = [this, first, count = payloads.size()] {
        std::size_t ended = 0;
        for (const auto& entry : impl_->Streams)
            if (entry.second.Index >= first && entry.second.Ended) ++ended;
        return ended == count;
    };
    // The result is not needed: after a timeout or a close the outcomes hold whatever had come by
    // then.
    impl_->RunUntil(allEnded, timeoutMs);
    // A payload that never got a stream keeps its default outcome, with no bytes, no FIN and no
    // code.
    std::vector<DoqStreamOutcome> outcomes(payloads.size());
    for (const auto& entry : impl_->Streams)
        if (entry.second.Index >= first) outcomes[entry.second.Index - first] = entry.second.Outcome;
    return outcomes;
}

std::string DoqProbe::Alpn() const { return impl_->Alpn; }

// A close is noticed only while a call is running the connection, as nothing reads the socket in
// between.
std::optional<std::uint64_t> DoqProbe::ApplicationCloseCode() const { return impl_->CloseCode; }

}  // namespace quenvar::testing
