#include "DoqServer.h"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Bytes.h"
#include "DoqUpstream.h"
#include "QuicCommon.h"

namespace quenvar::testing {

namespace {

using quic::ConnectionIdLength;
using quic::Now;
using quic::Random;

constexpr std::size_t HeaderSize = 12;
constexpr std::size_t LargestMessage = 65535;
// What the server reads of one upstream answer: any zone the tests transfer.
constexpr std::size_t LargestUpstreamAnswer = 16 * 1024 * 1024;
// The first guess of the round trip to a client, all of them on loopback.
constexpr ngtcp2_duration LoopbackRoundTrip = 10 * NGTCP2_MILLISECONDS;
// The ID that NonZeroId puts in its answers.
constexpr std::uint16_t WrongId = 0x5151;

// GnuTLS's mandatory ALPN refuses a client that offers other protocols, but
// not one that offers none at all; this hook refuses that one too.
int RequireAlpn(gnutls_session_t session, unsigned, unsigned, unsigned, const gnutls_datum_t*) {
    gnutls_datum_t protocol{};
    return gnutls_alpn_get_selected_protocol(session, &protocol) == 0 ? 0 : GNUTLS_E_NO_APPLICATION_PROTOCOL;
}

// Answers a client's first packet in a version the server does not speak
// with the one it speaks (RFC 9000 section 6).
void OfferVersions(int socket, const ngtcp2_version_cid& ids, const sockaddr_storage& to, socklen_t toLength) {
    const std::uint32_t versions[] = {NGTCP2_PROTO_VER_V1};
    std::array<std::uint8_t, 256> packet;
    std::uint8_t unused = 0;
    Random(&unused, 1);
    const ngtcp2_ssize written = ngtcp2_pkt_write_version_negotiation(
        packet.data(), packet.size(), unused, ids.scid, ids.scidlen, ids.dcid, ids.dcidlen, versions, 1);
    if (written > 0)
        ::sendto(socket, packet.data(), static_cast<std::size_t>(written), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&to), toLength);
}

std::string IdKey(const std::uint8_t* bytes, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

// What the connections share: the settings, the credentials, the socket,
// the way upstream, and the connections themselves by each of their
// connection IDs.
struct DoqServer::TState {
    explicit TState(int upstreamPort) : Upstream(upstreamPort) {}
    DoqHabits Habits;
    DoqUpstream Upstream;
    gnutls_certificate_credentials_t Credentials = nullptr;
    SocketHandle Socket;
    sockaddr_in Local{};
    std::vector<std::unique_ptr<TConnection>> Connections;
    std::map<std::string, TConnection*> ById;
    std::size_t QueriesSeen = 0;

    ~TState();
};

// The server's end of one QUIC connection.
class DoqServer::TConnection {
public:
    TConnection(DoqServer& server, const ngtcp2_pkt_hd& header, const sockaddr_storage& remote, socklen_t remoteLength);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    void Read(const std::uint8_t* data, std::size_t size, const sockaddr_storage& from, socklen_t fromLength);
    // Sends what ngtcp2 has to send: answers, acknowledgements, retransmissions.
    void Flush();
    // Lets ngtcp2 act on its timer once Expiry has passed.
    void OnTimer();
    ngtcp2_tstamp Expiry() const;
    // Whether the connection is over and may go.
    bool Finished() const { return finished_; }
    ngtcp2_tstamp LastActive = 0;

private:
    struct TStream {
        TBytes In;            // the query as it came, length prefix included
        bool TooLong = false; // more came than any message can be
        TBytes Out;           // the framed answers
        std::size_t Sent = 0; // of Out, handed to ngtcp2
        bool Fin = false;     // whether Out is all there is, to be followed by FIN
        bool FinSent = false;
        bool Blocked = false; // flow control holds it back in this flush
    };

    static TConnection& Of(void* userData) { return *static_cast<TConnection*>(userData); }
    static ngtcp2_conn* ConnectionOf(ngtcp2_crypto_conn_ref* reference);
    static int OnStreamData(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t streamId, std::uint64_t offset,
                            const std::uint8_t* data, std::size_t length, void* userData, void* streamUserData);
    static int OnStreamClose(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t streamId, std::uint64_t code,
                             void* userData, void* streamUserData);
    static int OnHandshakeCompleted(ngtcp2_conn* conn, void* userData);
    static int OnNewConnectionId(ngtcp2_conn* conn, ngtcp2_cid* id, std::uint8_t* token, std::size_t length,
                                 void* userData);
    static int OnRemoveConnectionId(ngtcp2_conn* conn, const ngtcp2_cid* id, void* userData);

    ngtcp2_path PathFrom(const sockaddr_storage& remote, socklen_t remoteLength);
    void Register(const ngtcp2_cid& id);
    void SetUpTls();
    void AnswerWholeQueries();
    // Deals with a whole query as the habits say; false when it closed the connection.
    bool Answer(std::int64_t streamId, TStream& stream);
    // Asks upstream; the answer goes on the stream once it comes (Deliver).
    void Forward(std::int64_t streamId, TStream& stream, std::uint16_t id);
    // Puts every message of the answer on the stream, with the ID id, or
    // resets the stream with DOQ_INTERNAL_ERROR when no answer came.
    void Deliver(std::int64_t streamId, std::uint16_t id, DoqUpstream::TAnswers answers);
    void CloseWithApplicationError(std::uint64_t code);
    void CloseAfterLibraryError(int error);
    void WriteClose(const ngtcp2_connection_close_error& error);
    void Send(const std::uint8_t* data, std::size_t size) const;
    // The first stream with something to write that flow control lets through, or none.
    std::map<std::int64_t, TStream>::iterator NextToWrite();

    struct TSessionDeleter {
        void operator()(gnutls_session_t session) const { gnutls_deinit(session); }
    };
    struct TConnDeleter {
        void operator()(ngtcp2_conn* conn) const { ngtcp2_conn_del(conn); }
    };

    DoqServer& server_;
    TState& state_;
    // The TLS session outlives the QUIC connection, which uses it to the end.
    std::unique_ptr<gnutls_session_int, TSessionDeleter> session_;
    std::unique_ptr<ngtcp2_conn, TConnDeleter> conn_;
    ngtcp2_crypto_conn_ref reference_{};
    sockaddr_storage remote_{};
    socklen_t remoteLength_ = 0;
    std::map<std::int64_t, TStream> streams_;
    std::vector<std::int64_t> whole_;  // streams whose query ended in the packet being read
    // The streams whose query is upstream, at most one each: so no more
    // than MaxStreams queries of a connection are in flight at once.
    std::map<std::int64_t, DoqUpstream::TTicket> asked_;
    std::vector<std::string> ids_;     // this connection's keys in the server's map
    TBytes closePacket_;               // once closing: sent again for whatever comes
    ngtcp2_tstamp closingUntil_ = 0;
    bool finished_ = false;
};

DoqServer::TState::~TState() {
    Connections.clear();
    if (Credentials != nullptr) gnutls_certificate_free_credentials(Credentials);
}

DoqServer::TConnection::TConnection(DoqServer& server, const ngtcp2_pkt_hd& header, const sockaddr_storage& remote,
                                    socklen_t remoteLength)
    : server_(server), state_(*server.state_), remote_(remote), remoteLength_(remoteLength) {
    ngtcp2_callbacks callbacks{};
    callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    callbacks.rand = quic::OnRandom;
    callbacks.get_new_connection_id = OnNewConnectionId;
    callbacks.remove_connection_id = OnRemoveConnectionId;
    callbacks.recv_stream_data = OnStreamData;
    callbacks.stream_close = OnStreamClose;
    callbacks.handshake_completed = OnHandshakeCompleted;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = Now();
    // On loopback: with the default first guess of the round trip (333 ms),
    // pacing holds the handshake's last packets back for some 20 ms.
    settings.initial_rtt = LoopbackRoundTrip;

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_streams_bidi = MaxStreams;
    params.initial_max_streams_uni = 0;  // DoQ has no use for them
    params.initial_max_stream_data_bidi_remote = 2 + LargestMessage;
    params.initial_max_data = 1024 * 1024;
    params.max_idle_timeout = static_cast<ngtcp2_duration>(IdleTimeoutMs) * NGTCP2_MILLISECONDS;
    params.original_dcid = header.dcid;

    ngtcp2_cid id;
    id.datalen = ConnectionIdLength;
    Random(id.data, id.datalen);
    const ngtcp2_path path = PathFrom(remote, remoteLength);
    ngtcp2_conn* conn = nullptr;
    if (ngtcp2_conn_server_new(&conn, &header.scid, &id, &path, header.version, &callbacks, &settings, &params,
                               nullptr, this) != 0)
        throw std::runtime_error("ngtcp2_conn_server_new failed");
    conn_.reset(conn);
    SetUpTls();
    // Known to the server only once nothing can fail any more.
    Register(id);
    // The client's Initial packets name the ID it chose until it learns ours.
    Register(header.dcid);
}

DoqServer::TConnection::~TConnection() {
    for (const std::string& id : ids_) state_.ById.erase(id);
    for (const auto& [streamId, ticket] : asked_) state_.Upstream.Cancel(ticket);
    // Gone before the streams whose answers it may still point to.
    conn_.reset();
}

void DoqServer::TConnection::SetUpTls() {
    gnutls_session_t session = nullptr;
    if (gnutls_init(&session, GNUTLS_SERVER | GNUTLS_NO_AUTO_SEND_TICKET | GNUTLS_NO_END_OF_EARLY_DATA) != 0)
        throw std::runtime_error("gnutls_init failed");
    session_.reset(session);
    if (gnutls_priority_set_direct(session, quic::Priorities, nullptr) != 0 ||
        ngtcp2_crypto_gnutls_configure_server_session(session) != 0 ||
        gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, state_.Credentials) != 0)
        throw std::runtime_error("cannot set up the TLS session");
    std::string& alpn = state_.Habits.Alpn;
    if (!alpn.empty()) {
        const gnutls_datum_t protocol{reinterpret_cast<unsigned char*>(alpn.data()), static_cast<unsigned>(alpn.size())};
        // A client that does not offer it fails the handshake (no_application_protocol), as RFC 9001 asks.
        gnutls_alpn_set_protocols(session, &protocol, 1, GNUTLS_ALPN_MANDATORY);
        gnutls_handshake_set_hook_function(session, GNUTLS_HANDSHAKE_CLIENT_HELLO, GNUTLS_HOOK_POST,
                                           RequireAlpn);
    }
    reference_.get_conn = ConnectionOf;
    reference_.user_data = this;
    gnutls_session_set_ptr(session, &reference_);
    ngtcp2_conn_set_tls_native_handle(conn_.get(), session);
}

ngtcp2_path DoqServer::TConnection::PathFrom(const sockaddr_storage& remote, socklen_t remoteLength) {
    ngtcp2_path path{};
    path.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&state_.Local);
    path.local.addrlen = sizeof state_.Local;
    path.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(const_cast<sockaddr_storage*>(&remote));
    path.remote.addrlen = remoteLength;
    return path;
}

void DoqServer::TConnection::Register(const ngtcp2_cid& id) {
    std::string key = IdKey(id.data, id.datalen);
    state_.ById[key] = this;
    ids_.push_back(std::move(key));
}

ngtcp2_conn* DoqServer::TConnection::ConnectionOf(ngtcp2_crypto_conn_ref* reference) {
    return static_cast<TConnection*>(reference->user_data)->conn_.get();
}

int DoqServer::TConnection::OnStreamData(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t streamId, std::uint64_t,
                                         const std::uint8_t* data, std::size_t length, void* userData, void*) {
    TConnection& self = Of(userData);
    // What is read is taken at once, so the client may always send as much again.
    ngtcp2_conn_extend_max_stream_offset(conn, streamId, length);
    ngtcp2_conn_extend_max_offset(conn, length);
    TStream& stream = self.streams_[streamId];
    if (stream.In.size() + length > 2 + LargestMessage) stream.TooLong = true;
    else stream.In.insert(stream.In.end(), data, data + length);
    if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) self.whole_.push_back(streamId);
    return 0;
}

int DoqServer::TConnection::OnStreamClose(ngtcp2_conn* conn, std::uint32_t, std::int64_t streamId, std::uint64_t,
                                          void* userData, void*) {
    TConnection& self = Of(userData);
    self.streams_.erase(streamId);
    // A stream that ends before its answer came wants none; the ID goes back.
    const auto asked = self.asked_.find(streamId);
    if (asked != self.asked_.end()) {
        self.state_.Upstream.Cancel(asked->second);
        self.asked_.erase(asked);
    }
    // Each stream that ends lets the client open another.
    if (!ngtcp2_conn_is_local_stream(conn, streamId)) ngtcp2_conn_extend_max_streams_bidi(conn, 1);
    return 0;
}

int DoqServer::TConnection::OnHandshakeCompleted(ngtcp2_conn*, void* userData) {
    TConnection& self = Of(userData);
    gnutls_datum_t protocol{};
    std::string alpn;
    if (gnutls_alpn_get_selected_protocol(self.session_.get(), &protocol) == 0)
        alpn.assign(reinterpret_cast<const char*>(protocol.data), protocol.size);
    {
        std::lock_guard lock(self.server_.mutex_);
        self.server_.lastAlpn_ = std::move(alpn);
    }
    ++self.server_.handshakes_;
    return 0;
}

int DoqServer::TConnection::OnNewConnectionId(ngtcp2_conn*, ngtcp2_cid* id, std::uint8_t* token, std::size_t length,
                                              void* userData) {
    Random(id->data, length);
    id->datalen = length;
    Random(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    Of(userData).Register(*id);
    return 0;
}

int DoqServer::TConnection::OnRemoveConnectionId(ngtcp2_conn*, const ngtcp2_cid* id, void* userData) {
    TConnection& self = Of(userData);
    const std::string key = IdKey(id->data, id->datalen);
    self.state_.ById.erase(key);
    std::erase(self.ids_, key);
    return 0;
}

void DoqServer::TConnection::Read(const std::uint8_t* data, std::size_t size, const sockaddr_storage& from,
                                  socklen_t fromLength) {
    if (finished_) return;
    if (!closePacket_.empty()) {
        Send(closePacket_.data(), closePacket_.size());
        return;
    }
    const ngtcp2_path path = PathFrom(from, fromLength);
    ngtcp2_pkt_info info{};
    const int result = ngtcp2_conn_read_pkt(conn_.get(), &path, &info, data, size, Now());
    if (result != 0) {
        CloseAfterLibraryError(result);
        return;
    }
    remote_ = from;
    remoteLength_ = fromLength;
    AnswerWholeQueries();
}

void DoqServer::TConnection::AnswerWholeQueries() {
    std::vector<std::int64_t> whole;
    whole.swap(whole_);
    for (const std::int64_t streamId : whole) {
        const auto found = streams_.find(streamId);
        if (found == streams_.end()) continue;
        if (!Answer(streamId, found->second)) return;
    }
}

bool DoqServer::TConnection::Answer(std::int64_t streamId, TStream& stream) {
    ++server_.queries_;
    const std::size_t number = ++state_.QueriesSeen;
    const TBytes& in = stream.In;
    // One message, whole, with the ID 0 (RFC 9250 section 4.2.1): anything
    // else is the client's protocol error.
    const bool oneMessage = !stream.TooLong && in.size() >= 2 + HeaderSize &&
                            in.size() == 2 + static_cast<std::size_t>(in[0] << 8 | in[1]);
    if (!oneMessage || in[2] != 0 || in[3] != 0) {
        CloseWithApplicationError(DoqError::ProtocolError);
        return false;
    }
    const DoqHabits& habits = state_.Habits;
    const DoqMisbehaviour misbehaviour = number >= habits.FromQuery ? habits.Misbehaviour : DoqMisbehaviour::None;
    switch (misbehaviour) {
        case DoqMisbehaviour::ResetStream:
            ngtcp2_conn_shutdown_stream_write(conn_.get(), streamId, habits.ErrorCode);
            return true;
        case DoqMisbehaviour::CloseConnection:
            CloseWithApplicationError(habits.ErrorCode);
            return false;
        case DoqMisbehaviour::Stall:
            return true;
        case DoqMisbehaviour::None:
        case DoqMisbehaviour::NonZeroId:
            break;
    }
    Forward(streamId, stream, misbehaviour == DoqMisbehaviour::NonZeroId ? WrongId : 0);
    return true;
}

void DoqServer::TConnection::Forward(std::int64_t streamId, TStream& stream, std::uint16_t id) {
    const TBytes query(stream.In.begin() + 2, stream.In.end());
    asked_[streamId] = state_.Upstream.Ask(
        query, [this, streamId, id](DoqUpstream::TAnswers answers) { Deliver(streamId, id, std::move(answers)); });
}

void DoqServer::TConnection::Deliver(std::int64_t streamId, std::uint16_t id, DoqUpstream::TAnswers answers) {
    asked_.erase(streamId);
    const auto found = streams_.find(streamId);
    if (found == streams_.end() || finished_ || !closePacket_.empty()) return;
    if (!answers) {
        ngtcp2_conn_shutdown_stream_write(conn_.get(), streamId, DoqError::InternalError);
        return;
    }
    TStream& stream = found->second;
    for (const TBytes& answer : *answers) {
        if (answer.size() < HeaderSize) continue;
        stream.Out.push_back(static_cast<std::uint8_t>(answer.size() >> 8));
        stream.Out.push_back(static_cast<std::uint8_t>(answer.size()));
        stream.Out.push_back(static_cast<std::uint8_t>(id >> 8));
        stream.Out.push_back(static_cast<std::uint8_t>(id));
        stream.Out.insert(stream.Out.end(), answer.begin() + 2, answer.end());
    }
    stream.Fin = true;
}

void DoqServer::TConnection::CloseWithApplicationError(std::uint64_t code) {
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    ngtcp2_connection_close_error_set_application_error(&error, code, nullptr, 0);
    WriteClose(error);
}

void DoqServer::TConnection::CloseAfterLibraryError(int result) {
    // The client closed the connection, or ngtcp2 gave it up: nothing to say.
    if (result == NGTCP2_ERR_DRAINING || result == NGTCP2_ERR_DROP_CONN || result == NGTCP2_ERR_IDLE_CLOSE) {
        finished_ = true;
        return;
    }
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    if (result == NGTCP2_ERR_CRYPTO)
        ngtcp2_connection_close_error_set_transport_error_tls_alert(&error, ngtcp2_conn_get_tls_alert(conn_.get()), nullptr,
                                                                    0);
    else
        ngtcp2_connection_close_error_set_transport_error_liberr(&error, result, nullptr, 0);
    WriteClose(error);
}

void DoqServer::TConnection::WriteClose(const ngtcp2_connection_close_error& error) {
    if (ngtcp2_conn_is_in_closing_period(conn_.get()) != 0 || ngtcp2_conn_is_in_draining_period(conn_.get()) != 0) {
        finished_ = true;
        return;
    }
    std::array<std::uint8_t, 1500> packet;
    ngtcp2_path_storage path;
    ngtcp2_path_storage_zero(&path);
    ngtcp2_pkt_info info{};
    const ngtcp2_ssize written =
        ngtcp2_conn_write_connection_close(conn_.get(), &path.path, &info, packet.data(), packet.size(), &error, Now());
    if (written <= 0) {
        finished_ = true;
        return;
    }
    closePacket_.assign(packet.begin(), packet.begin() + written);
    Send(closePacket_.data(), closePacket_.size());
    // The closing period (RFC 9000 section 10.2): three probe timeouts.
    closingUntil_ = Now() + 3 * ngtcp2_conn_get_pto(conn_.get());
}

void DoqServer::TConnection::Send(const std::uint8_t* data, std::size_t size) const {
    // A datagram that the socket cannot take now is lost, as on any network; QUIC sends it again.
    ::sendto(state_.Socket.Get(), data, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&remote_),
             remoteLength_);
}

std::map<std::int64_t, DoqServer::TConnection::TStream>::iterator DoqServer::TConnection::NextToWrite() {
    return std::find_if(streams_.begin(), streams_.end(), [](const auto& entry) {
        const TStream& stream = entry.second;
        return !stream.Blocked && (stream.Sent < stream.Out.size() || (stream.Fin && !stream.FinSent));
    });
}

void DoqServer::TConnection::Flush() {
    if (finished_ || !closePacket_.empty()) return;
    for (auto& entry : streams_) entry.second.Blocked = false;
    std::array<std::uint8_t, 1500> packet;
    const std::size_t packetSize = std::min(packet.size(), ngtcp2_conn_get_max_tx_udp_payload_size(conn_.get()));
    const ngtcp2_tstamp now = Now();
    for (;;) {
        const auto next = NextToWrite();
        TStream* stream = next == streams_.end() ? nullptr : &next->second;
        const std::int64_t streamId = stream == nullptr ? -1 : next->first;
        ngtcp2_vec data{};
        std::size_t dataCount = 0;
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        if (stream != nullptr) {
            data.base = stream->Out.data() + stream->Sent;
            data.len = stream->Out.size() - stream->Sent;
            dataCount = data.len > 0 ? 1 : 0;
            if (stream->Fin) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        }
        ngtcp2_path_storage path;
        ngtcp2_path_storage_zero(&path);
        ngtcp2_pkt_info info{};
        ngtcp2_ssize taken = -1;
        const ngtcp2_ssize written = ngtcp2_conn_writev_stream(conn_.get(), &path.path, &info, packet.data(), packetSize,
                                                               &taken, flags, streamId, &data, dataCount, now);
        if (stream != nullptr && taken >= 0) {
            stream->Sent += static_cast<std::size_t>(taken);
            if (stream->Fin && stream->Sent == stream->Out.size()) stream->FinSent = true;
        }
        if (written == NGTCP2_ERR_WRITE_MORE) continue;
        if (stream != nullptr && (written == NGTCP2_ERR_STREAM_DATA_BLOCKED || written == NGTCP2_ERR_STREAM_SHUT_WR)) {
            stream->Blocked = true;
            continue;
        }
        if (written < 0) {
            CloseAfterLibraryError(static_cast<int>(written));
            return;
        }
        if (written == 0) break;
        Send(packet.data(), static_cast<std::size_t>(written));
    }
    ngtcp2_conn_update_pkt_tx_time(conn_.get(), now);
}

void DoqServer::TConnection::OnTimer() {
    if (finished_) return;
    if (!closePacket_.empty()) {
        if (Now() >= closingUntil_) finished_ = true;
        return;
    }
    const int result = ngtcp2_conn_handle_expiry(conn_.get(), Now());
    if (result != 0) CloseAfterLibraryError(result);
}

ngtcp2_tstamp DoqServer::TConnection::Expiry() const {
    if (finished_) return 0;
    return closePacket_.empty() ? ngtcp2_conn_get_expiry(conn_.get()) : closingUntil_;
}

DoqServer::DoqServer(const std::string& certificate, const std::string& key, int upstreamPort, DoqHabits habits)
    : state_(std::make_unique<TState>(upstreamPort)) {
    state_->Habits = std::move(habits);
    if (gnutls_certificate_allocate_credentials(&state_->Credentials) != 0 ||
        gnutls_certificate_set_x509_key_file(state_->Credentials, certificate.c_str(), key.c_str(),
                                             GNUTLS_X509_FMT_PEM) < 0)
        throw std::runtime_error("DoqServer: cannot load the certificate " + certificate + " and its key " + key);

    state_->Socket = SocketHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in& local = state_->Local;
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (!state_->Socket.IsOpen() ||
        ::bind(state_->Socket.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(state_->Socket.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        throw std::runtime_error("DoqServer: cannot bind a UDP socket on 127.0.0.1");
    port_ = ntohs(local.sin_port);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("DoqServer: pipe failed");
    wakeRead_ = SocketHandle(wake[0]);
    wakeWrite_ = SocketHandle(wake[1]);
    thread_ = std::thread(&DoqServer::Run, this);
}

std::string DoqServer::LastAlpn() const {
    std::lock_guard lock(mutex_);
    return lastAlpn_;
}

DoqServer::~DoqServer() {
    const std::uint8_t stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_.Get(), &stop, 1);
    if (thread_.joinable()) thread_.join();
}

void DoqServer::Run() {
    TState& state = *state_;
    std::array<std::uint8_t, 65536> datagram;
    for (;;) {
        ngtcp2_tstamp next = UINT64_MAX;
        for (const auto& connection : state.Connections) next = std::min(next, connection->Expiry());
        const ngtcp2_tstamp now = Now();
        int waitMs = 1000;
        if (next <= now) waitMs = 0;
        else if (next - now < 1000 * NGTCP2_MILLISECONDS)
            waitMs = static_cast<int>((next - now + NGTCP2_MILLISECONDS - 1) / NGTCP2_MILLISECONDS);
        const int upstreamMs = state.Upstream.MillisecondsToNextDeadline();
        if (upstreamMs >= 0) waitMs = std::min(waitMs, upstreamMs);
        // The clients' socket, the wake-up, and the sockets of the queries upstream.
        std::vector<pollfd> entries = {{state.Socket.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
        const std::vector<pollfd> upstream = state.Upstream.PollEntries();
        entries.insert(entries.end(), upstream.begin(), upstream.end());
        if (::poll(entries.data(), entries.size(), waitMs) < 0 && errno != EINTR) return;
        if (entries[1].revents != 0) return;

        // A round reads what has come, up to a bound, so that timers and answers are not starved.
        for (int round = 0; round < 256; ++round) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(state.Socket.Get(), datagram.data(), datagram.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0) break;
            const auto size = static_cast<std::size_t>(got);
            ngtcp2_version_cid ids{};
            const int decoded = ngtcp2_pkt_decode_version_cid(&ids, datagram.data(), size, ConnectionIdLength);
            if (decoded == NGTCP2_ERR_VERSION_NEGOTIATION) OfferVersions(state.Socket.Get(), ids, from, fromLength);
            if (decoded != 0) continue;
            const auto found = state.ById.find(IdKey(ids.dcid, ids.dcidlen));
            if (found != state.ById.end()) {
                found->second->LastActive = Now();
                found->second->Read(datagram.data(), size, from, fromLength);
                continue;
            }
            ngtcp2_pkt_hd header{};
            if (ngtcp2_accept(&header, datagram.data(), size) != 0) continue;
            if (state.Connections.size() >= MaxConnections) {
                const auto idlest = std::min_element(state.Connections.begin(), state.Connections.end(),
                                                     [](const auto& a, const auto& b) {
                                                         return a->LastActive < b->LastActive;
                                                     });
                state.Connections.erase(idlest);
            }
            try {
                auto connection = std::make_unique<TConnection>(*this, header, from, fromLength);
                connection->LastActive = Now();
                connection->Read(datagram.data(), size, from, fromLength);
                state.Connections.push_back(std::move(connection));
            } catch (const std::exception&) {
                // A connection that cannot be set up is a datagram dropped; the client tries again or gives up.
            }
        }

        // The answers that have come go on their streams, to be sent below with the rest.
        state.Upstream.Serve();

        const ngtcp2_tstamp timersAt = Now();
        for (const auto& connection : state.Connections)
            if (connection->Expiry() <= timersAt) connection->OnTimer();
        for (const auto& connection : state.Connections) connection->Flush();
        std::erase_if(state.Connections, [](const auto& connection) { return connection->Finished(); });
        open_ = static_cast<int>(state.Connections.size());
    }
}

}  // namespace quenvar::testing
