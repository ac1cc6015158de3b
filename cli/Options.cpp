#include "Options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "Base64.h"
#include "DohMessage.h"
#include "IdQuenvar.h"
#include "QuotedText.h"
#include "ServerText.h"

namespace quenvar::cli {

namespace {

bool AsksForATransfer(const std::vector<std::uint16_t>& types) {
    return std::any_of(types.begin(), types.end(), [](std::uint16_t type) {
        return type == QueryTypeCode(qtAXFR) || type == QueryTypeCode(qtIXFR);
    });
}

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

// Walks the arguments once, left to right, and remembers what it has seen.
class TOptionParser {
public:
    explicit TOptionParser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    // A batch line: parsed over the command line's settings; the servers it
    // names replace the command line's.
    TOptionParser(const std::vector<std::string>& arguments, const TCliOptions& commandLine)
        : arguments_(arguments), options_(commandLine), inBatchLine_(true),
          // A port the command line chose stays; one it took from its
          // transport follows the line's transport.
          portFollowsTransport_(commandLine.Port == DefaultPort(commandLine.Transport)) {
        options_.BatchFile.reset();
    }

    TCliOptions Parse() {
        while (next_ < arguments_.size() && !options_.Help && !options_.Version && !options_.ListTypes)
            TakeWord(arguments_[next_++]);
        if (options_.Help || options_.Version || options_.ListTypes) return options_;
        CheckBatchAndNsSearch();
        CheckEdnsOptions(options_.Edns);
        if (options_.BatchFile) {
            // Each line names its own lookup, over this transport and port.
            ApplyTransport();
            return options_;
        }
        if (!nameSeen_) throw EUsageError("no NAME to look up");
        if (reverse_) AskForReverseName();
        if (!types_.empty()) options_.Types = types_;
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

    // A key that cannot be read is the user's mistake; its text never
    // quotes the secret.
    template <typename TRead>
    void SetTsig(TRead read) {
        try {
            options_.Tsig = read();
        } catch (const EConvertError& error) {
            throw EUsageError(error.Message());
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
        if (name == "-f") return SetBatchFile(ValueOf(option));
        if (name == "--repeat") return SetRepeat(ValueOf(option));
        if (name == "--color" || name == "--colour") return SetColour(ValueOf(option));
        if (name == "-y") return SetTsig([&] { return TsigKeyFromText(ValueOf(option)); });
        if (name == "-k") return SetTsig([&] { return TsigKeyFromFile(ValueOf(option)); });
        if (TakeEdnsOption(name, option.Attached, [&] { return ValueOf(option); }, options_.Edns)) return;

        // The remaining options are switches: a value written into them makes
        // the word unknown ("-4x", "--json=1").
        if (option.Attached) throw EUsageError("unknown option " + QuotedText(word));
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
        else if (name == "--nssearch") options_.NsSearch = true;
        else if (name == "--idnout") options_.IdnOut = true;
        else if (name == "--list-types") options_.ListTypes = true;
        else throw EUsageError("unknown option " + QuotedText(word));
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
        const auto type = TypeCodeFromWord(word);
        if (!type)
            throw EUsageError(QuotedText(word) + " after the name " + QuotedText(options_.Name) +
                              " is not a query type (one NAME per lookup)");
        AddOnce(*type);
    }

    // -x: NAME is an address, and the lookup asks for the records of its
    // reverse-lookup name, PTR unless types are named.
    void AskForReverseName() {
        const auto reverseName = ReverseLookupName(options_.Name);
        if (!reverseName) throw EUsageError("-x needs an IPv4 or IPv6 address, not " + QuotedText(options_.Name));
        options_.Name = *reverseName;
        options_.Types = {QueryTypeCode(qtPTR)};
    }

    // The value of an option: written into the same word or the next argument.
    std::string ValueOf(const TOptionWord& option) {
        if (option.Attached) return *option.Attached;
        if (next_ >= arguments_.size()) throw EUsageError("option " + option.Name + " needs a value");
        return arguments_[next_++];
    }

    // Each server named is asked the same question; one named twice, once.
    // A server may carry its port ("host:port", "[IPv6]:port"); a port given
    // there and with -p as well is one too many, and all servers share one.
    void SetServer(const std::string& server, const std::string& how) {
        if (server.empty()) throw EUsageError(how + " needs a server name or address");
        TServerText parsed;
        try {
            parsed = ParseServerText(server);
        } catch (const EConvertError& error) {
            throw EUsageError(error.what());
        }
        if (inBatchLine_ && !serverSeen_) options_.Servers.clear();
        serverSeen_ = true;
        if (std::find(options_.Servers.begin(), options_.Servers.end(), parsed.Host) == options_.Servers.end())
            options_.Servers.push_back(parsed.Host);
        if (parsed.Port) TakePort(*parsed.Port, PortFrom::Server);
    }

    void SetBatchFile(const std::string& path) {
        if (inBatchLine_) throw EUsageError("-f goes on the command line, not in a batch file");
        if (path.empty()) throw EUsageError("-f needs a file name (\"-\" for standard input)");
        options_.BatchFile = path;
    }

    void SetRepeat(const std::string& text) {
        const auto count = DecimalInRange(text, 1, 1000000);
        if (!count) throw EUsageError(QuotedText(text) + " is not a repeat count (1 to 1000000)");
        options_.Repeat = static_cast<int>(*count);
    }

    void SetColour(const std::string& word) {
        if (word == "auto") options_.Colour = TColourChoice::Auto;
        else if (word == "always") options_.Colour = TColourChoice::Always;
        else if (word == "never") options_.Colour = TColourChoice::Never;
        else throw EUsageError(QuotedText(word) + " is not a colour choice (auto, always or never)");
    }

    // A batch file brings the names, so NAME, types and -x belong on its lines;
    // --nssearch and --repeat ask one way each, and zone transfers one server.
    void CheckBatchAndNsSearch() const {
        if (options_.BatchFile && (nameSeen_ || reverse_ || !types_.empty()))
            throw EUsageError("with -f the names and types come from the file's lines, not the command line");
        if (options_.NsSearch && (!types_.empty() || reverse_))
            throw EUsageError("--nssearch asks for the SOA of the zone NAME; it takes no types and no -x");
        if (options_.NsSearch && options_.Repeat > 1) throw EUsageError("--nssearch and --repeat exclude each other");
        // The zone's name servers are asked over UDP (TCP after a truncated
        // answer): none of them was named for TLS, and no certificate names them.
        if (options_.NsSearch && transportSeen_)
            throw EUsageError("--nssearch asks the name servers over UDP; it takes no --tcp, --tls or --https");
        if (options_.NsSearch && options_.Servers.size() > 1)
            throw EUsageError("--nssearch asks one server for the zone's name servers; name one");
        if (options_.Repeat > 1 && options_.Servers.size() > 1)
            throw EUsageError("--repeat asks one server; name one");
        const bool transfer = AsksForATransfer(types_);
        if (transfer && options_.Servers.size() > 1) throw EUsageError("a zone transfer asks one server; name one");
        if (transfer && options_.Repeat > 1) throw EUsageError("--repeat does not repeat zone transfers");
    }

    void SetPort(const std::string& text) {
        const auto port = PortFromText(text);
        if (!port) throw EUsageError(NotAPortText(text));
        TakePort(*port, PortFrom::Option);
    }

    enum class PortFrom { None, Server, Option };

    // A later -p replaces an earlier one, as every option does.
    void TakePort(int port, PortFrom from) {
        if (portFrom_ != PortFrom::None && portFrom_ != from)
            throw EUsageError("the port is given twice: after the server and with -p");
        if (portFrom_ == PortFrom::Server && options_.Port != port)
            throw EUsageError("servers asked together share one port: " + std::to_string(options_.Port) + " and " +
                              std::to_string(port));
        portFrom_ = from;
        options_.Port = port;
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
            throw EUsageError("one URL per lookup: " + QuotedText(options_.HttpsUrl) + " and " + QuotedText(*url));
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
            throw EUsageError(QuotedText(text) + " is not a --tls-pin: the base64 of a SHA-256 digest (44 characters)");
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
        if (transport == TTransport::HTTPS && AsksForATransfer(options_.Types))
            throw EUsageError("zone transfers do not go over HTTPS: use --tls or TCP");

        const bool portOpen = portFrom_ == PortFrom::None && portFollowsTransport_;
        if (transport == TTransport::HTTPS && !options_.HttpsUrl.empty()) {
            // The URL names the server when @SERVER does not, and the port when -p does not.
            const THttpsUrl url = ParseHttpsUrl(options_.HttpsUrl);
            if (options_.Servers.empty()) options_.Servers = {url.Host};
            if (portOpen) options_.Port = url.Port;
        } else if (portOpen) {
            options_.Port = DefaultPort(transport);
        }
    }

    void AddType(const std::string& word) {
        const auto type = TypeCodeFromWord(word);
        if (!type) throw EUsageError(QuotedText(word) + " is not a query type");
        AddOnce(*type);
    }

    // Types are looked up in the order typed; a type named twice, once.
    void AddOnce(std::uint16_t type) {
        if (std::find(types_.begin(), types_.end(), type) == types_.end()) types_.push_back(type);
    }

    void SetClass(const std::string& word) {
        const auto queryClass = ClassFromWord(word);
        if (!queryClass) throw EUsageError(QuotedText(word) + " is not a class (IN, CH, HS or a number up to 65535)");
        options_.QueryClass = *queryClass;
    }

    void SetWaitingTime(const std::string& text) {
        const auto ms = DecimalInRange(text, 0, std::numeric_limits<std::int32_t>::max());
        if (!ms) throw EUsageError(QuotedText(text) + " is not a waiting time in milliseconds (0 or more)");
        options_.WaitingTime = static_cast<std::int32_t>(*ms);
    }

    void SetTransferTimeLimit(const std::string& text) {
        const auto ms = DecimalInRange(text, 1, std::numeric_limits<std::int32_t>::max());
        if (!ms) throw EUsageError(QuotedText(text) + " is not a transfer time limit in milliseconds (1 or more)");
        options_.TransferTimeLimit = static_cast<std::int32_t>(*ms);
    }

    void SetSerial(const std::string& text) {
        const auto serial = DecimalInRange(text, 0, std::numeric_limits<std::uint32_t>::max());
        if (!serial) throw EUsageError(QuotedText(text) + " is not a serial (0 to 4294967295)");
        options_.Serial = static_cast<std::uint32_t>(*serial);
    }

    // An IXFR query tells the server the serial held; servers refuse one
    // without it, and a serial means nothing to any other query.
    void CheckSerialGoesWithIxfr() const {
        const bool ixfr =
            std::find(options_.Types.begin(), options_.Types.end(), QueryTypeCode(qtIXFR)) != options_.Types.end();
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
    std::vector<std::uint16_t> types_;
    bool nameSeen_ = false;
    bool reverse_ = false;
    bool optionsEnded_ = false;
    bool familySeen_ = false;
    bool formatSeen_ = false;
    bool transportSeen_ = false;
    std::string tlsOptionSeen_;  // the last TLS option given, for the message when it has no TLS to go with
    bool inBatchLine_ = false;
    bool portFollowsTransport_ = true;
    bool serverSeen_ = false;
    PortFrom portFrom_ = PortFrom::None;
};

}  // namespace

TCliOptions ParseOptions(const std::vector<std::string>& arguments) { return TOptionParser(arguments).Parse(); }

TCliOptions ParseBatchLine(const std::vector<std::string>& words, const TCliOptions& commandLine) {
    return TOptionParser(words, commandLine).Parse();
}

std::string UsageLine() { return "usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]  (quenvar-cli --help for more)"; }

std::vector<std::string> TypeListLines(std::size_t width) {
    std::vector<std::string> lines(1);
    for (const TRecordType& type : RecordTypes()) {
        if (!lines.back().empty() && lines.back().size() + 1 + type.Mnemonic.size() > width) lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += type.Mnemonic;
    }
    return lines;
}

std::string HelpText() {
    std::string types;
    for (const std::string& line : TypeListLines(58)) types += "                      " + line + "\n";
    return R"(usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]

Asks a DNS server directly for the records of NAME.

  @SERVER, -s SERVER  the name server: an address (an IPv6 one also in brackets,
                      @[::1]) or a host name, with :PORT after it if you like
                      (@127.0.0.1:5353, @[::1]:5353; not after a bare IPv6
                      address)
                      (default: the first "nameserver" of /etc/resolv.conf).
                      Name several to ask each the same question at once and
                      compare their answers; they share one port
  -p PORT             port (default 53; 853 with --tls, 443 with --https)
  -t TYPE             query type, repeatable; TYPE words after NAME do the same.
                      Any case; TYPEnnn asks for any type code (0 to 65535):
)" + types + R"(                      Default A. Each type is looked up in a query of its own,
                      in the order typed.
                      AXFR and IXFR transfer the zone NAME over TCP.
  -x                  reverse lookup: NAME is an IPv4 or IPv6 address, and the
                      lookup asks PTR (or the types named) for its in-addr.arpa
                      or ip6.arpa name
  -c CLASS            IN, CH, HS, CLASSnnn or a number, any case (default IN)
  -w MS, --timeout MS the waiting time in milliseconds (default 5000; 0: no wait);
                      a zone transfer waits this long for each message
  --transfer-timeout MS
                      the longest a whole zone transfer may take (default: no
                      limit; a server that never ends it is stopped by this)
  --norecurse         do not ask for recursion
  --serial N          for IXFR: the serial of the zone copy you hold; the
                      server sends what changed since
  --noedns            the plain query; without it queries carry EDNS (an OPT
                      record) with a UDP payload size of 1232
  --bufsize N         the UDP payload size advertised (0 to 65535); a longer
                      reply over UDP is an error
  --dnssec            ask for DNSSEC records (the DO bit)
  --nsid              ask for the server's identifier (NSID)
  --cookie, --cookie=HEX
                      send a DNS cookie: a random client cookie, or HEX (8
                      bytes, or 16 to 40 with a server cookie behind them)
  --subnet ADDR/LEN   the client subnet to answer for (192.0.2.0/24, 2001:db8::/32)
  --padding, --padding=BLOCK
                      pad the query to a multiple of 128 bytes, or of BLOCK
                      (1 to 512)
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
  --nssearch          ask the server for the NS records of the zone NAME and
                      their addresses, then each name server for the zone's
                      SOA; serials that differ are flagged
  --repeat N          ask N times; a line per try, then min, average and max
                      time and the loss
  -f FILE             a lookup per line of FILE ("-": standard input): a name,
                      then types and options; the command line's options apply
                      to every line
  --idnout            show names in Unicode instead of A-labels (xn--...)
  --color WHEN        colour: auto (on a terminal, unless NO_COLOR is set),
                      always (for a pager such as less -R) or never
  --list-types        the query types, one a line
  -h, --help          this text
  --version           the program's version

Options may come before or after NAME; "--" ends the options. NAME "." is the root.
A NAME in Unicode is sent in A-labels (UTS 46): bücher.example as xn--bcher-kva.example.

Output, as dig writes it: the header (";; ->>HEADER<<- opcode: QUERY, status:
NOERROR, id: N") and flags, the question, then one line per record in zone-file
form (owner. TTL CLASS TYPE DATA), in reply order, under a comment line per
section (";; ANSWER SECTION:" and so on), and the footer: query time, server
with port and transport (UDP, or TCP after a truncated answer), when, size. A
reply with an error status (NXDOMAIN, SERVFAIL, REFUSED, ...) is shown too.
On a terminal the columns are aligned and types and status coloured.
Data not decoded whole, and types without a decoder, are written as
TYPEnnn \# LENGTH HEX; bytes outside printable ASCII in names and strings as \DDD.
The reply's OPT record (EDNS) is shown as dig's ";; OPT PSEUDOSECTION:" lines
between the header and the question, not as a record.
--json: the header, question and records under the member names of RFC 8427,
records in "answerRRs", "authorityRRs" and "additionalRRs", each with its
"section", its "className" and every field its class decodes; "transport"
and "queryTimeMs" say how and how fast the reply came; the OPT record's data
are in "EDNS".

Exit status:
  0    the lookup ran, with or without records
  1    bad usage, no server to ask, or a name that no query can carry
  2    the lookup failed: the server reported an error (NXDOMAIN, SERVFAIL,
       REFUSED, ...), the reply was malformed or answers another query, or a
       socket failed (the error on stderr; with --tls and --https also a
       failed handshake, a certificate not accepted, an HTTP status other
       than 200)
  3    no complete reply within the waiting time, or a zone transfer not done
       within --transfer-timeout
  4    several servers were asked and those that replied differ, or --nssearch
       found serials that differ
  130  interrupted by Ctrl-C
With several types, servers or batch lines, the worst status counts.
)";
}

}  // namespace quenvar::cli
