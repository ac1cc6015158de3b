// An nghttp2 client session over a TLS connection: one request at a time.

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "ModuleFactories.h"

namespace quenvar::crypto {

namespace {

constexpr std::size_t ReadChunk = 16384;
constexpr std::size_t MaxContentType = 256;

std::string_view View(const std::uint8_t* bytes, std::size_t length) {
    return {reinterpret_cast<const char*>(bytes), length};
}

// The name and value must outlive the request's submission: literals, or
// strings that the caller keeps.
nghttp2_nv Header(std::string_view name, std::string_view value) {
    return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
            NGHTTP2_NV_FLAG_NONE};
}

class THttp2Session final : public IHttp2Session {
public:
    ~THttp2Session() override { End(); }

    void Start() override {
        End();
        nghttp2_session_callbacks* callbacks = nullptr;
        if (nghttp2_session_callbacks_new(&callbacks) != 0) throw EIdHTTPError("HTTP/2: out of memory");
        nghttp2_session_callbacks_set_on_header_callback(callbacks, OnHeader);
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, OnData);
        nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, OnStreamClose);
        nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, OnFrame);
        const int created = nghttp2_session_client_new(&http_, callbacks, this);
        nghttp2_session_callbacks_del(callbacks);
        if (created != 0) {
            http_ = nullptr;
            throw EIdHTTPError(std::string("HTTP/2: ") + nghttp2_strerror(created));
        }
        goneAway_ = false;
        // No pushed responses: nothing but the answers asked for is taken in.
        const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
                                                   {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
        nghttp2_submit_settings(http_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
    }

    void End() override {
        if (http_ != nullptr) nghttp2_session_del(http_);
        http_ = nullptr;
    }

    bool Started() const override { return http_ != nullptr; }
    bool GoneAway() const override { return goneAway_; }

    THttpResponse Exchange(IByteStream& io, const THttpRequest& request, std::size_t maxBodySize,
                           const std::string& peer) override {
        if (http_ == nullptr) throw EIdHTTPError("HTTP/2: no session");
        response_ = {};
        closed_ = false;
        errorCode_ = 0;
        tooLarge_ = false;
        maxBodySize_ = maxBodySize;
        body_ = &request.Body;
        bodySent_ = 0;

        std::vector<nghttp2_nv> headers = {Header(":method", request.Method), Header(":scheme", "https"),
                                           Header(":authority", request.Authority), Header(":path", request.Path)};
        if (!request.Accept.empty()) headers.push_back(Header("accept", request.Accept));
        const std::string contentLength = std::to_string(request.Body.size());
        nghttp2_data_provider body{};
        body.read_callback = ReadBody;
        if (!request.Body.empty()) {
            headers.push_back(Header("content-type", request.ContentType));
            headers.push_back(Header("content-length", contentLength));
        }
        streamId_ = nghttp2_submit_request(http_, nullptr, headers.data(), headers.size(),
                                           request.Body.empty() ? nullptr : &body, nullptr);
        if (streamId_ < 0) throw EIdHTTPError(std::string("HTTP/2: ") + nghttp2_strerror(streamId_));
        Flush(io);
        return AwaitResponse(io, peer);
    }

private:
    // Writes what the session has to send.
    void Flush(IByteStream& io) {
        TBytes out;
        for (;;) {
            const std::uint8_t* data = nullptr;
            const ssize_t length = nghttp2_session_mem_send(http_, &data);
            if (length < 0) throw EIdHTTPError(std::string("HTTP/2: ") + nghttp2_strerror(static_cast<int>(length)));
            if (length == 0) break;
            out.insert(out.end(), data, data + length);
        }
        if (!out.empty()) io.Write(out);
    }

    THttpResponse AwaitResponse(IByteStream& io, const std::string& peer) {
        while (!closed_) {
            if (!nghttp2_session_want_read(http_) && !nghttp2_session_want_write(http_))
                throw EIdHTTPError("HTTPS: " + peer + " ended the HTTP/2 session before the response");
            const TBytes chunk = io.ReadSome(ReadChunk);
            const ssize_t used = nghttp2_session_mem_recv(http_, chunk.data(), chunk.size());
            if (used < 0)
                throw EIdHTTPError("HTTP/2 error from " + peer + ": " + nghttp2_strerror(static_cast<int>(used)));
            Flush(io);
        }
        if (tooLarge_)
            throw EIdHTTPError("HTTPS: the response of " + peer + " is longer than " + std::to_string(maxBodySize_) +
                               " bytes");
        if (errorCode_ != 0)
            throw EIdHTTPError("HTTPS: " + peer + " reset the request (HTTP/2 " + nghttp2_http2_strerror(errorCode_) +
                               ")");
        return std::move(response_);
    }

    static THttp2Session& Of(void* userData) { return *static_cast<THttp2Session*>(userData); }

    static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                        const std::uint8_t* value, std::size_t valueLength, std::uint8_t, void* userData) {
        THttp2Session& s = Of(userData);
        if (frame->hd.type != NGHTTP2_HEADERS || frame->hd.stream_id != s.streamId_) return 0;
        const std::string_view field = View(name, nameLength);
        const std::string_view text = View(value, valueLength);
        if (field == ":status") {
            int status = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
            s.response_.Status = error == std::errc() && end == text.data() + text.size() ? status : 0;
        } else if (field == "content-type") {
            s.response_.ContentType = std::string(text.substr(0, MaxContentType));
        }
        return 0;
    }

    static int OnData(nghttp2_session* http, std::uint8_t, std::int32_t streamId, const std::uint8_t* data,
                      std::size_t length, void* userData) {
        THttp2Session& s = Of(userData);
        if (streamId != s.streamId_ || s.tooLarge_) return 0;
        if (s.response_.Body.size() + length > s.maxBodySize_) {
            s.tooLarge_ = true;
            s.response_.Body.clear();
            nghttp2_submit_rst_stream(http, NGHTTP2_FLAG_NONE, streamId, NGHTTP2_CANCEL);
            return 0;
        }
        s.response_.Body.insert(s.response_.Body.end(), data, data + length);
        return 0;
    }

    static int OnStreamClose(nghttp2_session*, std::int32_t streamId, std::uint32_t errorCode, void* userData) {
        THttp2Session& s = Of(userData);
        if (streamId != s.streamId_) return 0;
        s.closed_ = true;
        s.errorCode_ = errorCode;
        return 0;
    }

    static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* userData) {
        if (frame->hd.type == NGHTTP2_GOAWAY) Of(userData).goneAway_ = true;
        return 0;
    }

    static ssize_t ReadBody(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                            std::uint32_t* dataFlags, nghttp2_data_source*, void* userData) {
        THttp2Session& s = Of(userData);
        const std::size_t count = std::min(length, s.body_->size() - s.bodySent_);
        std::memcpy(buffer, s.body_->data() + s.bodySent_, count);
        s.bodySent_ += count;
        if (s.bodySent_ == s.body_->size()) *dataFlags |= NGHTTP2_DATA_FLAG_EOF;
        return static_cast<ssize_t>(count);
    }

    nghttp2_session* http_ = nullptr;
    bool goneAway_ = false;
    // The request under way.
    std::int32_t streamId_ = -1;
    THttpResponse response_;
    bool closed_ = false;
    std::uint32_t errorCode_ = 0;
    bool tooLarge_ = false;
    std::size_t maxBodySize_ = 0;
    // The request body, handed to nghttp2 as it asks.
    const TBytes* body_ = nullptr;
    std::size_t bodySent_ = 0;
};

}  // namespace

std::unique_ptr<IHttp2Session> CreateHttp2Session() { return std::make_unique<THttp2Session>(); }

}  // namespace quenvar::crypto
