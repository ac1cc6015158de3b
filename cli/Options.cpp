#include "Options.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <limits>
#include <string_view>

#include "Base64.h"
#include "DohMessage.h"
#include "IdQuenvar.h"

namespace quenvar::cli {

namespace {

// An option word split into its name and a value written into the same word:
// "-p5353" and "--timeout=100" carry their values, "-p" and "--timeout" do not.
struct TOptionWord {
    std::string Name;
    std::optional<std::string> Attached;
};

TOptionWord SplitOptionWord(const std::string& word) {
    if (word.starts_with("--")) {
        const auto equals = word.find('=');
        if (equals == std::string::npos) return {word, std::nullopt};
        return {word.substr(0, equals), word.substr(equals + 1)};
    }
    if (word.size() > 2) return {word.substr(0, 2), word.substr(2)};
    return {word, std::nullopt};
}

// A decimal number from min to max, written with digits only.
std::optional<std::int64_t> DecimalInRange(std::string_view text, std::int64_t min, std::int64_t max) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > static_cast<std::uint64_t>(max) || static_cast<std::int64_t>(value) < min) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool IsIPv6Address(const std::string& text) {
    in6_addr address{};
    return text.find('\0') == std::string::npos && ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// A server written "[ADDRESS]", as in URLs, is the IPv6 address inside the
// brackets; it must never go to a host-name lookup.
std::string ServerWithoutBrackets(const std::string& server) {
    if (!server.starts_with('[')) return server;
    const bool closed = server.size() >= 2 && server.ends_with(']');
    const std::string inside = closed ? server.substr(1, server.size() - 2) : std::string();
    if (!closed || !IsIPv6Address(inside)) throw EUsageError(Quoted(server) + " is not an IPv6 address in brackets");
    return inside;
}

// Walks the arguments once, left to right, and remembers what it has seen.
class TOptionParser {
public:
    explicit TOptionParser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    TCliOptions Parse() {
        while (next_ < arguments_.size() && !options_.Help && !options_.Version) TakeWord(arguments_[next_++]);
        if (options_.Help || options_.Version) return options_;
        if (!nameSeen_) throw EUsageError("no NAME to look up");
        if (reverse_) AskForReverseName();
        if (!types_.Empty()) options_.Types = types_;
        CheckSerialGoesWithIxfr();
        ApplyTransport();
        return options_;
    }

private:
    void TakeWord(const std::string& word) {
        if (optionsEnded_) return TakePositional(word);
        if (word == "--") {
            optionsEnded_ = true;
        } else if (word.starts_with("@")) {
            SetServer(word.substr(1), "@SERVER");
        } else if (word.size() > 1 && word.starts_with("-")) {
            TakeOption(word);
        } else {
            TakePositional(word);
        }
    }

    void TakeOption(const std::string& word) {
        const TOptionWord option = SplitOptionWord(word);
        const std::string& name = option.Name;
        if (name == "-s") return SetServer(ValueOf(option), "-s");
        if (name == "-p") return SetPort(ValueOf(option));
        if (name == "-t") return AddType(ValueOf(option));
        if (name == "-c") return SetClass(ValueOf(option));
        if (name == "-w" || name == "--timeout") return SetWaitingTime(ValueOf(option));
        if (name == "--serial") return SetSerial(ValueOf(option));
        if (name == "--transfer-timeout") return SetTransferTimeLimit(ValueOf(option));
        if (name == "--https") return SetHttps(option.Attached);
        if (name == "--tls-ca") return SetTlsOption(name, options_.Tls.CAFile, ValueOf(option));
        if (name == "--tls-hostname") return SetTlsOption(name, options_.Tls.Hostname, ValueOf(option));
        if (name == "--tls-pin") return AddPin(ValueOf(option));

        // The remaining options are switches: a value written into them makes
        // the word unknown ("-4x", "--json=1").
        if (option.Attached) throw EUsageError("unknown option " + Quoted(word));
        if (name == "-h" || name == "--help") options_.Help = true;
        else if (name == "--version") options_.Version = true;
        else if (name == "--norecurse") options_.Recursion = false;
        else if (name == "-x") reverse_ = true;
        else if (name == "-4") SetFamily(Id_IPv4);
        else if (name == "-6") SetFamily(Id_IPv6);
        else if (name == "--json") SetFormat(TOutputFormat::Json);
        else if (name == "--short") SetFormat(TOutputFormat::Short);
        else if (name == "--window") SetFormat(TOutputFormat::Window);
        else if (name == "--tcp") SetTransport(TTransport::TCP);
        else if (name == "--tls") SetTransport(TTransport::TLS);
        else if (name == "--https-get") SetHttpsGet();
        else if (name == "--tls-insecure") SetInsecure();
        else throw EUsageError("unknown option " + Quoted(word));
    }

    // The first plain word is the name; every later one must name a query type.
    void TakePositional(const std::string& word) {
        if (!nameSeen_) {
            nameSeen_ = true;
            // "." is the root, which the resolver asks for with the empty name
            // (it would encode "." as an empty label plus the end of the name).
            options_.Name = word == "." ? "" : word;
            return;
        }
        const auto type = QueryTypeFromWord(word);
        if (!type)
            throw EUsageError(Quoted(word) + " after the name " + Quoted(options_.Name) +
                              " is not a query type (one NAME per lookup)");
        types_.Include(*type);
    }

    // -x: NAME is an address, and the lookup asks for the records of its
    // reverse-lookup name, PTR unless types are named.
    void AskForReverseName() {
        const auto reverseName = ReverseLookupName(options_.Name);
        if (!reverseName) throw EUsageError("-x needs an IPv4 or IPv6 address, not " + Quoted(options_.Name));
        options_.Name = *reverseName;
        options_.Types = {qtPTR};
    }

    // The value of an option: written into the same word or the next argument.
    std::string ValueOf(const TOptionWord& option) {
        if (option.Attached) return *option.Attached;
        if (next_ >= arguments_.size()) throw EUsageError("option " + option.Name + " needs a value");
        return arguments_[next_++];
    }

    void SetServer(const std::string& server, const std::string& how) {
        if (server.empty()) throw EUsageError(how + " needs a server name or address");
        if (options_.Server) throw EUsageError("one server per lookup: " + Quoted(*options_.Server) + " and " + Quoted(server));
        options_.Server = ServerWithoutBrackets(server);
    }

    void SetPort(const std::string& text) {
        const auto port = DecimalInRange(text, 1, 65535);
        if (!port) throw EUsageError(Quoted(text) + " is not a port (1 to 65535)");
        options_.Port = static_cast<std::int32_t>(*port);
        portGiven_ = true;
    }

    void SetTransport(TTransport transport) {
        if (transportSeen_ && options_.Transport != transport)
            throw EUsageError("--tcp, --tls and --https exclude each other");
        transportSeen_ = true;
        options_.Transport = transport;
    }

    void SetHttps(const std::optional<std::string>& url) {
        SetTransport(TTransport::HTTPS);
        if (!url) return;
        if (!options_.HttpsUrl.empty() && options_.HttpsUrl != *url)
            throw EUsageError("one URL per lookup: " + Quoted(options_.HttpsUrl) + " and " + Quoted(*url));
        try {
            ParseHttpsUrl(*url);
        } catch (const EIdQuenvarError& error) {
            throw EUsageError(error.what());
        }
        options_.HttpsUrl = *url;
    }

    void SetHttpsGet() {
        SetTransport(TTransport::HTTPS);
        options_.HttpsGet = true;
    }

    void SetTlsOption(const std::string& name, std::string& setting, const std::string& value) {
        if (value.empty()) throw EUsageError(name + " needs a value");
        if (!setting.empty() && setting != value) throw EUsageError("one " + name + " per lookup");
        setting = value;
        tlsOptionSeen_ = name;
    }

    // A pin is the base64 of a SHA-256 digest: 32 bytes.
    void AddPin(const std::string& text) {
        const auto digest = Base64Decode(text);
        if (!digest || digest->size() != 32)
            throw EUsageError(Quoted(text) + " is not a --tls-pin: the base64 of a SHA-256 digest (44 characters)");
        options_.Tls.Pins.push_back(text);
        tlsOptionSeen_ = "--tls-pin";
    }

    void SetInsecure() {
        options_.Tls.Insecure = true;
        tlsOptionSeen_ = "--tls-insecure";
    }

    // The checks of TLS fit TLS and HTTPS only, and exclude each other where
    // one would silently undo the other. Without -p, the transport's port.
    void ApplyTransport() {
        const TTransport transport = options_.Transport;
        const bool encrypted = transport == TTransport::TLS || transport == TTransport::HTTPS;
        if (!encrypted && !tlsOptionSeen_.empty()) throw EUsageError(tlsOptionSeen_ + " goes with --tls or --https");
        const TTlsSettings& tls = options_.Tls;
        if (tls.Insecure && (!tls.Pins.empty() || !tls.CAFile.empty()))
            throw EUsageError("--tls-insecure checks nothing: it excludes --tls-ca and --tls-pin");
        if (!tls.Pins.empty() && !tls.CAFile.empty())
            throw EUsageError("--tls-pin and --tls-ca exclude each other: a pin takes the place of the CA check");
        if (transport == TTransport::HTTPS && (options_.Types.Contains(qtAXFR) || options_.Types.Contains(qtIXFR)))
            throw EUsageError("zone transfers do not go over HTTPS: use --tls or TCP");

        if (transport == TTransport::HTTPS && !options_.HttpsUrl.empty()) {
            // The URL names the server when @SERVER does not, and the port when -p does not.
            const THttpsUrl url = ParseHttpsUrl(options_.HttpsUrl);
            if (!options_.Server) options_.Server = url.Host;
            if (!portGiven_) options_.Port = url.Port;
        } else if (!portGiven_) {
            options_.Port = DefaultPort(transport);
        }
    }

    void AddType(const std::string& word) {
        const auto type = QueryTypeFromWord(word);
        if (!type) throw EUsageError(Quoted(word) + " is not a query type");
        types_.Include(*type);
    }

    void SetClass(const std::string& word) {
        const auto queryClass = ClassFromWord(word);
        if (!queryClass) throw EUsageError(Quoted(word) + " is not a class (IN, CH, HS or a number up to 65535)");
        options_.QueryClass = *queryClass;
    }

    void SetWaitingTime(const std::string& text) {
        const auto ms = DecimalInRange(text, 0, std::numeric_limits<std::int32_t>::max());
        if (!ms) throw EUsageError(Quoted(text) + " is not a waiting time in milliseconds (0 or more)");
        options_.WaitingTime = static_cast<std::int32_t>(*ms);
    }

    void SetTransferTimeLimit(const std::string& text) {
        const auto ms = DecimalInRange(text, 1, std::numeric_limits<std::int32_t>::max());
        if (!ms) throw EUsageError(Quoted(text) + " is not a transfer time limit in milliseconds (1 or more)");
        options_.TransferTimeLimit = static_cast<std::int32_t>(*ms);
    }

    void SetSerial(const std::string& text) {
        const auto serial = DecimalInRange(text, 0, std::numeric_limits<std::uint32_t>::max());
        if (!serial) throw EUsageError(Quoted(text) + " is not a serial (0 to 4294967295)");
        options_.Serial = static_cast<std::uint32_t>(*serial);
    }

    // An IXFR query tells the server the serial held; servers refuse one
    // without it, and a serial means nothing to any other query.
    void CheckSerialGoesWithIxfr() const {
        const bool ixfr = options_.Types.Contains(qtIXFR);
        if (ixfr && !options_.Serial) throw EUsageError("IXFR needs --serial N, the serial of the zone copy you hold");
        if (!ixfr && options_.Serial) throw EUsageError("--serial goes with IXFR only");
    }

    void SetFamily(TIdIPVersion family) {
        if (familySeen_ && options_.IPVersion != family) throw EUsageError("-4 and -6 exclude each other");
        familySeen_ = true;
        options_.IPVersion = family;
    }

    void SetFormat(TOutputFormat format) {
        if (formatSeen_ && options_.Format != format)
            throw EUsageError("--json, --short and --window exclude each other");
        formatSeen_ = true;
        options_.Format = format;
    }

    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
    TCliOptions options_;
    TQueryType types_;
    bool nameSeen_ = false;
    bool reverse_ = false;
    bool optionsEnded_ = false;
    bool familySeen_ = false;
    bool formatSeen_ = false;
    bool portGiven_ = false;
    bool transportSeen_ = false;
    std::string tlsOptionSeen_;  // the last TLS option given, for the message when it has no TLS to go with
};

}  // namespace

TCliOptions ParseOptions(const std::vector<std::string>& arguments) { return TOptionParser(arguments).Parse(); }

std::string UsageLine() { return "usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]  (quenvar-cli --help for more)"; }

std::string HelpText() {
    return R"(usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]

Asks one DNS server directly for the records of NAME.

  @SERVER, -s SERVER  the name server: an address (an IPv6 one also in brackets,
                      @[::1]) or a host name
                      (default: the first "nameserver" of /etc/resolv.conf)
  -p PORT             port (default 53; 853 with --tls, 443 with --https)
  -t TYPE             query type, repeatable; TYPE words after NAME do the same.
                      A NS MD MF CNAME SOA MB MG MR NULL WKS PTR HINFO MINFO MX TXT RT NSAP
                      NSAP-PTR SIG AAAA CERT A6 DNAME TYPE40 OPT IXFR AXFR ANY, any case;
                      default A. Each type is looked up in a query of its own.
                      AXFR and IXFR transfer the zone NAME over TCP.
  -x                  reverse lookup: NAME is an IPv4 or IPv6 address, and the
                      lookup asks PTR (or the types named) for its in-addr.arpa
                      or ip6.arpa name
  -c CLASS            IN, CH, HS or a number (default IN)
  -w MS, --timeout MS the waiting time in milliseconds (default 5000; 0: no wait);
                      a zone transfer waits this long for each message
  --transfer-timeout MS
                      the longest a whole zone transfer may take (default: no
                      limit; a server that never ends it is stopped by this)
  --norecurse         do not ask for recursion
  --serial N          for IXFR: the serial of the zone copy you hold; the
                      server sends what changed since
  -4, -6              address family for a server given by host name
  --tcp               ask over TCP instead of UDP
  --tls               DNS over TLS (RFC 7858), port 853 unless -p says
                      otherwise; AXFR and IXFR go over TLS too (RFC 9103)
  --https[=URL]       DNS over HTTPS (RFC 8484) with HTTP/2: a POST to URL
                      (default https://SERVER/dns-query, port 443); without
                      @SERVER the URL's host is the server
  --https-get         DNS over HTTPS with GET ?dns= instead of POST
  --tls-ca FILE       trust the CA certificates in FILE (PEM) instead of the
                      system's store
  --tls-hostname NAME the name the server's certificate must carry, sent as SNI
                      (default: SERVER, or the URL's host, when it is a name;
                      an address is checked against the certificate's IP
                      addresses)
  --tls-pin BASE64    accept the server by its key instead of its certificate:
                      the base64 SHA-256 of its SubjectPublicKeyInfo; repeatable
  --tls-insecure      check no certificate at all (a warning says so): anyone on
                      the path can read and change the answers
  --json              the reply as JSON: one document per lookup, each on a line
                      of its own (JSON Lines); see below
  --short             the data of the answer section's records only
  --window            exactly the lines that the lookup window would list
  -h, --help          this text
  --version           the program's version

Options may come before or after NAME; "--" ends the options. NAME "." is the root.

Output: one line per record in zone-file form (owner. TTL CLASS TYPE DATA), in
reply order, under a comment line per section (";; ANSWER SECTION:" and so on).
Data not decoded whole, and types without a decoder, are written as
TYPEnnn \# LENGTH HEX; bytes outside printable ASCII in names and strings as \DDD.
--json: the header, question and records under the member names of RFC 8427,
records in "answerRRs", "authorityRRs" and "additionalRRs", each with its
"section", its "className" and every field its class decodes.

Exit status: 0 the lookup ran (with or without records); 1 bad usage or no server;
2 the lookup failed (the error on stderr; with --tls and --https also a
failed handshake, a certificate not accepted, an HTTP status other than 200);
3 no reply within the waiting time (or a zone transfer not done within
--transfer-timeout); 130 Ctrl-C.
)";
}

}  // namespace quenvar::cli
