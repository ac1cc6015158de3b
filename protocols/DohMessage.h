#pragma once
// DNS over HTTPS (RFC 8484) as HTTP requests and responses: the URL, the
// request that carries a query, and what a response must be to carry its
// answer. No I/O here.

#include <string>

#include "Bytes.h"
#include "Exceptions.h"
#include "Http2Client.h"

namespace quenvar {

// A response that carries no DNS message: another status than 200, or
// another content type (then Status() is 200).
class EIdHttpResponseError : public EIdQuenvarError {
public:
    EIdHttpResponseError(int status, const std::string& message) : EIdQuenvarError(message), status_(status) {}
    int Status() const { return status_; }

private:
    int status_;
};

// The media type of a DNS message in HTTP (RFC 8484, 6).
inline constexpr const char* DnsMessageMediaType = "application/dns-message";

struct THttpsUrl {
    std::string Host;       // without brackets: "::1", "dns.example"
    int Port = 443;
    std::string Authority;  // as the request names it: "dns.example", "[::1]:8443"
    std::string Path;       // "/dns-query", with a query string when the URL has one
};

// Parses "https://HOST[:PORT][/PATH]" (an IPv6 HOST in brackets); raises
// EIdQuenvarError for any other text. A URL without a path asks "/".
THttpsUrl ParseHttpsUrl(const std::string& url);

// https://HOST/dns-query for the server, its port written only when not 443.
std::string DefaultDohUrl(const std::string& host, int port);

// POST: the query as the body. GET: the query in the path as ?dns= (or &dns=
// after a query string of the URL's own), base64url without padding.
THttpRequest DohRequest(const TBytes& query, const THttpsUrl& url, bool get);

// Raises EIdHttpResponseError unless the response has status 200 and the content
// type application/dns-message (letter case and parameters aside), and
// EIdMalformedReply when its body is too short to be a DNS message.
void CheckDohResponse(const THttpResponse& response, const std::string& url);

}  // namespace quenvar
