#pragma once
// HTTP/2 over TLS with ALPN "h2", for DNS over HTTPS: one request, or several
// at once on streams of their own, on a connection that stays open for the
// next ones. The HTTP/2 session itself is
// the crypto module's (CryptoModule.h), loaded by the first connection.

#include <cstddef>
#include <memory>
#include <exception>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Deadline.h"
#include "HostLookup.h"
#include "TlsSettings.h"

namespace quenvar {

struct THttpRequest {
    std::string Method = "POST";  // or "GET"
    std::string Authority;        // host, or host:port
    std::string Path;             // with the query string
    std::string Accept;           // the media type wanted
    std::string ContentType;      // of Body, sent when there is a body
    TBytes Body;
};

struct THttpResponse {
    int Status = 0;           // 0: the response had no status
    std::string ContentType;  // as sent, cut at 256 characters
    TBytes Body;
};

// One request's end in a batch: its response, or (Error set) why it has none.
struct THttpResult {
    THttpResponse Response;
    std::exception_ptr Error;
};

// An HTTP/2 exchange that broke: a protocol error, a reset stream, a body
// larger than allowed, a connection that ended mid-response.
class EIdHTTPError : public EIdException {
public:
    using EIdException::EIdException;
};

class TIdHTTP2Client {
public:
    std::string Host;
    int Port = 443;
    TIdIPVersion IPVersion = Id_IPv4;
    TTlsSettings Tls;
    // A longer response body is refused (its stream reset), so that memory
    // never grows with what a server sends.
    std::size_t MaxBodySize = 0xFFFF;
    // Requests of a batch on streams at once, when the server allows as many.
    std::size_t MaxInFlight = 64;

    TIdHTTP2Client();
    ~TIdHTTP2Client();
    TIdHTTP2Client(const TIdHTTP2Client&) = delete;
    TIdHTTP2Client& operator=(const TIdHTTP2Client&) = delete;

    // Connects unless a connection is open (TCP, TLS with the checks that Tls
    // sets, HTTP/2), sends the request and reads its whole response, all by
    // the deadline (EIdConnectTimeout, EIdReadTimeout). A connection kept
    // from an earlier request that the server has closed meanwhile is opened
    // once more. After a failure the connection is closed; the next request
    // opens a new one.
    THttpResponse Request(const THttpRequest& request, const Deadline& deadline);
    // Sends the requests at once on one connection, as many as MaxInFlight
    // and the server allow, the rest as streams end, all by the deadline.
    // Each gets its result at its index; a stream the server resets fails
    // only its own request. Requests the server never worked on (above the
    // last stream of its GOAWAY, or refused with REFUSED_STREAM) go again on
    // a new connection, so that none is lost or answered twice; a request
    // refused a second time fails, and so do the rest when a connection ends
    // without working on any. A fault of the connection fails every request
    // not yet answered on it.
    std::vector<THttpResult> RequestAll(const std::vector<THttpRequest>& requests, const Deadline& deadline);

    bool Connected() const;
    void Close();

private:
    struct TSession;

    void Connect();
    std::vector<THttpResult> RequestEach(const std::vector<const THttpRequest*>& requests, const Deadline& deadline);
    // Opens a connection unless a usable one is open; whether it was kept.
    bool Reuse();

    std::unique_ptr<TSession> session_;
};

}  // namespace quenvar
