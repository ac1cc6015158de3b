// DNS over HTTPS as HTTP: URLs, the GET and POST requests of RFC 8484, and
// which responses carry an answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DohMessage.h"
#include "ErrorOf.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using testing::ErrorOf;

// RFC 8484, 4.1.1: the query for www.example.com A with ID 0 and RD set, and
// the path of its GET request.
const TBytes kExampleQuery = FromHex("0000 0100 0001 0000 0000 0000 03 777777 07 6578616D706C65 03 636F6D 00 0001 0001");
constexpr const char* kExampleGetPath = "/dns-query?dns=AAABAAABAAAAAAAAA3d3dwdleGFtcGxlA2NvbQAAAQAB";

TEST(DohRequest, GetCarriesTheQueryAsBase64UrlWithoutPadding) {
    const THttpRequest request = DohRequest(kExampleQuery, ParseHttpsUrl("https://dnsserver.example.net/dns-query"), true);
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Authority, "dnsserver.example.net");
    EXPECT_EQ(request.Path, kExampleGetPath);
    EXPECT_EQ(request.Accept, "application/dns-message");
    EXPECT_TRUE(request.Body.empty());
}

TEST(DohRequest, GetAddsToAQueryStringOfTheUrl) {
    const THttpRequest request = DohRequest(kExampleQuery, ParseHttpsUrl("https://h.example/q?ct=1"), true);
    EXPECT_EQ(request.Path, "/q?ct=1&dns=AAABAAABAAAAAAAAA3d3dwdleGFtcGxlA2NvbQAAAQAB");
}

TEST(DohRequest, PostCarriesTheQueryAsItsBody) {
    const THttpRequest request = DohRequest(kExampleQuery, ParseHttpsUrl("https://[::1]:8443/dns-query"), false);
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Authority, "[::1]:8443");
    EXPECT_EQ(request.Path, "/dns-query");
    EXPECT_EQ(request.ContentType, "application/dns-message");
    EXPECT_EQ(request.Accept, "application/dns-message");
    EXPECT_EQ(request.Body, kExampleQuery);
}

struct UrlCase {
    const char* Url;
    const char* Host;
    int Port;
    const char* Authority;
    const char* Path;
};

const UrlCase UrlCases[] = {
    {"https://dns.example/dns-query", "dns.example", 443, "dns.example", "/dns-query"},
    {"https://dns.example", "dns.example", 443, "dns.example", "/"},
    {"https://192.0.2.1:8443/q", "192.0.2.1", 8443, "192.0.2.1:8443", "/q"},
    {"https://[2001:db8::1]/dns-query", "2001:db8::1", 443, "[2001:db8::1]", "/dns-query"},
    {"https://[::1]:8443", "::1", 8443, "[::1]:8443", "/"},
    {"HTTPS://Dns.Example/x?y=1#part", "Dns.Example", 443, "Dns.Example", "/x?y=1"},
    {"https://dns.example?x=1", "dns.example", 443, "dns.example", "/?x=1"},
};

TEST(ParseHttpsUrl, TableOfUrls) {
    for (const auto& c : UrlCases) {
        const THttpsUrl url = ParseHttpsUrl(c.Url);
        EXPECT_EQ(url.Host, c.Host) << c.Url;
        EXPECT_EQ(url.Port, c.Port) << c.Url;
        EXPECT_EQ(url.Authority, c.Authority) << c.Url;
        EXPECT_EQ(url.Path, c.Path) << c.Url;
    }
}

struct BadUrlCase {
    const char* Url;
    const char* Message;
};

const BadUrlCase BadUrlCases[] = {
    {"http://dns.example/dns-query", "it must begin with https://"},
    {"dns.example", "it must begin with https://"},
    {"https://", "it names no host"},
    {"https:///dns-query", "it names no host"},
    {"https://:443/", "it names no host"},
    {"https://dns.example:0/", "the port is not a number from 1 to 65535"},
    {"https://dns.example:65536/", "the port is not a number from 1 to 65535"},
    {"https://dns.example:/", "the port is not a number from 1 to 65535"},
    {"https://dns.example:44x/", "the port is not a number from 1 to 65535"},
    {"https://[::1/", "lacks its ']'"},
    {"https://[::1]x/", "text after the ']'"},
    {"https://user:secret@dns.example/", "user names and passwords are not taken"},
    {"https://dns.example/a b", "spaces and control characters"},
    {"https://dns.example/a\nb", "spaces and control characters"},
};

TEST(ParseHttpsUrl, TableOfRefusedUrls) {
    for (const auto& c : BadUrlCases)
        EXPECT_THAT(ErrorOf([&] { ParseHttpsUrl(c.Url); }), HasSubstr(c.Message)) << c.Url;
}

TEST(DefaultDohUrl, NamesThePortOnlyWhenNot443AndBracketsIPv6) {
    EXPECT_EQ(DefaultDohUrl("192.0.2.1", 443), "https://192.0.2.1/dns-query");
    EXPECT_EQ(DefaultDohUrl("dns.example", 8443), "https://dns.example:8443/dns-query");
    EXPECT_EQ(DefaultDohUrl("::1", 443), "https://[::1]/dns-query");
}

struct ResponseCase {
    const char* Label;
    int Status;
    const char* ContentType;
    std::size_t BodySize;
    const char* Error;  // empty: the response carries an answer
};

const ResponseCase ResponseCases[] = {
    {"200 with a DNS message", 200, "application/dns-message", 12, ""},
    {"the media type in another case, with a parameter", 200, "Application/DNS-Message ; charset=x", 30, ""},
    {"404", 404, "text/html", 12, "answered with HTTP status 404 (Not Found)"},
    {"415", 415, "text/plain", 0, "answered with HTTP status 415 (Unsupported Media Type)"},
    {"a status without a reason here", 299, "application/dns-message", 12, "answered with HTTP status 299"},
    {"no status at all", 0, "", 0, "has no HTTP status"},
    {"200 with HTML", 200, "text/html", 12, "answered with content type 'text/html', not application/dns-message"},
    {"200 without a content type", 200, "", 12, "answered with content type none"},
    {"a type that only begins like the right one", 200, "application/dns-message-x", 12, "content type"},
    {"200 with a body too short for a header", 200, "application/dns-message", 11, "holds 11 bytes, too few"},
};

TEST(CheckDohResponse, TableOfResponses) {
    for (const auto& c : ResponseCases) {
        const THttpResponse response{c.Status, c.ContentType, TBytes(c.BodySize)};
        const std::string error = ErrorOf([&] { CheckDohResponse(response, "https://h/q"); });
        if (std::string(c.Error).empty()) EXPECT_EQ(error, "") << c.Label;
        else EXPECT_THAT(error, HasSubstr(c.Error)) << c.Label;
    }
}

TEST(CheckDohResponse, TellsTheStatusByType) {
    try {
        CheckDohResponse({415, "text/plain", {}}, "https://h/q");
        ADD_FAILURE() << "no error";
    } catch (const EIdHttpResponseError& error) {
        EXPECT_EQ(error.Status(), 415);
    }
}

}  // namespace
}  // namespace quenvar
