// The transport options of quenvar-cli: --tcp, --tls, --https, --quic and the checks
// of TLS, with the ports and servers they imply, and the lines they refuse.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "Options.h"
#include "QueryTypes.h"

namespace quenvar::cli {
namespace {

using ::testing::HasSubstr;

// Two well-formed pins (base64 of 32 bytes).
const std::string kPin = "xKOi1ITOSrSTx3vGThvvW4kZag6G/4rt+QSXPsmH7eg=";
// The tables below copy both pins while the program starts, and objects in one source file are
// initialized in the order they are defined, so the pins have to stay above the tables. The two
// differ so that a parser keeping just one of them fails the row where pins gather.
const std::string kOtherPin = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// A row gives only what it adds to a fixed line: its words, and the edits they should make to
// otherwise default settings. An edit left out of a row fails it just as a wrong one does, because
// the whole settings are compared.
struct TransportCase {
    const char* Label;
    std::vector<std::string> Arguments;
    std::function<void(TCliOptions&)> Expected;  // changes to the settings of "@192.0.2.53 host.lan"
};

// Implied settings have to be spelled out too: --tls alone must set both Transport and Port = 853,
// while --tcp leaves Port alone since the default of 53 stays. The empty function of the +noquic
// row expects a plain lookup, with nothing of +quic left behind.
const TransportCase TransportCases[] = {
    {"--tcp keeps port 53", {"--tcp"}, [](TCliOptions& o) { o.Transport = TTransport::TCP; }},
    {"--tls asks port 853", {"--tls"}, [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 853; }},
    {"-p wins over the port of --tls, before or after it", {"-p", "8853", "--tls"},
     [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 8853; }},
    {"--https asks port 443", {"--https"}, [](TCliOptions& o) { o.Transport = TTransport::HTTPS; o.Port = 443; }},
    {"--https-get alone is HTTPS with GET", {"--https-get"},
     [](TCliOptions& o) { o.Transport = TTransport::HTTPS; o.Port = 443; o.HttpsGet = true; }},
    {"--https with a URL takes its port", {"--https=https://dns.example:8443/q"},
     [](TCliOptions& o) {
         // The URL is stored whole besides giving its port, 8443. Its host does not become a
         // server here, because the line already names @192.0.2.53.
         o.Transport = TTransport::HTTPS; o.Port = 8443; o.HttpsUrl = "https://dns.example:8443/q";
     }},
    {"the checks of TLS", {"--tls", "--tls-ca", "ca.pem", "--tls-hostname=dns.example"},
     [](TCliOptions& o) {
         // The row also covers both ways to write a value: as the next word, and behind an equals
         // sign.
         o.Transport = TTransport::TLS; o.Port = 853; o.Tls.CAFile = "ca.pem"; o.Tls.Hostname = "dns.example";
     }},
    {"pins gather, with HTTPS too", {"--https", "--tls-pin", kPin, "--tls-pin=" + kOtherPin},
     [](TCliOptions& o) { o.Transport = TTransport::HTTPS; o.Port = 443; o.Tls.Pins = {kPin, kOtherPin}; }},
    {"a pin and a CA file, both to hold", {"--tls", "--tls-pin", kPin, "--tls-ca", "ca.pem"},
     [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 853; o.Tls.Pins = {kPin}; o.Tls.CAFile = "ca.pem"; }},
    {"--tls-insecure", {"--tls", "--tls-insecure"},
     [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 853; o.Tls.Insecure = true; }},
    {"a transfer over TLS without ALPN", {"--tls", "--tls-no-alpn", "AXFR"},
     [](TCliOptions& o) {
         o.Transport = TTransport::TLS; o.Port = 853; o.Tls.TransferWithoutAlpn = true;
         // AXFR stands behind host.lan and must be read as a type, not as a second name. Types
         // holds numeric codes, hence the conversion.
         o.Types = {QueryTypeCode(qtAXFR)};
     }},
    {"--tls twice is --tls", {"--tls", "--tls"}, [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 853; }},
    {"--quic asks port 853", {"--quic"}, [](TCliOptions& o) { o.Transport = TTransport::QUIC; o.Port = 853; }},
    {"+quic is --quic", {"+quic"}, [](TCliOptions& o) { o.Transport = TTransport::QUIC; o.Port = 853; }},
    {"+noquic undoes +quic", {"+quic", "+noquic"}, [](TCliOptions&) {}},
    {"the checks of TLS over QUIC", {"--quic", "--tls-pin", kPin, "--tls-hostname=dns.example"},
     [](TCliOptions& o) {
         o.Transport = TTransport::QUIC; o.Port = 853; o.Tls.Pins = {kPin}; o.Tls.Hostname = "dns.example";
     }},
    {"AXFR over QUIC", {"--quic", "AXFR"},
     [](TCliOptions& o) { o.Transport = TTransport::QUIC; o.Port = 853; o.Types = {QueryTypeCode(qtAXFR)}; }},
    {"AXFR over TLS", {"--tls", "AXFR"},
     [](TCliOptions& o) { o.Transport = TTransport::TLS; o.Port = 853; o.Types = {QueryTypeCode(qtAXFR)}; }},
};

TEST(TransportOptions, TableOfArgumentLines) {
    for (const auto& c : TransportCases) {
        std::vector<std::string> arguments{"@192.0.2.53", "host.lan"};
        // The row's words go behind the server and the name, so a type such as AXFR applies to
        // host.lan.
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        TCliOptions expected;
        expected.Servers = {"192.0.2.53"};
        expected.Name = "host.lan";
        // Runs after the common settings are filled in, so that a row can change any of them.
        c.Expected(expected);
        // Catching the usage error inside the loop lets the remaining rows run; one that escaped
        // would end the test at the first bad row.
        try {
            const TCliOptions parsed = ParseOptions(arguments);
            EXPECT_TRUE(parsed == expected) << c.Label;
        } catch (const EUsageError& error) {
            ADD_FAILURE() << c.Label << ": unexpected usage error: " << error.what();
        }
    }
}

TEST(TransportOptions, TheUrlNamesTheServerWhenNothingElseDoes) {
    // The brackets belong to the URL's syntax and must be gone from the server, ::1. With no port
    // in the URL, the port is that of HTTPS.
    const TCliOptions options = ParseOptions({"--https=https://[::1]/dns-query", "host.lan"});
    EXPECT_EQ(options.Servers, std::vector<std::string>{"::1"});
    EXPECT_EQ(options.Port, 443);

    const TCliOptions given = ParseOptions({"@127.0.0.1", "-p", "5443", "--https=https://dns.example/q", "host.lan"});
    EXPECT_EQ(given.Servers, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(given.Port, 5443);
}

struct UsageCase {
    const char* Label;
    std::vector<std::string> Arguments;
    const char* Message;  // a part of the message
};

// Each row should break one rule only, or another check could answer first with a different
// message. The 31-byte pin is as long in base64 as a good one, 44 characters, but ends in two
// equals signs, so it shows that the decoded size counts and not the length of the text.
const UsageCase UsageCases[] = {
    {"two transports", {"--tls", "--https"}, "--tcp, --tls, --https and --quic exclude each other"},
    {"TCP and TLS", {"--tcp", "--tls"}, "--tcp, --tls, --https and --quic exclude each other"},
    {"GET with TLS", {"--tls", "--https-get"}, "exclude each other"},
    {"QUIC and TLS", {"--quic", "--tls"}, "--tcp, --tls, --https and --quic exclude each other"},
    {"a CA without TLS", {"--tls-ca", "ca.pem"}, "--tls-ca goes with --tls, --https or --quic"},
    {"a pin over UDP", {"--tls-pin", kPin}, "--tls-pin goes with --tls, --https or --quic"},
    {"insecure over TCP", {"--tcp", "--tls-insecure"}, "--tls-insecure goes with --tls, --https or --quic"},
    {"no ALPN over TCP", {"--tcp", "--tls-no-alpn", "AXFR"}, "--tls-no-alpn goes with --tls, --https or --quic"},
    {"a pin that is not base64", {"--tls", "--tls-pin", "not-base64!"}, "is not a --tls-pin"},
    {"a pin of 31 bytes", {"--tls", "--tls-pin", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="}, "is not a --tls-pin"},
    {"insecure with a pin", {"--tls", "--tls-insecure", "--tls-pin", kPin}, "--tls-insecure checks nothing"},
    {"insecure with a CA", {"--https", "--tls-ca", "ca.pem", "--tls-insecure"}, "--tls-insecure checks nothing"},
    {"two CA files", {"--tls", "--tls-ca", "a.pem", "--tls-ca", "b.pem"}, "one --tls-ca per lookup"},
    {"an empty host name", {"--tls", "--tls-hostname="}, "--tls-hostname needs a value"},
    {"--tls-ca without its file", {"--tls", "--tls-ca"}, "option --tls-ca needs a value"},
    {"an http URL", {"--https=http://dns.example/q"}, "Invalid HTTPS URL 'http://dns.example/q'"},
    {"an empty URL", {"--https="}, "Invalid HTTPS URL"},
    {"two URLs", {"--https=https://a.example/", "--https=https://b.example/"}, "one URL per lookup"},
    {"a value given to --tls", {"--tls=1"}, "unknown option '--tls=1'"},
    {"AXFR over HTTPS", {"--https", "AXFR"}, "zone transfers do not go over HTTPS"},
    {"IXFR over HTTPS", {"--https", "IXFR", "--serial", "1"}, "zone transfers do not go over HTTPS"},
};

TEST(TransportOptions, TableOfUsageErrors) {
    for (const auto& c : UsageCases) {
        std::vector<std::string> arguments{"@192.0.2.53", "host.lan"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        try {
            ParseOptions(arguments);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop.
            ADD_FAILURE() << c.Label << ": parsed without a usage error";
        } catch (const EUsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.Message)) << c.Label;
        }
    }
}

// A batch line's transport brings its own port unless the command line chose one.
TEST(TransportOptions, ABatchLineTakesItsTransportsPort) {
    const TCliOptions tls = ParseOptions({"@192.0.2.53", "--tls", "-f", "lookups.txt"});
    // The line names no transport, so it keeps the command line's TLS and the port 853 that came
    // with it.
    EXPECT_EQ(ParseBatchLine({"host.lan"}, tls).Port, 853);
    EXPECT_EQ(ParseBatchLine({"host.lan", "--tcp"}, ParseOptions({"@192.0.2.53", "-f", "x"})).Port, 53);
    EXPECT_EQ(ParseBatchLine({"host.lan", "--https"}, ParseOptions({"@192.0.2.53", "-f", "x"})).Port, 443);
    // Here -p chose 5353, so the line's switch from TLS to HTTPS must not bring in 443.
    const TCliOptions chosen = ParseOptions({"@192.0.2.53", "-p", "5353", "--tls", "-f", "lookups.txt"});
    EXPECT_EQ(ParseBatchLine({"host.lan", "--https"}, chosen).Port, 5353);
}

TEST(HelpText, NamesTheTransportOptions) {
    const std::string help = HelpText();
    // The comma in "--tls," matters: a bare "--tls" would also be found inside --tls-ca and the
    // test would pass without an entry for --tls itself. "[=URL]" likewise tells --https from
    // --https-get.
    for (const char* option : {"--[no]tcp", "--tls,", "--https[=URL]", "--https-get", "--tls-ca FILE", "--tls-hostname NAME",
                               "--tls-pin BASE64", "--tls-insecure"})
        EXPECT_THAT(help, HasSubstr(option));
}

}  // namespace
}  // namespace quenvar::cli
