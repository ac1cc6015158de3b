// An nghttp2 client session over a TLS connection: several requests at once,
// each on a stream of its own, each answered or failed alone. What the server
// sends goes to nghttp2 a frame at a time, so that every frame is known to
// have carried something for the requests or not: at most MaxIdleFrames that
// did not are taken in one exchange. The time limit is the connection's.

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "Http2Frames.h"
#include "ModuleFactories.h"

namespace quenvar::crypto {

namespace {

constexpr std::size_t ReadChunk = 16384;
constexpr std::size_t MaxContentType = 256;

// Frames that carry nothing for the requests under way (no DATA bytes, no
// header block, no end of one of their streams) taken in one exchange at
// most: SETTINGS, PING, WINDOW_UPDATE, PRIORITY, frames of unknown types and
// frames for other streams. An exchange needs a handful; a server that keeps
// sending them holds the connection without answering, until the time limit.
constexpr std::size_t MaxIdleFrames = 10000;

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

// One request's stream while it is open.
struct TStream {
    std::size_t Index = 0;  // of the request in the batch
    const TBytes* Body = nullptr;
    std::size_t BodySent = 0;
    bool TooLarge = false;
    // The response's header section has ended (not a 1xx one): header
    // blocks after it are trailers, whose fields say nothing of the content
    // (RFC 9110, 6.5.1).
    bool HeadersDone = false;
};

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
        lastStreamId_ = 0;
        settingsSeen_ = false;
        frames_ = THttp2FrameSplitter();
        // No pushed responses: nothing but the answers asked for is taken in.
        const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
                                                   {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
        nghttp2_submit_settings(http_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
    }

    void End() override {
        outcomes_ = nullptr;
        if (http_ != nullptr) nghttp2_session_del(http_);
        http_ = nullptr;
        streams_.clear();
    }

    bool Started() const override { return http_ != nullptr; }
    bool GoneAway() const override { return goneAway_; }

    void ExchangeAll(IByteStream& io, const std::vector<const THttpRequest*>& requests, std::size_t maxBodySize,
                     std::size_t maxInFlight, const std::string& peer, std::vector<THttp2Outcome>& outcomes) override {
        outcomes.assign(requests.size(), {});
        if (http_ == nullptr) throw EIdHTTPError("HTTP/2: no session");
        // The callbacks write into outcomes only while this call reads.
        struct TForget {
            THttp2Session& Session;
            ~TForget() { Session.outcomes_ = nullptr; }
        } forget{*this};
        outcomes_ = &outcomes;
        streams_.clear();
        maxBodySize_ = maxBodySize;
        peer_ = peer;
        idleFrames_ = 0;
        progressed_ = false;
        std::size_t next = 0;
        for (;;) {
            while (next < requests.size() && !goneAway_ && streams_.size() < InFlightLimit(maxInFlight))
                Submit(*requests[next], next), ++next;
            Flush(io);
            if (streams_.empty() && (next == requests.size() || goneAway_)) break;
            if (!nghttp2_session_want_read(http_) && !nghttp2_session_want_write(http_))
                throw EIdHTTPError("HTTPS: " + peer + " ended the HTTP/2 session before the response");
            Receive(io.ReadSome(ReadChunk));
        }
    }

private:
    // Hands the bytes to nghttp2 up to each frame's end, and counts the
    // frames that ended without progress.
    void Receive(const TBytes& chunk) {
        std::size_t at = 0;
        while (at < chunk.size()) {
            const std::size_t taken = frames_.Take(chunk.data() + at, chunk.size() - at);
            const ssize_t used = nghttp2_session_mem_recv(http_, chunk.data() + at, taken);
            if (used < 0)
                throw EIdHTTPError("HTTP/2 error from " + peer_ + ": " + nghttp2_strerror(static_cast<int>(used)));
            at += taken;
            if (frames_.FrameEnded()) CountFrame();
        }
    }

    void CountFrame() {
        if (progressed_) {
            progressed_ = false;
            return;
        }
        if (++idleFrames_ > MaxIdleFrames)
            throw EIdHTTPError("HTTPS: " + peer_ + " sent more than " + std::to_string(MaxIdleFrames) +
                               " HTTP/2 frames that carried nothing for the requests under way");
    }

    // The streams that may be open at once: as many as asked, and no more
    // than the server's SETTINGS allow. Until they come, one: a server with a
    // lower limit would refuse the streams above it.
    std::size_t InFlightLimit(std::size_t asked) const {
        if (!settingsSeen_) return 1;
        const std::uint32_t allowed =
            nghttp2_session_get_remote_settings(http_, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS);
        return std::max<std::size_t>(1, std::min<std::size_t>(asked, allowed));
    }

    void Submit(const THttpRequest& request, std::size_t index) {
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
        // nghttp2 copies the headers here; the body is read from the request as it is sent.
        auto stream = std::make_unique<TStream>();
        stream->Index = index;
        stream->Body = &request.Body;
        body.source.ptr = stream.get();
        const std::int32_t id = nghttp2_submit_request(http_, nullptr, headers.data(), headers.size(),
                                                       request.Body.empty() ? nullptr : &body, nullptr);
        if (id < 0) throw EIdHTTPError(std::string("HTTP/2: ") + nghttp2_strerror(id));
        streams_[id] = std::move(stream);
    }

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

    static THttp2Session& Of(void* userData) { return *static_cast<THttp2Session*>(userData); }

    // The stream of a request of the batch under way, or nullptr.
    TStream* StreamOf(std::int32_t id) {
        if (outcomes_ == nullptr) return nullptr;
        const auto found = streams_.find(id);
        return found == streams_.end() ? nullptr : found->second.get();
    }

    static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                        const std::uint8_t* value, std::size_t valueLength, std::uint8_t, void* userData) {
        THttp2Session& s = Of(userData);
        const TStream* stream = s.StreamOf(frame->hd.stream_id);
        if (frame->hd.type != NGHTTP2_HEADERS || stream == nullptr || stream->HeadersDone) return 0;
        THttpResponse& response = (*s.outcomes_)[stream->Index].Response;
        const std::string_view field = View(name, nameLength);
        const std::string_view text = View(value, valueLength);
        if (field == ":status") {
            int status = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
            response.Status = error == std::errc() && end == text.data() + text.size() ? status : 0;
        } else if (field == "content-type") {
            response.ContentType = std::string(text.substr(0, MaxContentType));
        }
        return 0;
    }

    static int OnData(nghttp2_session* http, std::uint8_t, std::int32_t streamId, const std::uint8_t* data,
                      std::size_t length, void* userData) {
        THttp2Session& s = Of(userData);
        TStream* stream = s.StreamOf(streamId);
        if (stream == nullptr || stream->TooLarge) return 0;
        if (length > 0) s.progressed_ = true;
        TBytes& body = (*s.outcomes_)[stream->Index].Response.Body;
        if (body.size() + length > s.maxBodySize_) {
            stream->TooLarge = true;
            body.clear();
            body.shrink_to_fit();
            nghttp2_submit_rst_stream(http, NGHTTP2_FLAG_NONE, streamId, NGHTTP2_CANCEL);
            return 0;
        }
        body.insert(body.end(), data, data + length);
        return 0;
    }

    static int OnStreamClose(nghttp2_session*, std::int32_t streamId, std::uint32_t errorCode, void* userData) {
        THttp2Session& s = Of(userData);
        const auto found = s.streams_.find(streamId);
        if (found == s.streams_.end() || s.outcomes_ == nullptr) return 0;
        s.progressed_ = true;
        THttp2Outcome& outcome = (*s.outcomes_)[found->second->Index];
        using TState = THttp2Outcome::TState;
        if (found->second->TooLarge) {
            outcome.State = TState::Failed;
            outcome.Error = "HTTPS: the response of " + s.peer_ + " is longer than " + std::to_string(s.maxBodySize_) +
                            " bytes";
        } else if (s.goneAway_ && streamId > s.lastStreamId_) {
            outcome.State = TState::Unprocessed;
        } else if (errorCode == NGHTTP2_REFUSED_STREAM) {
            outcome.State = TState::Refused;
        } else if (errorCode != NGHTTP2_NO_ERROR) {
            outcome.State = TState::Failed;
            outcome.Error =
                "HTTPS: " + s.peer_ + " reset the request (HTTP/2 " + nghttp2_http2_strerror(errorCode) + ")";
        } else {
            outcome.State = TState::Answered;
        }
        if (outcome.State != TState::Answered) outcome.Response = {};
        s.streams_.erase(found);
        return 0;
    }

    static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* userData) {
        if (frame->hd.type == NGHTTP2_HEADERS) Of(userData).EndOfHeaderBlock(frame->hd.stream_id);
        if (frame->hd.type == NGHTTP2_SETTINGS && (frame->hd.flags & NGHTTP2_FLAG_ACK) == 0)
            Of(userData).settingsSeen_ = true;
        if (frame->hd.type == NGHTTP2_GOAWAY) {
            THttp2Session& s = Of(userData);
            s.goneAway_ = true;
            s.lastStreamId_ = frame->goaway.last_stream_id;
        }
        return 0;
    }

    // A whole header block for a request's stream. An informational (1xx)
    // response's status and fields are not the response's.
    void EndOfHeaderBlock(std::int32_t streamId) {
        TStream* stream = StreamOf(streamId);
        if (stream == nullptr) return;
        progressed_ = true;
        THttpResponse& response = (*outcomes_)[stream->Index].Response;
        if (stream->HeadersDone) return;
        if (response.Status >= 100 && response.Status < 200) {
            response.Status = 0;
            response.ContentType.clear();
            return;
        }
        stream->HeadersDone = true;
    }

    static ssize_t ReadBody(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                            std::uint32_t* dataFlags, nghttp2_data_source* source, void*) {
        TStream& stream = *static_cast<TStream*>(source->ptr);
        const std::size_t count = std::min(length, stream.Body->size() - stream.BodySent);
        std::memcpy(buffer, stream.Body->data() + stream.BodySent, count);
        stream.BodySent += count;
        if (stream.BodySent == stream.Body->size()) *dataFlags |= NGHTTP2_DATA_FLAG_EOF;
        return static_cast<ssize_t>(count);
    }

    nghttp2_session* http_ = nullptr;
    bool goneAway_ = false;
    bool settingsSeen_ = false;  // the server's
    std::int32_t lastStreamId_ = 0;  // of the GOAWAY
    // The batch under way: its outcomes, and its open streams by stream ID.
    std::vector<THttp2Outcome>* outcomes_ = nullptr;
    std::map<std::int32_t, std::unique_ptr<TStream>> streams_;
    std::size_t maxBodySize_ = 0;
    std::string peer_;  // for messages
    // The frames of the connection, and of this exchange's those that
    // carried nothing; whether the frame under way carried something.
    THttp2FrameSplitter frames_;
    std::size_t idleFrames_ = 0;
    bool progressed_ = false;
};

}  // namespace

std::unique_ptr<IHttp2Session> CreateHttp2Session() { return std::make_unique<THttp2Session>(); }

}  // namespace quenvar::crypto
