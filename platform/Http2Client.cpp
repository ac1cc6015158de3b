/*
 * Sends one HTTP/2 request at a time over TLS and collects its response. Request reuses or opens
 * the connection, Exchange submits the request, Flush writes the frames that nghttp2 has queued,
 * and AwaitResponse feeds nghttp2 the bytes that arrive. nghttp2 does no socket work here: it
 * reports through static callbacks that fill TSession, where AwaitResponse finds the outcome.
 * TSession therefore has to be reset before each submission and keep its address as long as the
 * nghttp2 session lives.
 */
#include "Http2Client.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "TlsIOHandler.h"

namespace quenvar {

namespace {

constexpr std::size_t ReadChunk = 16384;
constexpr std::size_t MaxContentType = 256;

std::string_view View(const std::uint8_t* bytes, std::size_t length) {
    return {reinterpret_cast<const char*>(bytes), length};
}

// The name and value must outlive the request's submission: literals, or
// strings that the caller keeps.
nghttp2_nv Header(std::string_view name, std::string_view value) {
    // The casts satisfy nghttp2's non-const fields. Without a no-copy flag nghttp2 copies name and
    // value on submission, so they need not live longer.
    return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
            NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

// The connection and the one request under way.
struct TIdHTTP2Client::TSession {
    TIdTLSIOHandler Io;
    nghttp2_session* Http = nullptr;
    std::string Peer;  // "host port N", for messages

    // The request under way.
    std::int32_t StreamId = -1;
    THttpResponse Response;
    bool Closed = false;
    std::uint32_t ErrorCode = 0;
    // Set by OnData when the body passes MaxBodySize; later data of the stream is then ignored.
    bool TooLarge = false;
    std::size_t MaxBodySize = 0;
    // The request body, handed to nghttp2 as it asks.
    const TBytes* Body = nullptr;
    std::size_t BodySent = 0;
    bool GoneAway = false;

    ~TSession() { EndHttp(); }
    // Clearing the pointer makes a second call harmless and lets Connected report false.
    void EndHttp() {
        if (Http != nullptr) nghttp2_session_del(Http);
        Http = nullptr;
    }

    static TSession& Of(void* userData) { return *static_cast<TSession*>(userData); }

    // Runs once per header field. A later header block overwrites an earlier one, so the final
    // status replaces that of an interim 1xx response.
    static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                        const std::uint8_t* value, std::size_t valueLength, std::uint8_t, void* userData) {
        TSession& s = Of(userData);
        if (frame->hd.type != NGHTTP2_HEADERS || frame->hd.stream_id != s.StreamId) return 0;
        const std::string_view field = View(name, nameLength);
        const std::string_view text = View(value, valueLength);
        if (field == ":status") {
            int status = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
            // The whole text must be a number: "200" gives 200, while "20x" stops before the end
            // and gives 0.
            s.Response.Status = error == std::errc() && end == text.data() + text.size() ? status : 0;
        } else if (field == "content-type") {
            s.Response.ContentType = std::string(text.substr(0, MaxContentType));
        }
        return 0;
    }

    static int OnData(nghttp2_session* http, std::uint8_t, std::int32_t streamId, const std::uint8_t* data,
                      std::size_t length, void* userData) {
        TSession& s = Of(userData);
        if (streamId != s.StreamId || s.TooLarge) return 0;
        // Checked before the bytes are stored: at a limit of 65535, a body of 65000 and a chunk of
        // 600 are refused. The reset is merely queued here; the Flush after
        // nghttp2_session_mem_recv sends it, which closes the stream and ends the wait.
        if (s.Response.Body.size() + length > s.MaxBodySize) {
            s.TooLarge = true;
            s.Response.Body.clear();
            nghttp2_submit_rst_stream(http, NGHTTP2_FLAG_NONE, streamId, NGHTTP2_CANCEL);
            return 0;
        }
        s.Response.Body.insert(s.Response.Body.end(), data, data + length);
        return 0;
    }

    // Also called for a stream that was reset; the error code is 0 after a normal end.
    static int OnStreamClose(nghttp2_session*, std::int32_t streamId, std::uint32_t errorCode, void* userData) {
        TSession& s = Of(userData);
        if (streamId != s.StreamId) return 0;
        s.Closed = true;
        s.ErrorCode = errorCode;
        return 0;
    }

    static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* userData) {
        if (frame->hd.type == NGHTTP2_GOAWAY) Of(userData).GoneAway = true;
        return 0;
    }

    // nghttp2 calls this for as much as it can send now, so a long body goes out in several
    // pieces, with BodySent as the position. The EOF flag comes with the last piece; without it
    // the request would never end.
    static ssize_t ReadBody(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                            std::uint32_t* dataFlags, nghttp2_data_source*, void* userData) {
        TSession& s = Of(userData);
        const std::size_t count = std::min(length, s.Body->size() - s.BodySent);
        std::memcpy(buffer, s.Body->data() + s.BodySent, count);
        s.BodySent += count;
        if (s.BodySent == s.Body->size()) *dataFlags |= NGHTTP2_DATA_FLAG_EOF;
        return static_cast<ssize_t>(count);
    }
};

TIdHTTP2Client::TIdHTTP2Client() : session_(std::make_unique<TSession>()) {}

TIdHTTP2Client::~TIdHTTP2Client() { Close(); }

bool TIdHTTP2Client::Connected() const { return session_->Http != nullptr && session_->Io.Connected(); }

void TIdHTTP2Client::Close() {
    session_->EndHttp();
    session_->Io.Close();
}

// Expects a closed connection. Settings and protocols must be in place before Open, because ALPN
// is settled during the TLS handshake.
void TIdHTTP2Client::Connect() {
    TSession& s = *session_;
    s.Peer = Host + " port " + std::to_string(Port);
    s.Io.Settings = Tls;
    s.Io.Protocols = {"h2"};
    s.Io.Open(LookupHost(Host, Port, IPVersion, SOCK_STREAM));
    if (s.Io.NegotiatedProtocol() != "h2") {
        Close();
        throw EIdHTTPError("HTTPS: " + s.Peer + " does not offer HTTP/2 (ALPN h2)");
    }

    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) throw EIdHTTPError("HTTP/2: out of memory");
    nghttp2_session_callbacks_set_on_header_callback(callbacks, TSession::OnHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, TSession::OnData);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, TSession::OnStreamClose);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, TSession::OnFrame);
    const int created = nghttp2_session_client_new(&s.Http, callbacks, &s);
    // The session keeps its own copy of the callbacks, so this goes on success and failure alike.
    nghttp2_session_callbacks_del(callbacks);
    if (created != 0) {
        Close();
        throw EIdHTTPError(std::string("HTTP/2: ") + nghttp2_strerror(created));
    }
    s.GoneAway = false;
    // No pushed responses: nothing but the answers asked for is taken in.
    const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
                                               {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
    // Queued, not sent: the settings leave with the first request's Flush.
    nghttp2_submit_settings(s.Http, NGHTTP2_FLAG_NONE, settings, std::size(settings));
}

// Each block that nghttp2_session_mem_send returns is valid until the next call, hence the copy
// into out, which also joins all frames into one write.
void TIdHTTP2Client::Flush() {
    TBytes out;
    for (;;) {
        const std::uint8_t* data = nullptr;
        const ssize_t length = nghttp2_session_mem_send(session_->Http, &data);
        if (length < 0) throw EIdHTTPError(std::string("HTTP/2: ") + nghttp2_strerror(static_cast<int>(length)));
        if (length == 0) break;
        out.insert(out.end(), data, data + length);
    }
    if (!out.empty()) session_->Io.Write(out);
}

THttpResponse TIdHTTP2Client::Request(const THttpRequest& request, const Deadline& deadline) {
    TSession& s = *session_;
    // The fixed timeouts are switched off in favour of the deadline, which is set once, so a
    // second attempt gets no fresh time.
    s.Io.ConnectTimeout = -1;
    s.Io.ReadTimeout = -1;
    s.Io.SetDeadline(deadline);
    // Must be taken before connecting, as it decides below whether a closed connection earns a
    // second attempt.
    const bool reused = Connected() && !s.GoneAway;
    try {
        if (!reused) {
            Close();
            Connect();
        }
        try {
            return Exchange(request);
        } catch (const EIdConnClosedGracefully&) {
            // A server may close a connection it finds idle: one that was
            // kept open gets the request once more on a new one.
            if (!reused) throw;
        }
        // Outside the inner try, so another close here reaches the outer handler instead of
        // causing a third attempt.
        Close();
        Connect();
        return Exchange(request);
    } catch (const EIdConnClosedGracefully&) {
        Close();
        throw EIdHTTPError("HTTPS: " + s.Peer + " closed the connection before the response was complete");
    } catch (...) {
        // A failed exchange may leave a stream half done, so the connection is not kept for the
        // next request.
        Close();
        throw;
    }
}

THttpResponse TIdHTTP2Client::Exchange(const THttpRequest& request) {
    TSession& s = *session_;
    s.Response = {};
    s.Closed = false;
    s.ErrorCode = 0;
    s.TooLarge = false;
    s.MaxBodySize = MaxBodySize;
    // Points into the caller's request, which outlives the exchange.
    s.Body = &request.Body;
    s.BodySent = 0;

    // HTTP/2 requires the names that start with a colon to come before the ordinary headers.
    std::vector<nghttp2_nv> headers = {Header(":method", request.Method), Header(":scheme", "https"),
                                       Header(":authority", request.Authority), Header(":path", request.Path)};
    if (!request.Accept.empty()) headers.push_back(Header("accept", request.Accept));
    // Named, because the header made from it points at its characters until submission; a
    // temporary would be gone by then.
    const std::string contentLength = std::to_string(request.Body.size());
    nghttp2_data_provider body{};
    body.read_callback = TSession::ReadBody;
    if (!request.Body.empty()) {
        headers.push_back(Header("content-type", request.ContentType));
        headers.push_back(Header("content-length", contentLength));
    }
    s.StreamId = nghttp2_submit_request(s.Http, nullptr, headers.data(), headers.size(),
                                        request.Body.empty() ? nullptr : &body, nullptr);
    if (s.StreamId < 0) throw EIdHTTPError(std::string("HTTP/2: ") + nghttp2_strerror(s.StreamId));
    Flush();
    THttpResponse response = AwaitResponse();
    // The response is complete, but a server that sent GOAWAY takes no new streams, so the next
    // request has to connect afresh.
    if (s.GoneAway) Close();
    return response;
}

THttpResponse TIdHTTP2Client::AwaitResponse() {
    TSession& s = *session_;
    while (!s.Closed) {
        // With nothing left to read or write the session is over, and another read would wait for
        // a response that cannot come.
        if (!nghttp2_session_want_read(s.Http) && !nghttp2_session_want_write(s.Http))
            throw EIdHTTPError("HTTPS: " + s.Peer + " ended the HTTP/2 session before the response");
        const TBytes chunk = s.Io.ReadSome(ReadChunk);
        const ssize_t used = nghttp2_session_mem_recv(s.Http, chunk.data(), chunk.size());
        if (used < 0)
            throw EIdHTTPError("HTTP/2 error from " + s.Peer + ": " + nghttp2_strerror(static_cast<int>(used)));
        // Receiving can queue replies, such as acknowledgements and window updates, that the
        // server may need before it sends more.
        Flush();
    }
    // Tested before ErrorCode, since the client's own reset also closes the stream with an error
    // code and would be reported as the server's.
    if (s.TooLarge)
        throw EIdHTTPError("HTTPS: the response of " + s.Peer + " is longer than " + std::to_string(s.MaxBodySize) +
                           " bytes");
    if (s.ErrorCode != 0)
        throw EIdHTTPError("HTTPS: " + s.Peer + " reset the request (HTTP/2 " +
                           nghttp2_http2_strerror(s.ErrorCode) + ")");
    // Any status is returned as it is, 404 as well as 200; judging it is up to the caller.
    return std::move(s.Response);
}

}  // namespace quenvar
