/*
 * Takes an HTTPS URL apart, builds the HTTP request that carries a DNS query, and decides whether
 * a response may be read as a DNS message. The authority and path that ParseHttpsUrl finds go into
 * DohRequest, while host and port are kept apart for the connection. CheckDohResponse must run
 * before the body is used; it looks at status, content type and length in that order, and the
 * first that fails sets the error. Nothing is kept between calls.
 */
#include "DohMessage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "Base64.h"
#include "IdDNSCommon.h"

namespace quenvar {

namespace {

constexpr std::string_view Scheme = "https://";

// Does not return, and the parser relies on that: the code after a failed check goes on as if the
// check had held.
[[noreturn]] void RaiseBadUrl(const std::string& url, const std::string& why) {
    throw EIdInputRefused("Invalid HTTPS URL '" + url + "': " + why);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Spaces and control bytes have no place in a URL, nor in HTTP/2 headers.
bool PrintableWithoutSpaces(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up fail as well, so a name or path outside ASCII must arrive already
        // encoded.
        return byte > 0x20 && byte < 0x7F;
    });
}

int PortOf(const std::string& url, std::string_view text) {
    int port = 0;
    // from_chars stops at the first byte that is no digit, so "443x" is caught only by comparing
    // end with the end of the text. "-1" does parse and falls to the range check.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        RaiseBadUrl(url, "the port is not a number from 1 to 65535");
    return port;
}

std::string ReasonPhrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

// A server's text as a message may show it: no byte that a terminal would act on.
std::string Printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return text;
}

// "application/dns-message; charset=x" names the type application/dns-message.
std::string MediaType(const std::string& contentType) {
    std::string_view type(contentType);
    // Without a semicolon find gives npos, and substr then keeps the whole text.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    return Lower(type);
}

}  // namespace

THttpsUrl ParseHttpsUrl(const std::string& url) {
    // A text shorter than the scheme gives a shorter prefix, which cannot match, so the cut by the
    // scheme's length below stays in range.
    if (Lower(std::string_view(url).substr(0, Scheme.size())) != Scheme) RaiseBadUrl(url, "it must begin with https://");
    if (!PrintableWithoutSpaces(url)) RaiseBadUrl(url, "spaces and control characters are not allowed");
    std::string_view rest = std::string_view(url).substr(Scheme.size());
    // Cut before the authority is looked for, so that a slash inside the fragment is not taken for
    // the start of the path.
    rest = rest.substr(0, rest.find('#'));  // a fragment stays with the client

    const std::size_t pathAt = rest.find_first_of("/?");
    THttpsUrl parsed;
    const std::string_view authority = rest.substr(0, pathAt);
    parsed.Authority = std::string(authority);
    parsed.Path = pathAt == std::string_view::npos ? "/" : std::string(rest.substr(pathAt));
    if (parsed.Path.front() == '?') parsed.Path.insert(0, "/");
    // Only the authority is searched; an @ in the path is allowed.
    if (authority.find('@') != std::string_view::npos) RaiseBadUrl(url, "user names and passwords are not taken");

    std::string_view host = authority;
    std::string_view port;
    // "[::1]:8443" has its bracket at 4, which gives the host "::1", the rest ":8443" and the port
    // "8443". Brackets come first because the colons of the address would otherwise be taken for
    // the one before a port.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) RaiseBadUrl(url, "an IPv6 address in brackets lacks its ']'");
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) RaiseBadUrl(url, "text after the ']' of the address");
        if (!after.empty()) port = after.substr(1);
        // A lone colon is refused here, since an empty port further down means that none was
        // given.
        if (after == ":") RaiseBadUrl(url, "the port is not a number from 1 to 65535");
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        // Split at the first colon, so an IPv6 address without brackets does not pass:
        // "2001:db8::1" leaves "db8::1" as the port, which PortOf refuses.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) RaiseBadUrl(url, "the port is not a number from 1 to 65535");
    }
    if (host.empty()) RaiseBadUrl(url, "it names no host");
    parsed.Host = std::string(host);
    // Without a port in the URL the default of 443 stays.
    if (!port.empty()) parsed.Port = PortOf(url, port);
    return parsed;
}

std::string DefaultDohUrl(const std::string& host, int port) {
    const std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(Scheme) + authority + (port == 443 ? "" : ":" + std::to_string(port)) + "/dns-query";
}

THttpRequest DohRequest(const TBytes& query, const THttpsUrl& url, bool get) {
    THttpRequest request;
    request.Authority = url.Authority;
    request.Accept = DnsMessageMediaType;
    if (get) {
        request.Method = "GET";
        const char joiner = url.Path.find('?') == std::string::npos ? '?' : '&';
        request.Path = url.Path + joiner + "dns=" + Base64UrlEncode(query);
    } else {
        request.Method = "POST";
        request.Path = url.Path;
        // Only a POST has a body, so only it names a content type; a GET leaves both unset.
        request.ContentType = DnsMessageMediaType;
        request.Body = query;
    }
    return request;
}

void CheckDohResponse(const THttpResponse& response, const std::string& url) {
    // Status 0 means that no status was received, so it gets a message of its own instead of being
    // shown as a number.
    if (response.Status == 0) throw EIdHttpResponseError(0, "HTTPS: the response of " + url + " has no HTTP status");
    if (response.Status != 200) {
        // Codes without a known phrase give an empty text, and the message then leaves out the
        // parentheses.
        const std::string reason = ReasonPhrase(response.Status);
        throw EIdHttpResponseError(response.Status, "HTTPS: " + url + " answered with HTTP status " +
                                                        std::to_string(response.Status) +
                                                        (reason.empty() ? "" : " (" + reason + ")"));
    }
    if (MediaType(response.ContentType) != DnsMessageMediaType) {
        // The content type is the server's own text, so it passes through Printable before it
        // enters the message.
        const std::string shown = response.ContentType.empty() ? "none" : "'" + Printable(response.ContentType) + "'";
        throw EIdHttpResponseError(200, "HTTPS: " + url + " answered with content type " + shown + ", not " +
                                            DnsMessageMediaType);
    }
    // Only the room for a header is checked here; whether the message answers the query is for
    // AcceptReply, which gets the body next.
    if (response.Body.size() < static_cast<std::size_t>(TDNSHeader::Size))
        throw EIdMalformedReply("HTTPS: the response of " + url + " holds " + std::to_string(response.Body.size()) +
                                " bytes, too few for a DNS message");
}

}  // namespace quenvar
