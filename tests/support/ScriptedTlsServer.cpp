#include "ScriptedTlsServer.h"

#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

namespace quenvar::testing {

namespace {

// How much of a request body the server keeps: enough for any DNS message.
constexpr std::size_t MaxRequestBody = 70000;

// One send may take just part of the bytes, so the loop moves on by what was accepted.
// MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would end the test
// process.
bool SendRaw(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Ends a connection without losing what was sent: closing a socket with
// unread input makes the kernel reset the connection, and the client may then
// never see the last bytes. So the sending side is shut first, and what the
// client still sends is read for a moment.
void LingeringClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    std::uint8_t scratch[4096];
    for (;;) {
        // Reading stops at the end of the stream, on an error, or after 200 ms without input. The
        // descriptor stays open here; closing it is left to its owner.
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 200) <= 0 || ::recv(fd, scratch, sizeof scratch, 0) <= 0) return;
    }
}

// Whether bytes are whole length-framed messages, none cut short.
bool WholeFrames(const TBytes& bytes) {
    // Hops from prefix to prefix and must land exactly on the end. {0, 1, 7} gives 2 + 1 = 3, the
    // size, so it is whole; {0, 5, 7} gives 7 and is cut short, and so is a lone trailing byte. No
    // bytes at all count as whole.
    std::size_t at = 0;
    while (at + 2 <= bytes.size()) at += 2 + (bytes[at] << 8 | bytes[at + 1]);
    return at == bytes.size();
}

std::string Text(const std::uint8_t* bytes, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

// The server's end of one TLS connection, on a blocking socket.
struct ScriptedTlsServer::TTls {
    gnutls_certificate_credentials_t Credentials = nullptr;
    gnutls_session_t Session = nullptr;
    // Borrowed from the handle in Run, so the destructor leaves it open.
    int Fd = -1;

    // The session goes first because it refers to the credentials. Both start as null, so that
    // Serve can return halfway through the set-up and have just what exists released.
    ~TTls() {
        if (Session != nullptr) gnutls_deinit(Session);
        if (Credentials != nullptr) gnutls_certificate_free_credentials(Credentials);
    }

    bool Send(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            // One call sends at most one TLS record, so a large buffer takes several rounds. After
            // an interrupted call GnuTLS expects the same data again, which is why the pointer
            // moves only on success.
            const ssize_t sent = gnutls_record_send(Session, data, size);
            if (sent == GNUTLS_E_AGAIN || sent == GNUTLS_E_INTERRUPTED) continue;
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    // What came, or -1 once the client is gone.
    ssize_t Receive(std::uint8_t* buffer, std::size_t size) {
        for (;;) {
            const ssize_t got = gnutls_record_recv(Session, buffer, size);
            if (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED) continue;
            // Non-fatal results, such as a warning alert, carry no data and do not end the
            // connection. An orderly end (0) and a fatal error both become -1, so callers need to
            // test just for a negative value.
            if (got < 0 && !gnutls_error_is_fatal(static_cast<int>(got))) continue;
            return got <= 0 ? -1 : got;
        }
    }
};

// The HTTP/2 server session of one connection.
struct ScriptedTlsServer::THttp {
    ScriptedTlsServer* Server = nullptr;
    // Freed at the end of AnswerHttps; this struct has no destructor that would do it.
    nghttp2_session* Session = nullptr;
    std::map<std::int32_t, HttpRequestSeen> Requests;
    // nghttp2 keeps a pointer to an entry while its body is being sent. A std::map leaves its
    // entries in place when others are added; a container that moves them would break ReadBody.
    std::map<std::int32_t, std::pair<TBytes, std::size_t>> Bodies;  // the response body, and how much is sent
    std::size_t Ended = 0;               // requests of this connection
    std::vector<std::int32_t> Held;      // streams whose responses wait for the batch
    std::int32_t GoAwayStream = 0;       // the last stream of the GOAWAY sent, or 0
    std::int32_t FloodStream = 0;        // the request that a flood of frames answers, or 0
    std::map<std::int32_t, std::string> Trailers;  // a trailer's content type, by stream

    // The user data is the THttp that AnswerHttps gives to nghttp2_session_server_new.
    static THttp& Of(void* userData) { return *static_cast<THttp*>(userData); }

    static int OnBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* userData) {
        // Only a HEADERS frame that opens a request makes an entry. One that carries a request's
        // trailer has another category, so it does not wipe what was collected.
        if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
            Of(userData).Requests[frame->hd.stream_id] = {};
        return 0;
    }

    static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                        const std::uint8_t* value, std::size_t valueLength, std::uint8_t, void* userData) {
        auto found = Of(userData).Requests.find(frame->hd.stream_id);
        if (found == Of(userData).Requests.end()) return 0;
        HttpRequestSeen& request = found->second;
        const std::string field = Text(name, nameLength);
        const std::string text = Text(value, valueLength);
        if (field == ":method") request.Method = text;
        else if (field == ":path") request.Path = text;
        else if (field == "content-type") request.ContentType = text;
        else if (field == "accept") request.Accept = text;
        return 0;
    }

    static int OnData(nghttp2_session*, std::uint8_t, std::int32_t streamId, const std::uint8_t* data, std::size_t length,
                      void* userData) {
        auto found = Of(userData).Requests.find(streamId);
        // A chunk that would pass the limit is dropped whole, not trimmed: with 69000 bytes kept,
        // a chunk of 2000 is skipped.
        if (found != Of(userData).Requests.end() && found->second.Body.size() + length <= MaxRequestBody)
            found->second.Body.insert(found->second.Body.end(), data, data + length);
        return 0;
    }

    static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* userData) {
        // A request without a body ends with its HEADERS frame, one with a body with its last DATA
        // frame. nghttp2 calls this after the header and data callbacks for the frame, so the
        // request is complete when Respond runs.
        const bool requestEnds = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                                 (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
        if (requestEnds) Of(userData).Respond(frame->hd.stream_id);
        return 0;
    }

    static ssize_t ReadBody(nghttp2_session* session, std::int32_t streamId, std::uint8_t* buffer, std::size_t length,
                            std::uint32_t* flags, nghttp2_data_source* source, void* userData) {
        // The pointer is the stream's entry in Bodies, so the count of sent bytes lasts from one
        // call to the next. With room for 16384 bytes, a body of 20000 goes out as 16384 and then
        // 3616, the second with the EOF flag. An empty body sets the flag on the first call.
        auto& [body, sent] = *static_cast<std::pair<TBytes, std::size_t>*>(source->ptr);
        const std::size_t count = std::min(length, body.size() - sent);
        std::memcpy(buffer, body.data() + sent, count);
        sent += count;
        if (sent < body.size()) return static_cast<ssize_t>(count);
        *flags |= NGHTTP2_DATA_FLAG_EOF;
        // A trailer ends the stream instead of the last DATA frame.
        const auto trailer = Of(userData).Trailers.find(streamId);
        if (trailer != Of(userData).Trailers.end()) {
            *flags |= NGHTTP2_DATA_FLAG_NO_END_STREAM;
            // With NGHTTP2_NV_FLAG_NONE nghttp2 copies the name and the value, so these locals
            // need not outlive the call.
            const std::string_view name = "content-type";
            nghttp2_nv field{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                             reinterpret_cast<std::uint8_t*>(trailer->second.data()), name.size(),
                             trailer->second.size(), NGHTTP2_NV_FLAG_NONE};
            nghttp2_submit_trailer(session, streamId, &field, 1);
        }
        return static_cast<ssize_t>(count);
    }

    void Respond(std::int32_t streamId) {
        const HttpStreamHabits& habits = Server->habits_;
        // The GOAWAY told the client that streams above this one are not processed, so they get no
        // answer and are not counted.
        if (GoAwayStream != 0 && streamId > GoAwayStream) return;
        if (habits.FloodType >= 0) {
            // Only the stream is noted here. AnswerHttps starts the flood once nghttp2's own
            // output has gone out.
            if (FloodStream == 0) FloodStream = streamId;
            return;
        }
        ++Ended;
        std::size_t count = 0;
        {
            std::lock_guard lock(Server->mutex_);
            // This number runs across connections, while Ended restarts with each one. Refuse and
            // Reset therefore name requests over the server's whole life, and GoAwayAfter counts
            // within a connection.
            count = ++Server->requestsEnded_;
        }
        // Refuse wins if a number is in both sets. A request turned away here is not held and does
        // not reach SubmitResponse, so it uses no step and is absent from Requests(), yet it still
        // counts towards GoAwayAfter.
        if (habits.Refuse.contains(count) || habits.Reset.contains(count)) {
            const std::uint32_t code = habits.Refuse.contains(count) ? NGHTTP2_REFUSED_STREAM : NGHTTP2_INTERNAL_ERROR;
            nghttp2_submit_rst_stream(Session, NGHTTP2_FLAG_NONE, streamId, code);
        } else {
            Held.push_back(streamId);
        }
        const bool goingAway = habits.GoAwayAfter != 0 && Ended == habits.GoAwayAfter;
        if (goingAway) {
            GoAwayStream = streamId;
            nghttp2_submit_goaway(Session, NGHTTP2_FLAG_NONE, streamId, NGHTTP2_NO_ERROR, nullptr, 0);
        }
        // Responses are submitted last to first: with a batch of 3, streams 1, 3 and 5 are
        // answered as 5, 3, 1, and stream 5 takes the earliest step. An incomplete batch waits for
        // more requests, unless a GOAWAY flushes it, since no later stream would fill it.
        if (goingAway || Held.size() >= habits.AnswerBatch) {
            for (auto held = Held.rbegin(); held != Held.rend(); ++held) SubmitResponse(*held);
            Held.clear();
        }
    }

    // After a GOAWAY, whether everything up to its last stream is answered.
    bool DoneAfterGoAway() const {
        // A body held back by flow control has sent less than its size, so its stream still counts
        // as unanswered.
        if (GoAwayStream == 0 || !Held.empty()) return false;
        return std::all_of(Bodies.begin(), Bodies.end(),
                           [](const auto& body) { return body.second.second == body.second.first.size(); });
    }

    void SubmitResponse(std::int32_t streamId) {
        // The answer when the steps have run out. Echo comes before the steps and uses none of
        // them.
        HttpStep step{404, "text/plain", {'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'}};
        {
            // Requests() reads requests_ from the test's thread. Because the record is made here,
            // its order is that of the answers, which differs from arrival when a batch is
            // reversed.
            std::lock_guard lock(Server->mutex_);
            Server->requests_.push_back(Requests[streamId]);
            if (Server->habits_.Echo) step = {200, "application/dns-message", Requests[streamId].Body};
            else if (Server->nextStep_ < Server->steps_.size()) step = Server->steps_[Server->nextStep_++];
        }
        const std::string status = std::to_string(step.Status);
        std::vector<nghttp2_nv> headers;
        const auto add = [&headers](std::string_view name, const std::string& value) {
            headers.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                               reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
                               value.size(), NGHTTP2_NV_FLAG_NONE});
        };
        // HTTP/2 requires pseudo-header fields such as :status to come before ordinary ones.
        add(":status", status);
        if (!step.ContentType.empty()) add("content-type", step.ContentType);
        if (!step.TrailerContentType.empty()) Trailers[streamId] = step.TrailerContentType;
        // Stored before the submit because the provider keeps the address of this entry and
        // ReadBody is called later, when AnswerHttps asks nghttp2 for output.
        auto& body = Bodies[streamId] = {std::move(step.Body), 0};
        nghttp2_data_provider provider{};
        provider.source.ptr = &body;
        provider.read_callback = ReadBody;
        nghttp2_submit_response(Session, streamId, headers.data(), headers.size(), &provider);
    }
};

ScriptedTlsServer::ScriptedTlsServer(TMode mode) : mode_(mode) {}

std::unique_ptr<ScriptedTlsServer> ScriptedTlsServer::DnsOverTls(const std::string& certificate,
                                                                 const std::string& key, int backendPort,
                                                                 std::size_t closeAfterReplies, std::size_t reverseBatch,
                                                                 std::string alpn) {
    std::unique_ptr<ScriptedTlsServer> server(new ScriptedTlsServer(TMode::DnsOverTls));
    server->alpn_ = std::move(alpn);
    // At least 1: with 0, RelayDnsOverTls would never read a query and would spin on empty
    // batches.
    server->reverseBatch_ = std::max<std::size_t>(reverseBatch, 1);
    server->certificate_ = certificate;
    server->key_ = key;
    server->backendPort_ = backendPort;
    server->closeAfterReplies_ = closeAfterReplies;
    server->Start();
    return server;
}

// Answers with the steps in turn. A closeAfterReplies other than 0 ends a connection after that
// many responses.
std::unique_ptr<ScriptedTlsServer> ScriptedTlsServer::Https(const std::string& certificate, const std::string& key,
                                                            std::vector<HttpStep> steps, std::size_t closeAfterReplies) {
    std::unique_ptr<ScriptedTlsServer> server(new ScriptedTlsServer(TMode::Https));
    server->closeAfterReplies_ = closeAfterReplies;
    server->certificate_ = certificate;
    server->key_ = key;
    server->steps_ = std::move(steps);
    server->Start();
    return server;
}

// As above, but with habits for refusals, resets, batches, GOAWAY or floods in place of a reply
// limit.
std::unique_ptr<ScriptedTlsServer> ScriptedTlsServer::Https(const std::string& certificate, const std::string& key,
                                                            std::vector<HttpStep> steps, HttpStreamHabits habits) {
    std::unique_ptr<ScriptedTlsServer> server(new ScriptedTlsServer(TMode::Https));
    server->habits_ = std::move(habits);
    server->habits_.AnswerBatch = std::max<std::size_t>(server->habits_.AnswerBatch, 1);
    server->certificate_ = certificate;
    server->key_ = key;
    server->steps_ = std::move(steps);
    server->Start();
    return server;
}

// Sends the bytes unencrypted as soon as a client connects, then ends the connection, for clients
// that expect a TLS handshake.
std::unique_ptr<ScriptedTlsServer> ScriptedTlsServer::Plain(TBytes bytes) {
    std::unique_ptr<ScriptedTlsServer> server(new ScriptedTlsServer(TMode::Plain));
    server->plainBytes_ = std::move(bytes);
    server->Start();
    return server;
}

void ScriptedTlsServer::Start() {
    listener_ = SocketHandle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is zero in the bind, so the kernel chooses one and getsockname reads it back. As
    // the socket is already listening when the factory returns, a client may connect before the
    // thread first accepts.
    if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.Get(), 16) != 0 ||
        ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    int wake[2];
    // The pipe must exist before the thread starts, because Run polls its read end at once.
    if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    wakeRead_ = SocketHandle(wake[0]);
    wakeWrite_ = SocketHandle(wake[1]);
    thread_ = std::thread(&ScriptedTlsServer::Run, this);
}

ScriptedTlsServer::~ScriptedTlsServer() {
    // Nothing reads this byte, so the pipe stays readable and each later WaitReadable fails too,
    // which unwinds nested loops one by one. If Start threw, there is no thread to join.
    const std::uint8_t stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_.Get(), &stop, 1);
    if (thread_.joinable()) thread_.join();
}

std::vector<HttpRequestSeen> ScriptedTlsServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ScriptedTlsServer::WaitReadable(int fd) const {
    for (;;) {
        // Waits without a time limit. A hang-up or error on fd also counts as readable and shows
        // up in the read that follows; when the pipe is ready as well, stopping wins.
        pollfd entries[2] = {{fd, POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        return entries[1].revents == 0;
    }
}

void ScriptedTlsServer::Run() {
    while (WaitReadable(listener_.Get())) {
        SocketHandle client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.IsOpen()) continue;
        // A client that stops in the middle of a handshake cannot hold the server for long.
        const timeval limit{10, 0};
        ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(client.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // Counted before the handshake, so connections that fail it are included.
        ++connections_;
        Serve(client.Get());
    }
}

void ScriptedTlsServer::Serve(int client) {
    if (mode_ == TMode::Plain) {
        SendRaw(client, plainBytes_.data(), plainBytes_.size());
        return;
    }
    TTls tls;
    tls.Fd = client;
    // The PEM files are loaded anew for each connection. If that fails, the client just sees the
    // connection close; the factory has long returned and reports nothing.
    if (gnutls_certificate_allocate_credentials(&tls.Credentials) < 0 ||
        gnutls_certificate_set_x509_key_file(tls.Credentials, certificate_.c_str(), key_.c_str(),
                                             GNUTLS_X509_FMT_PEM) < 0 ||
        gnutls_init(&tls.Session, GNUTLS_SERVER | GNUTLS_NO_SIGNAL) < 0)
        return;
    gnutls_set_default_priority(tls.Session);
    gnutls_credentials_set(tls.Session, GNUTLS_CRD_CERTIFICATE, tls.Credentials);
    if (mode_ == TMode::Https) {
        // HTTP/2 over TLS is agreed on through ALPN under the name h2, so that is the one protocol
        // on offer.
        gnutls_datum_t h2{reinterpret_cast<unsigned char*>(const_cast<char*>("h2")), 2};
        gnutls_alpn_set_protocols(tls.Session, &h2, 1, GNUTLS_ALPN_SERVER_PRECEDENCE);
    } else if (mode_ == TMode::DnsOverTls && !alpn_.empty()) {
        gnutls_datum_t chosen{reinterpret_cast<unsigned char*>(alpn_.data()), static_cast<unsigned>(alpn_.size())};
        gnutls_alpn_set_protocols(tls.Session, &chosen, 1, GNUTLS_ALPN_SERVER_PRECEDENCE);
    }
    gnutls_transport_set_int(tls.Session, client);
    int result = 0;
    do result = gnutls_handshake(tls.Session);
    while (result < 0 && !gnutls_error_is_fatal(result));
    if (result < 0) return;

    if (mode_ == TMode::DnsOverTls) RelayDnsOverTls(tls);
    else AnswerHttps(tls);
}

void ScriptedTlsServer::RelayDnsOverTls(TTls& tls) {
    const auto receiveExactly = [&](std::uint8_t* buffer, std::size_t size) {
        while (size > 0) {
            // GnuTLS may already hold decrypted bytes that poll cannot see. If a prefix and its
            // message arrive in one record, reading the prefix empties the socket, and waiting on
            // it for the rest would hang.
            if (gnutls_record_check_pending(tls.Session) == 0 && !WaitReadable(tls.Fd)) return false;
            const ssize_t got = tls.Receive(buffer, size);
            if (got < 0) return false;
            buffer += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    };
    // Relays one query to the scripted server and its reply back: false when
    // the client is gone or the reply ended the connection.
    std::size_t replied = 0;  // on this connection
    const auto relay = [&](const TBytes& framedQuery) {
        SocketHandle backend(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(backendPort_));
        if (::connect(backend.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        if (!SendRaw(backend.Get(), framedQuery.data(), framedQuery.size())) return false;

        TBytes relayed;
        // As much as has come at once, so that a backend that sends without
        // pause reaches the client without pause too (records of 16 KB).
        TBytes chunk(65536);
        for (;;) {
            // The reply lasts until the backend closes its side, so it may hold several messages.
            // A backend that keeps its connection open holds the relay here until the server is
            // stopped.
            if (!WaitReadable(backend.Get())) return false;
            const ssize_t got = ::recv(backend.Get(), chunk.data(), chunk.size(), 0);
            if (got <= 0) break;
            // Kept just for the WholeFrames check below; the client has been sent these bytes by
            // then.
            relayed.insert(relayed.end(), chunk.begin(), chunk.begin() + got);
            if (!tls.Send(chunk.data(), static_cast<std::size_t>(got))) return false;
        }
        // A reply cut short ends the TLS connection as well, without goodbye.
        if (!WholeFrames(relayed)) return false;
        // Counts relayed queries, not messages: a backend stream of three messages adds one. With
        // a limit of 2, the second relay sends the TLS close alert and ends the connection.
        if (closeAfterReplies_ != 0 && ++replied == closeAfterReplies_) {
            gnutls_bye(tls.Session, GNUTLS_SHUT_WR);
            LingeringClose(tls.Fd);
            return false;
        }
        return true;
    };
    for (;;) {
        std::vector<TBytes> batch;
        // Reads a full batch before relaying anything, so a client that waits for a reply sooner
        // gets none. Queries A, B, C with a batch of 3 reach the backend as C, B, A, and the
        // replies come back in that order.
        while (batch.size() < reverseBatch_) {
            std::uint8_t prefix[2];
            if (!receiveExactly(prefix, 2)) return;
            // The buffer keeps the prefix in front, as the backend expects framed queries: prefix
            // bytes 1 and 44 mean 256 + 44 = 300, so framed has 302 bytes.
            TBytes framed(2 + static_cast<std::size_t>(prefix[0] << 8 | prefix[1]));
            framed[0] = prefix[0];
            framed[1] = prefix[1];
            if (!receiveExactly(framed.data() + 2, framed.size() - 2)) return;
            batch.push_back(std::move(framed));
        }
        for (auto query = batch.rbegin(); query != batch.rend(); ++query)
            if (!relay(*query)) return;
    }
}

void ScriptedTlsServer::Flood(TTls& tls, std::int32_t streamId) const {
    // Frames that carry nothing: a window one byte larger, the stream's
    // weight stated again, or four bytes of a type that HTTP/2 ignores.
    const auto type = static_cast<std::uint8_t>(habits_.FloodType);
    // A PRIORITY frame is valid only on a stream, so it names the request's; the others go out on
    // stream 0, the connection itself. A window increment of 0 would be a protocol error, hence
    // the 1 in the payload.
    const std::uint32_t onStream = type == NGHTTP2_PRIORITY ? static_cast<std::uint32_t>(streamId) : 0;
    const TBytes payload = type == NGHTTP2_WINDOW_UPDATE ? TBytes{0, 0, 0, 1}
                           : type == NGHTTP2_PRIORITY    ? TBytes{0, 0, 0, 0, 15}
                                                         : TBytes{'f', 'l', 'o', 'o'};
    // The nine-byte HTTP/2 frame header: three bytes of length, type, flags and four bytes of
    // stream number. PRIORITY on stream 1 gives 0 0 5, 2, 0, 0 0 0 1, and with its payload 14
    // bytes.
    TBytes frame = {0, 0, static_cast<std::uint8_t>(payload.size()), type, 0,
                    static_cast<std::uint8_t>(onStream >> 24), static_cast<std::uint8_t>(onStream >> 16),
                    static_cast<std::uint8_t>(onStream >> 8), static_cast<std::uint8_t>(onStream)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Without a pause, a hundred at a time, so that the client never waits.
    TBytes burst;
    for (int i = 0; i < (habits_.FloodPauseMs == 0 ? 100 : 1); ++i) burst.insert(burst.end(), frame.begin(), frame.end());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(HttpStreamHabits::FloodForMs);
    while (std::chrono::steady_clock::now() < until) {
        if (!tls.Send(burst.data(), burst.size())) return;
        pollfd wake{wakeRead_.Get(), POLLIN, 0};
        // Serves as both the pause between bursts and the check for a stop: 0 means that the time
        // ran out, and anything else ends the flood.
        if (::poll(&wake, 1, habits_.FloodPauseMs) != 0) return;
    }
}

void ScriptedTlsServer::AnswerHttps(TTls& tls) {
    THttp http;
    http.Server = this;
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, THttp::OnBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, THttp::OnHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, THttp::OnData);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, THttp::OnFrame);
    nghttp2_session_server_new(&http.Session, callbacks, &http);
    // nghttp2 has copied the callbacks into the session, so they can go at once.
    nghttp2_session_callbacks_del(callbacks);
    const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, habits_.MaxConcurrentStreams}};
    nghttp2_submit_settings(http.Session, NGHTTP2_FLAG_NONE, settings, 1);

    for (;;) {
        bool failed = false;
        for (;;) {
            const std::uint8_t* data = nullptr;
            // Drains what nghttp2 has ready before waiting for input; otherwise both ends could
            // wait for each other. A length of 0 means nothing is left, a negative one an error.
            const ssize_t length = nghttp2_session_mem_send(http.Session, &data);
            if (length <= 0) {
                failed = length < 0;
                break;
            }
            if (!tls.Send(data, static_cast<std::size_t>(length))) failed = true;
            if (failed) break;
        }
        if (failed || (!nghttp2_session_want_read(http.Session) && !nghttp2_session_want_write(http.Session))) break;
        // Frames are written past nghttp2 here, which works because its output has just been
        // drained to a frame boundary. The session is not used for traffic afterwards.
        if (http.FloodStream != 0) {
            Flood(tls, http.FloodStream);
            break;
        }
        // Tested after the drain, so that responses nghttp2 was ready to send go out before the
        // close. Bodies gains one entry per response, which makes its size the reply count.
        if ((closeAfterReplies_ != 0 && http.Bodies.size() >= closeAfterReplies_) || http.DoneAfterGoAway()) {
            gnutls_bye(tls.Session, GNUTLS_SHUT_WR);
            LingeringClose(tls.Fd);
            break;
        }
        if (gnutls_record_check_pending(tls.Session) == 0 && !WaitReadable(tls.Fd)) break;
        std::uint8_t buffer[16384];
        const ssize_t got = tls.Receive(buffer, sizeof buffer);
        // Runs the callbacks above, which only queue responses; the next round of the outer loop
        // sends them.
        if (got < 0 || nghttp2_session_mem_recv(http.Session, buffer, static_cast<std::size_t>(got)) < 0) break;
    }
    // The loop is left by break alone, so each way out passes here and the session is freed while
    // http, its user data, still exists.
    nghttp2_session_del(http.Session);
}

}  // namespace quenvar::testing
