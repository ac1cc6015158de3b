#pragma once
// HTTP/2 over TLS with ALPN "h2", for DNS over HTTPS: one request at a time on
// a connection that stays open for the next one. The HTTP/2 session itself is
// the crypto module's (CryptoModule.h), loaded by the first connection.

#include <cstddef>
#include <memory>
#include <string>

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

    bool Connected() const;
    void Close();

private:
    struct TSession;

    void Connect();
    // Sends the request on the open connection and reads its response.
    THttpResponse Exchange(const THttpRequest& request);

    std::unique_ptr<TSession> session_;
};

}  // namespace quenvar
