#include "OptionParser.h"

#include <algorithm>
#include <limits>

#include "Base64.h"
#include "DohMessage.h"
#include "Exceptions.h"
#include "IdQuenvar.h"
#include "QuotedText.h"
#include "Decimal.h"
#include "ServerText.h"

namespace quenvar::cli {

namespace {

bool AsksForATransfer(const std::vector<std::uint16_t>& types) {
    return std::any_of(types.begin(), types.end(), [](std::uint16_t type) {
        return type == QueryTypeCode(qtAXFR) || type == QueryTypeCode(qtIXFR);
    });
}

// A class written where a name could stand: IN, CH, HS or CLASSnnn, any
// case. A bare number is no class here; it may well be a name.
std::optional<std::uint16_t> ClassWord(const std::string& word) {
    if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return ClassFromWord(word);
}

// The longest number of UDP sends a lookup takes: enough for any real
// network, and a bound on how long a wrong value can keep a run busy.
constexpr std::int64_t MaxUdpTries = 100;

// A message from the library's readers (of a URL, a key file) as one line
// of printable ASCII: a byte outside it as \DDD, as QuotedText writes them,
// so that no control sequence of a user's word reaches the terminal.
std::string PrintableMessage(const std::string& message) {
    std::string text;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
            continue;
        }
        text += '\\';
        text += static_cast<char>('0' + byte / 100);
        text += static_cast<char>('0' + byte / 10 % 10);
        text += static_cast<char>('0' + byte % 10);
    }
    return text;
}

// The reader's message with the user's word in it quoted as every usage
// error quotes one (QuotedText): in place of the word as the reader wrote it,
// bare or between single quotes.
std::string MessageQuoting(const std::string& message, const std::string& word) {
    std::string text = message;
    if (!word.empty()) {
        const std::string quoted = "'" + word + "'";
        if (const auto at = text.find(quoted); at != std::string::npos) text.replace(at, quoted.size(), QuotedText(word));
        else if (const auto bare = text.find(word); bare != std::string::npos) text.replace(bare, word.size(), QuotedText(word));
    }
    return PrintableMessage(text);
}

}  // namespace

TOptionParser::TOptionParser(const std::vector<std::string>& arguments, std::size_t defaultWords)
    : arguments_(arguments), defaultWords_(std::min(defaultWords, arguments.size())) {}

TOptionParser::TOptionParser(const std::vector<std::string>& arguments, const TCliOptions& commandLine)
    : arguments_(arguments), run_(commandLine), inBatchLine_(true),
      // A port the command line chose stays; one it took from its
      // transport follows the line's transport.
      portFollowsTransport_(commandLine.Port == DefaultPort(commandLine.Transport)) {
    run_.BatchFile.reset();
    all_.Options = commandLine;
    all_.Options.BatchFile.reset();
}

bool TOptionParser::Stopped() const { return run_.Help || run_.Version || run_.ListTypes || run_.ListOptions; }

std::vector<TCliOptions> TOptionParser::Parse() {
    while (next_ < defaultWords_ && !Stopped()) TakeDefaultWord(arguments_[next_++]);
    if (defaultWords_ > 0) EndOfDefaults();
    while (next_ < arguments_.size() && !Stopped()) TakeWord(arguments_[next_++]);
    if (Stopped()) return {WithRunSettings(Settings())};
    ApplyTransport();
    if (run_.BatchFile) {
        // Each line names its own lookups, over this transport and port.
        CheckBatch();
        TCliOptions options = WithRunSettings(all_.Options);
        CheckEdnsOptions(options.Edns);
        return {options};
    }
    if (questions_.empty()) {
        std::string message = "no NAME to look up";
        if (typeWordTaken_)
            message += " (" + QuotedText(*typeWordTaken_) + " was taken as a type or class; -q " + *typeWordTaken_ +
                       " or " + *typeWordTaken_ + ". asks for that name)";
        throw EUsageError(message);
    }
    std::vector<TCliOptions> questions;
    for (const TQuestion& question : questions_) questions.push_back(Finish(question));
    return questions;
}

// A word of the options file: an error in it says where it stands.
void TOptionParser::TakeDefaultWord(const std::string& word) {
    try {
        TakeWord(word);
    } catch (const EUsageError& error) {
        throw EUsageError(std::string("in the options file: ") + error.what());
    }
}

// The options file sets defaults, not a question: what it chose may be
// chosen again, differently, by the command line.
void TOptionParser::EndOfDefaults() {
    if (!questions_.empty()) throw EUsageError("in the options file: a NAME; the file holds options only");
    if (optionsEnded_) throw EUsageError("in the options file: \"--\"; the file holds options only");
    familySeen_ = false;
    transportSeen_ = false;
    all_.FormatSeen = false;
    serversAreDefaults_ = serverSeen_;
    serverSeen_ = false;
    portFrom_ = PortFrom::None;
    portFollowsTransport_ = run_.Port == DefaultPort(run_.Transport);
}

void TOptionParser::TakeWord(const std::string& word) {
    if (optionsEnded_) return TakePositional(word);
    if (word == "--") {
        optionsEnded_ = true;
    } else if (word.starts_with("@")) {
        SetServer(word.substr(1), "@SERVER");
    } else if ((word.size() > 1 && word.starts_with("-")) || word.starts_with("+")) {
        TakeOption(word);
    } else {
        TakePositional(word);
    }
}

// An option word: its name, a value written into it ("-p5353",
// "--timeout=100", "+bufsize=4096"), and the row it names.
void TOptionParser::TakeOption(const std::string& word) {
    std::string name = word;
    std::optional<std::string> attached;
    if (word.starts_with("--") || word.starts_with("+")) {
        const auto equals = word.find('=');
        if (equals != std::string::npos) {
            name = word.substr(0, equals);
            attached = word.substr(equals + 1);
        }
    } else if (word.size() > 2) {
        name = word.substr(0, 2);
        attached = word.substr(2);
    }
    const auto match = FindOption(name);
    if (!match) throw EUsageError("unknown option " + QuotedText(word));
    const TOptionRow& row = *match->Row;

    TOptionUse use{word, std::string(row.Long.empty() ? row.Short.front() : row.Long.front()), std::nullopt, match->On};
    const bool plus = word.starts_with("+");
    const bool takesValue = match->On && row.Value != TOptionValue::None;
    if (attached && !takesValue) throw EUsageError("unknown option " + QuotedText(word));
    if (takesValue && row.Value == TOptionValue::Required) {
        if (plus && !attached)
            throw EUsageError(name + " needs a value (" + name + "=" + std::string(row.Placeholder) + ")");
        use.Value = ValueOf(name, attached);
    } else {
        use.Value = attached;
    }
    row.Apply(*this, use);
}

// The value of an option: written into the same word or the next argument.
std::string TOptionParser::ValueOf(const std::string& name, const std::optional<std::string>& attached) {
    if (attached) return *attached;
    if (next_ >= arguments_.size()) throw EUsageError("option " + name + " needs a value");
    return arguments_[next_++];
}

// A word that names a type or a class is one, as dig reads it ("a", "ns",
// "in" too); any other word is a name and begins a question.
void TOptionParser::TakePositional(const std::string& word) {
    if (const auto type = TypeCodeFromWord(word)) {
        typeWordTaken_ = typeWordTaken_.value_or(word);
        return AddOnce(*type);
    }
    if (const auto queryClass = ClassWord(word)) {
        typeWordTaken_ = typeWordTaken_.value_or(word);
        Settings().QueryClass = *queryClass;
        return;
    }
    StartQuestion(word);
}

TCliOptions& TOptionParser::Settings() { return questions_.empty() ? all_.Options : questions_.back().Options; }

void TOptionParser::StartQuestion(const std::string& name) {
    TQuestion question;
    question.Options = all_.Options;
    // "." is the root, which the resolver asks for with the empty name
    // (it would encode "." as an empty label plus the end of the name).
    question.Options.Name = name == "." ? "" : name;
    questions_.push_back(std::move(question));
}

// -x: the question asks for the records of an address's reverse-lookup
// name, PTR unless types are named.
void TOptionParser::StartReverseQuestion(const std::string& address) {
    StartQuestion(address);
    questions_.back().Reverse = true;
}

// Types are looked up in the order typed; a type named twice, once.
void TOptionParser::AddOnce(std::uint16_t type) {
    std::vector<std::uint16_t>& types = questions_.empty() ? all_.Types : questions_.back().Types;
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
}

void TOptionParser::AddType(const std::string& word) {
    const auto type = TypeCodeFromWord(word);
    if (!type) throw EUsageError(QuotedText(word) + " is not a query type");
    AddOnce(*type);
}

void TOptionParser::SetClass(const std::string& word) {
    const auto queryClass = ClassFromWord(word);
    if (!queryClass) throw EUsageError(QuotedText(word) + " is not a class (IN, CH, HS or a number up to 65535)");
    Settings().QueryClass = *queryClass;
}

// Each server named is asked the same question; one named twice, once.
// A server may carry its port ("host#port", "host:port", "[IPv6]:port"); a
// port given there and with -p as well is one too many, and all servers share one.
void TOptionParser::SetServer(const std::string& server, const std::string& how) {
    if (server.empty()) throw EUsageError(how + " needs a server name or address");
    TServerText parsed;
    try {
        parsed = ParseServerText(server);
    } catch (const EConvertError& error) {
        throw EUsageError(PrintableMessage(error.what()));
    }
    if ((inBatchLine_ || serversAreDefaults_) && !serverSeen_) run_.Servers.clear();
    serverSeen_ = true;
    if (std::find(run_.Servers.begin(), run_.Servers.end(), parsed.Host) == run_.Servers.end())
        run_.Servers.push_back(parsed.Host);
    if (parsed.Port) TakePort(*parsed.Port, PortFrom::Server);
}

void TOptionParser::SetPort(const std::string& text) {
    const auto port = PortFromText(text);
    if (!port) throw EUsageError(NotAPortText(text));
    TakePort(*port, PortFrom::Option);
}

// A later -p replaces an earlier one, as every option does.
void TOptionParser::TakePort(int port, PortFrom from) {
    if (portFrom_ != PortFrom::None && portFrom_ != from)
        throw EUsageError("the port is given twice: after the server and with -p");
    if (portFrom_ == PortFrom::Server && run_.Port != port)
        throw EUsageError("servers asked together share one port: " + std::to_string(run_.Port) + " and " +
                          std::to_string(port));
    portFrom_ = from;
    run_.Port = port;
}

void TOptionParser::SetTransport(TTransport transport) {
    if (transportSeen_ && run_.Transport != transport) throw EUsageError("--tcp, --tls, --https and --quic exclude each other");
    transportSeen_ = true;
    run_.Transport = transport;
}

// +notcp undoes +tcp; it leaves TLS and HTTPS as they are.
void TOptionParser::SetTcp(bool on) {
    if (on) return SetTransport(TTransport::TCP);
    if (run_.Transport != TTransport::TCP) return;
    run_.Transport = TTransport::UDP;
    transportSeen_ = false;
}

// +noquic undoes +quic, as +notcp does +tcp.
void TOptionParser::SetQuic(bool on) {
    if (on) return SetTransport(TTransport::QUIC);
    if (run_.Transport != TTransport::QUIC) return;
    run_.Transport = TTransport::UDP;
    transportSeen_ = false;
}

void TOptionParser::SetHttps(const std::optional<std::string>& url) {
    SetTransport(TTransport::HTTPS);
    if (!url) return;
    if (!run_.HttpsUrl.empty() && run_.HttpsUrl != *url)
        throw EUsageError("one URL per lookup: " + QuotedText(run_.HttpsUrl) + " and " + QuotedText(*url));
    try {
        ParseHttpsUrl(*url);
    } catch (const EIdQuenvarError& error) {
        throw EUsageError(MessageQuoting(error.what(), *url));
    }
    run_.HttpsUrl = *url;
}

void TOptionParser::SetHttpsGet() {
    SetTransport(TTransport::HTTPS);
    run_.HttpsGet = true;
}

void TOptionParser::SetTlsOption(const std::string& name, std::string TTlsSettings::*setting,
                                 const std::string& value) {
    std::string& current = run_.Tls.*setting;
    if (value.empty()) throw EUsageError(name + " needs a value");
    if (!current.empty() && current != value) throw EUsageError("one " + name + " per lookup");
    current = value;
    tlsOptionSeen_ = name;
}

// A pin is the base64 of a SHA-256 digest: 32 bytes.
void TOptionParser::AddPin(const std::string& text) {
    const auto digest = Base64Decode(text);
    if (!digest || digest->size() != 32)
        throw EUsageError(QuotedText(text) + " is not a --tls-pin: the base64 of a SHA-256 digest (44 characters)");
    run_.Tls.Pins.push_back(text);
    tlsOptionSeen_ = "--tls-pin";
}

void TOptionParser::SetInsecure() {
    run_.Tls.Insecure = true;
    tlsOptionSeen_ = "--tls-insecure";
}

void TOptionParser::SetTransferWithoutAlpn() {
    run_.Tls.TransferWithoutAlpn = true;
    tlsOptionSeen_ = "--tls-no-alpn";
}

void TOptionParser::SetFamily(TIdIPVersion family) {
    if (familySeen_ && run_.IPVersion != family) throw EUsageError("-4 and -6 exclude each other");
    familySeen_ = true;
    run_.IPVersion = family;
    run_.FamilyGiven = true;
}

void TOptionParser::SetRootHints(const std::string& path) {
    if (path.empty()) throw EUsageError("--root-hints needs a file name");
    run_.RootHintsFile = path;
}

void TOptionParser::SetTrustAnchor(const std::string& path) {
    if (path.empty()) throw EUsageError("--trust-anchor needs a file name");
    Settings().TrustAnchorFile = path;
}

void TOptionParser::SetBatchFile(const std::string& path) {
    if (inBatchLine_) throw EUsageError("-f goes on the command line, not in a batch file");
    if (path.empty()) throw EUsageError("-f needs a file name (\"-\" for standard input)");
    run_.BatchFile = path;
}

void TOptionParser::SetParallel(const std::string& text) {
    if (inBatchLine_) throw EUsageError("--parallel goes on the command line, not in a batch file");
    const auto count = DecimalInRange(text, 1, 256);
    if (!count) throw EUsageError(QuotedText(text) + " is not a number of lookups at once (1 to 256)");
    run_.Parallel = static_cast<int>(*count);
}

void TOptionParser::SetColour(const std::string& word) {
    if (word == "auto") run_.Colour = TColourChoice::Auto;
    else if (word == "always") run_.Colour = TColourChoice::Always;
    else if (word == "never") run_.Colour = TColourChoice::Never;
    else throw EUsageError(QuotedText(word) + " is not a colour choice (auto, always or never)");
}

// The key's text holds its secret: no message quotes it, only what the
// key reader says is wrong.
void TOptionParser::SetTsigFromText(const std::string& text) {
    try {
        run_.Tsig = TsigKeyFromText(text);
    } catch (const EConvertError& error) {
        throw EUsageError("-y: " + PrintableMessage(error.what()));
    }
}

void TOptionParser::SetTsigFromFile(const std::string& path) {
    try {
        run_.Tsig = TsigKeyFromFile(path);
    } catch (const EConvertError& error) {
        throw EUsageError("-k: " + MessageQuoting(error.what(), path));
    }
}

void TOptionParser::Stop(bool TCliOptions::*what) { run_.*what = true; }

void TOptionParser::SetFormat(TOutputFormat format, bool on) {
    TQuestion& question = questions_.empty() ? all_ : questions_.back();
    if (!on) {
        // +noshort, +nojson: back to dig's layout, if that form was chosen.
        if (question.Options.Format == format) question.Options.Format = TOutputFormat::ZoneFile;
        question.FormatSeen = false;
        return;
    }
    if (question.FormatSeen && question.Options.Format != format)
        throw EUsageError("--json, --short and --window exclude each other");
    question.FormatSeen = true;
    question.Options.Format = format;
}

// The EDNS options: their values are taken by TakeEdnsOption, their +no
// forms turn off what the option turns on.
void TOptionParser::SetEdns(const TOptionUse& use) {
    TCliEdns& edns = Settings().Edns;
    if (use.Name == "--edns") {
        if (!use.On) return void(edns.NoEdns = true);
        if (use.Value && *use.Value != "0")
            throw EUsageError(QuotedText(*use.Value) + " is not an EDNS version quenvar-cli sends (0)");
        edns.NoEdns = false;
        return;
    }
    if (use.On) {
        const std::string value = use.Value.value_or("");
        TakeEdnsOption(use.Name, use.Value, [&] { return value; }, edns);
        return;
    }
    if (use.Name == "--dnssec") edns.Settings.DnssecOk = false;
    else if (use.Name == "--nsid") edns.Settings.Nsid = false;
    else if (use.Name == "--padding") edns.Settings.PaddingBlock = 0;
    else if (use.Name == "--cookie") {
        edns.Settings.Cookie = false;
        edns.Cookie.clear();
    }
}

// +all and +noall: every part of dig's layout that the section, comment,
// statistics and command switches choose, at once.
void TOptionParser::SetAllParts(bool on) {
    TLayoutChoices& layout = Settings().Layout;
    layout.Comments = layout.Question = layout.Answer = layout.Authority = layout.Additional = on;
    layout.Stats = layout.Cmd = on;
}

void TOptionParser::SetWaitingTime(const std::string& text) {
    const auto ms = DecimalInRange(text, 0, std::numeric_limits<std::int32_t>::max());
    if (!ms) throw EUsageError(QuotedText(text) + " is not a waiting time in milliseconds (0 or more)");
    Settings().WaitingTime = static_cast<std::int32_t>(*ms);
}

// +time=S: dig counts the waiting time in seconds.
void TOptionParser::SetWaitingSeconds(const std::string& text) {
    const auto seconds = DecimalInRange(text, 0, std::numeric_limits<std::int32_t>::max() / 1000);
    if (!seconds) throw EUsageError(QuotedText(text) + " is not a waiting time in seconds (0 or more)");
    Settings().WaitingTime = static_cast<std::int32_t>(*seconds * 1000);
}

// +tries=N sends N times; +retry=N retries N times after the first send.
void TOptionParser::SetTries(const std::string& text, int extra) {
    const auto count = DecimalInRange(text, 1 - extra, MaxUdpTries - extra);
    if (!count)
        throw EUsageError(QuotedText(text) + " is not a number of " + (extra ? "retries (0 to " : "tries (1 to ") +
                          std::to_string(MaxUdpTries - extra) + ")");
    Settings().UdpTries = static_cast<int>(*count) + extra;
}

void TOptionParser::SetTransferTimeLimit(const std::string& text) {
    const auto ms = DecimalInRange(text, 1, std::numeric_limits<std::int32_t>::max());
    if (!ms) throw EUsageError(QuotedText(text) + " is not a transfer time limit in milliseconds (1 or more)");
    Settings().TransferTimeLimit = static_cast<std::int32_t>(*ms);
}

void TOptionParser::SetSerial(const std::string& text) {
    const auto serial = DecimalInRange(text, 0, std::numeric_limits<std::uint32_t>::max());
    if (!serial) throw EUsageError(QuotedText(text) + " is not a serial (0 to 4294967295)");
    Settings().Serial = static_cast<std::uint32_t>(*serial);
}

void TOptionParser::SetRepeat(const std::string& text) {
    const auto count = DecimalInRange(text, 1, 1000000);
    if (!count) throw EUsageError(QuotedText(text) + " is not a repeat count (1 to 1000000)");
    Settings().Repeat = static_cast<int>(*count);
}

// The checks of TLS fit TLS, HTTPS and QUIC only, and --tls-insecure, which would
// silently undo the others, excludes them. Pins and a CA file add up: both
// must hold. Without -p, the transport's port.
void TOptionParser::ApplyTransport() {
    const TTransport transport = run_.Transport;
    const bool encrypted =
        transport == TTransport::TLS || transport == TTransport::HTTPS || transport == TTransport::QUIC;
    if (!encrypted && !tlsOptionSeen_.empty())
        throw EUsageError(tlsOptionSeen_ + " goes with --tls, --https or --quic");
    const TTlsSettings& tls = run_.Tls;
    if (tls.Insecure && (!tls.Pins.empty() || !tls.CAFile.empty()))
        throw EUsageError("--tls-insecure checks nothing: it excludes --tls-ca and --tls-pin");

    const bool portOpen = portFrom_ == PortFrom::None && portFollowsTransport_;
    if (transport == TTransport::HTTPS && !run_.HttpsUrl.empty()) {
        // The URL names the server when @SERVER does not, and the port when -p does not.
        const THttpsUrl url = ParseHttpsUrl(run_.HttpsUrl);
        if (run_.Servers.empty()) run_.Servers = {url.Host};
        if (portOpen) run_.Port = url.Port;
    } else if (portOpen) {
        run_.Port = DefaultPort(transport);
    }
}

// A batch file brings the names, so NAME, types and -x belong on its lines.
void TOptionParser::CheckBatch() const {
    if (!questions_.empty() || !all_.Types.empty())
        throw EUsageError("with -f the names and types come from the file's lines, not the command line");
    const TCliOptions& options = all_.Options;
    if (options.Repeat > 1 && run_.Servers.size() > 1) throw EUsageError("--repeat asks one server; name one");
    if (options.NsSearch && transportSeen_)
        throw EUsageError(
            "--nssearch asks the name servers over UDP; it takes no --tcp, --tls, --https or --quic");
}

// The connection's settings, from wherever on the line they were written.
TCliOptions TOptionParser::WithRunSettings(TCliOptions question) const {
    question.Servers = run_.Servers;
    question.Port = run_.Port;
    question.Transport = run_.Transport;
    question.HttpsUrl = run_.HttpsUrl;
    question.HttpsGet = run_.HttpsGet;
    question.Tls = run_.Tls;
    question.Tsig = run_.Tsig;
    question.IPVersion = run_.IPVersion;
    question.FamilyGiven = run_.FamilyGiven;
    question.RootHintsFile = run_.RootHintsFile;
    question.BatchFile = run_.BatchFile;
    question.Parallel = run_.Parallel;
    question.Colour = run_.Colour;
    question.Help = run_.Help;
    question.Version = run_.Version;
    question.ListTypes = run_.ListTypes;
    question.ListOptions = run_.ListOptions;
    return question;
}

// The types named before the first name hold for every question, and those
// named after its name join them, each once; without any, A (PTR for -x).
TCliOptions TOptionParser::Finish(TQuestion question) const {
    TCliOptions options = WithRunSettings(std::move(question.Options));
    std::vector<std::uint16_t> types = all_.Types;
    for (const std::uint16_t type : question.Types)
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    if (question.Reverse) {
        const auto reverseName = ReverseLookupName(options.Name);
        if (!reverseName) throw EUsageError("-x needs an IPv4 or IPv6 address, not " + QuotedText(options.Name));
        options.Name = *reverseName;
        options.Types = {QueryTypeCode(qtPTR)};
    }
    if (!types.empty()) options.Types = types;
    CheckEdnsOptions(options.Edns);
    CheckQuestion(options, question);
    return options;
}

// --nssearch and --repeat ask one way each, zone transfers one server; an
// IXFR query tells the server the serial held, which means nothing to any
// other query.
void TOptionParser::CheckQuestion(const TCliOptions& options, const TQuestion& question) const {
    if (options.NsSearch && (!question.Types.empty() || !all_.Types.empty() || question.Reverse))
        throw EUsageError("--nssearch asks for the SOA of the zone NAME; it takes no types and no -x");
    if (options.NsSearch && options.Repeat > 1) throw EUsageError("--nssearch and --repeat exclude each other");
    if (options.NsSearch && transportSeen_)
        throw EUsageError(
            "--nssearch asks the name servers over UDP; it takes no --tcp, --tls, --https or --quic");
    if (options.NsSearch && options.Servers.size() > 1)
        throw EUsageError("--nssearch asks one server for the zone's name servers; name one");
    CheckTrace(options);
    if (options.Repeat > 1 && options.Servers.size() > 1) throw EUsageError("--repeat asks one server; name one");
    const bool transfer = AsksForATransfer(options.Types);
    if (transfer && options.Servers.size() > 1) throw EUsageError("a zone transfer asks one server; name one");
    if (transfer && options.Repeat > 1) throw EUsageError("--repeat does not repeat zone transfers");
    if (transfer && options.Transport == TTransport::HTTPS)
        throw EUsageError("zone transfers do not go over HTTPS: use --tls, --quic or TCP");

    const auto& types = options.Types;
    const bool ixfr = std::find(types.begin(), types.end(), QueryTypeCode(qtIXFR)) != types.end();
    if (ixfr && !options.Serial) throw EUsageError("IXFR needs --serial N, the serial of the zone copy you hold");
    if (!ixfr && options.Serial) throw EUsageError("--serial goes with IXFR only");
}

// A trace asks the zones' own name servers, which speak plain DNS over UDP
// and TCP, one question of one type at a time down from the root; where it
// starts is either one priming server or a root hints file.
void TOptionParser::CheckTrace(const TCliOptions& options) const {
    if (!options.Validate && !options.TrustAnchorFile.empty()) throw EUsageError("--trust-anchor goes with --validate");
    if (options.Validate && options.Trace)
        throw EUsageError("--validate asks the server named by @SERVER (or the system's); with --trace it is not yet "
                          "supported");
    if (options.Validate && AsksForATransfer(options.Types)) throw EUsageError("--validate checks a lookup, not a zone transfer");
    if (!options.Trace) {
        if (!options.RootHintsFile.empty()) throw EUsageError("--root-hints goes with --trace");
        return;
    }
    if (options.Transport == TTransport::TLS || options.Transport == TTransport::HTTPS ||
        options.Transport == TTransport::QUIC)
        throw EUsageError(
            "--trace asks the zones' name servers, which speak UDP and TCP only: it takes no --tls, --https or --quic");
    if (options.Servers.size() > 1) throw EUsageError("--trace asks one server for the root servers; name one");
    if (!options.Servers.empty() && !options.RootHintsFile.empty())
        throw EUsageError("--trace starts at @SERVER's root servers or at those of --root-hints, not both");
    if (options.NsSearch) throw EUsageError("--trace and --nssearch exclude each other");
    if (options.Repeat > 1) throw EUsageError("--trace and --repeat exclude each other");
    if (options.Tsig) throw EUsageError("--trace asks servers that hold no key of yours: it takes no -y or -k");
    if (options.Format == TOutputFormat::Window) throw EUsageError("--window shows one lookup, not a trace");
    if (AsksForATransfer(options.Types)) throw EUsageError("--trace follows a lookup, not a zone transfer");
}

}  // namespace quenvar::cli
