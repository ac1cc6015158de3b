/*
 * Holds the table of every option the command line accepts and turns that one table into word
 * lookup, help text and a machine-readable list. A word goes through FindOption, which yields a
 * pointer to a row and whether the plain or the "no" form was typed; the row's function then calls
 * a setter on the parser. Words starting with + take a separate path, where a unique beginning is
 * enough and dig's words missing here are refused by name. OptionTag, OptionHelpLines and
 * OptionListLines walk the same rows in table order, so a new row shows up in matching, help and
 * list together. The matches point into the table, which is constant and lives as long as the
 * program.
 */
#include "OptionTable.h"

#include <algorithm>
#include <utility>

#include "OptionParser.h"
#include "Options.h"
#include "QuotedText.h"

namespace quenvar::cli {

namespace {

using V = TOptionValue;
using H = TCompletionHint;
using P = TOptionParser;
using U = TOptionUse;

// The value of an option that requires one; TakeOption has made sure it is there.
const std::string& Value(const U& use) { return *use.Value; }

// A layout switch: +[no]answer and the like, each one member of TLayoutChoices.
template <bool TLayoutChoices::*Part>
void SetPart(P& parser, const U& use) {
    // Settings() is asked at the moment the option is read, so the switch lands on whatever
    // question is current then. The member is a template argument, which lets each layout row name
    // a plain function instead of writing its own lambda.
    parser.Settings().Layout.*Part = use.On;
}

// The fields of a row are, in order: short names, long names, + words, whether a "no" form exists,
// whether a value is taken, its placeholder, the completion hint, the hint's words, the help, the
// setter call and a ready-made tag. A setter may call Value(u) only in a row marked V::Required,
// because an empty optional must not be dereferenced; rows with an optional value pass on u or
// u.Value instead. The order of rows is the order of the help and of the list. The vector is
// filled during static initialisation, so other static initialisers must not rely on it.
const std::vector<TOptionRow> Rows = {
    {{"-s"}, {}, {}, false, V::Required, "SERVER", H::Host, {},
     "the name server: an address (an IPv6 one also in brackets,\n"
     "@[::1]) or a host name, with #PORT or :PORT after it if\n"
     "you like (@127.0.0.1#5353, @[::1]:5353, @::1#5353)\n"
     "(default: the first \"nameserver\" of /etc/resolv.conf).\n"
     "Name several to ask each the same question at once and\n"
     "compare their answers; they share one port",
     [](P& p, const U& u) { p.SetServer(Value(u), "-s"); }, "@SERVER, -s SERVER"},
    {{"-p"}, {"--port"}, {}, false, V::Required, "PORT", H::Value, {},
     "port (default 53; 853 with --tls, 443 with --https)",
     [](P& p, const U& u) { p.SetPort(Value(u)); }, {}},
    {{"-q"}, {"--name"}, {}, false, V::Required, "NAME", H::Value, {},
     "the name to look up, even one that is also a type or class\n"
     "word (-q a, -q in); begins a question, as NAME does",
     [](P& p, const U& u) { p.StartQuestion(Value(u)); }, {}},
    {{"-t"}, {"--type"}, {}, false, V::Required, "TYPE", H::Type, {},
     "query type, repeatable; TYPE words after NAME do the same.\n"
     "Any case; TYPEnnn asks for any type code (0 to 65535):\n"
     "{types}\n"
     "Default A. Each type is looked up in a query of its own,\n"
     "in the order typed.\n"
     "AXFR and IXFR transfer the zone NAME over TCP.",
     [](P& p, const U& u) { p.AddType(Value(u)); }, {}},
    {{"-x"}, {"--reverse"}, {}, false, V::Required, "ADDR", H::Value, {},
     "reverse lookup: asks PTR (or the types named) for the\n"
     "in-addr.arpa or ip6.arpa name of the IPv4 or IPv6 address\n"
     "ADDR; begins a question, as NAME does",
     [](P& p, const U& u) { p.StartReverseQuestion(Value(u)); }, {}},
    {{"-c"}, {"--class"}, {}, false, V::Required, "CLASS", H::Class, {},
     "IN, CH, HS, CLASSnnn or a number, any case (default IN);\n"
     "IN, CH, HS and CLASSnnn words around NAME do the same",
     [](P& p, const U& u) { p.SetClass(Value(u)); }, {}},
    {{"-w"}, {"--timeout"}, {}, false, V::Required, "MS", H::Value, {},
     "the waiting time in milliseconds (default 5000; 0: no wait);\n"
     "a zone transfer waits this long for each message",
     [](P& p, const U& u) { p.SetWaitingTime(Value(u)); }, {}},
    {{}, {"--time"}, {"+time"}, false, V::Required, "S", H::Value, {},
     "the waiting time in seconds, as dig counts it",
     [](P& p, const U& u) { p.SetWaitingSeconds(Value(u)); }, {}},
    {{}, {"--tries"}, {"+tries"}, false, V::Required, "N", H::Value, {},
     "send a UDP query up to N times (1 to 100, default 3)\n"
     "within the waiting time",
     [](P& p, const U& u) { p.SetTries(Value(u), 0); }, {}},
    {{}, {"--retry"}, {"+retry"}, false, V::Required, "N", H::Value, {},
     "send a UDP query again up to N times after the first\n"
     "(0 to 99)",
     [](P& p, const U& u) { p.SetTries(Value(u), 1); }, {}},
    {{}, {"--transfer-timeout"}, {}, false, V::Required, "MS", H::Value, {},
     "the longest a whole zone transfer may take (default: no\n"
     "limit; a server that never ends it is stopped by this)",
     [](P& p, const U& u) { p.SetTransferTimeLimit(Value(u)); }, {}},
    {{}, {"--recurse"}, {"+recurse"}, true, V::None, {}, H::None, {},
     "ask for recursion (the RD bit; the default), or with the\n"
     "no form do not",
     [](P& p, const U& u) { p.Settings().Recursion = u.On; }, {}},
    {{}, {"--adflag"}, {"+adflag"}, true, V::None, {}, H::None, {},
     "set the AD bit in the query (the default), which asks a\n"
     "validating resolver to say whether it validated the answer\n"
     "(RFC 6840); the no form clears it",
     [](P& p, const U& u) { p.Settings().AdFlag = u.On; }, {}},
    {{}, {"--serial"}, {}, false, V::Required, "N", H::Value, {},
     "for IXFR: the serial of the zone copy you hold; the\n"
     "server sends what changed since",
     [](P& p, const U& u) { p.SetSerial(Value(u)); }, {}},
    {{}, {"--edns"}, {"+edns"}, true, V::Optional, "0", H::None, {},
     "queries carry EDNS (an OPT record, version 0) with a UDP\n"
     "payload size of 1232, the default; the no form sends the\n"
     "plain query",
     [](P& p, const U& u) { p.SetEdns(u); }, {}},
    {{}, {"--bufsize"}, {"+bufsize"}, false, V::Required, "N", H::Value, {},
     "the UDP payload size advertised (0 to 65535); a longer\n"
     "reply over UDP is an error",
     [](P& p, const U& u) { p.SetEdns(u); }, {}},
    {{}, {"--dnssec"}, {"+dnssec"}, true, V::None, {}, H::None, {},
     "ask for DNSSEC records (the DO bit)",
     [](P& p, const U& u) { p.SetEdns(u); }, {}},
    {{}, {"--nsid"}, {"+nsid"}, true, V::None, {}, H::None, {},
     "ask for the server's identifier (NSID)",
     [](P& p, const U& u) { p.SetEdns(u); }, {}},
    {{}, {"--cookie"}, {"+cookie"}, true, V::Optional, "HEX", H::Value, {},
     "send a DNS cookie: a random client cookie, or HEX (8\n"
     "bytes, or 16 to 40 with a server cookie behind them)",
     [](P& p, const U& u) { p.SetEdns(u); }, {}},
    {{}, {"--subnet"}, {"+subnet"}, false, V::Required, "ADDR/LEN", H::Value, {},
     "the client subnet to answer for (192.0.2.0/24, 2001:db8::/32)",
     [](P& p, const U& u) { p.SetEdns(u); }, {}},
    {{}, {"--padding"}, {"+padding"}, true, V::Optional, "BLOCK", H::Value, {},
     "pad the query to a multiple of 128 bytes, or of BLOCK\n"
     "(1 to 512)",
     [](P& p, const U& u) { p.SetEdns(u); }, {}},
    {{"-4"}, {}, {}, false, V::None, {}, H::None, {},
     "IPv4 for a server given by host name (the default)",
     [](P& p, const U&) { p.SetFamily(Id_IPv4); }, {}},
    {{"-6"}, {}, {}, false, V::None, {}, H::None, {},
     "IPv6 for a server given by host name",
     [](P& p, const U&) { p.SetFamily(Id_IPv6); }, {}},
    {{}, {"--tcp"}, {"+tcp", "+vc"}, true, V::None, {}, H::None, {},
     "ask over TCP instead of UDP",
     [](P& p, const U& u) { p.SetTcp(u.On); }, {}},
    {{}, {"--tls"}, {"+tls"}, false, V::None, {}, H::None, {},
     "DNS over TLS (RFC 7858), port 853 unless -p says\n"
     "otherwise; AXFR and IXFR go over TLS too (RFC 9103)",
     [](P& p, const U&) { p.SetTransport(TTransport::TLS); }, {}},
    {{}, {"--https"}, {"+https"}, false, V::Optional, "URL", H::Value, {},
     "DNS over HTTPS (RFC 8484) with HTTP/2: a POST to URL\n"
     "(default https://SERVER/dns-query, port 443); without\n"
     "@SERVER the URL's host is the server",
     [](P& p, const U& u) { p.SetHttps(u.Value); }, {}},
    {{}, {"--quic"}, {"+quic"}, true, V::None, {}, H::None, {},
     "DNS over QUIC (RFC 9250), port 853 unless -p says\n"
     "otherwise; AXFR and IXFR go over QUIC too",
     [](P& p, const U& u) { p.SetQuic(u.On); }, {}},
    {{}, {"--https-get"}, {"+https-get"}, false, V::None, {}, H::None, {},
     "DNS over HTTPS with GET ?dns= instead of POST",
     [](P& p, const U&) { p.SetHttpsGet(); }, {}},
    {{}, {"--tls-ca"}, {"+tls-ca"}, false, V::Required, "FILE", H::File, {},
     "trust the CA certificates in FILE (PEM) instead of the\n"
     "system's store",
     [](P& p, const U& u) { p.SetTlsOption("--tls-ca", &TTlsSettings::CAFile, Value(u)); }, {}},
    {{}, {"--tls-hostname"}, {"+tls-hostname"}, false, V::Required, "NAME", H::Value, {},
     "the name the server's certificate must carry, sent as SNI\n"
     "(default: SERVER, or the URL's host, when it is a name;\n"
     "an address is checked against the certificate's IP\n"
     "addresses)",
     [](P& p, const U& u) { p.SetTlsOption("--tls-hostname", &TTlsSettings::Hostname, Value(u)); }, {}},
    {{}, {"--tls-pin"}, {}, false, V::Required, "BASE64", H::Value, {},
     "accept the server by its key: the base64 SHA-256 of its\n"
     "SubjectPublicKeyInfo; repeatable. Alone it takes the place of\n"
     "the CA check; with --tls-ca both must hold",
     [](P& p, const U& u) { p.AddPin(Value(u)); }, {}},
    {{}, {"--tls-insecure"}, {}, false, V::None, {}, H::None, {},
     "check no certificate at all (a warning says so): anyone on\n"
     "the path can read and change the answers",
     [](P& p, const U&) { p.SetInsecure(); }, {}},
    {{}, {"--tls-no-alpn"}, {}, false, V::None, {}, H::None, {},
     "transfer a zone over TLS even when the server chooses no\n"
     "ALPN \"dot\", which RFC 9103 requires (servers older than it)",
     [](P& p, const U&) { p.SetTransferWithoutAlpn(); }, {}},
    {{"-y"}, {}, {}, false, V::Required, "[ALG:]NAME:SECRET", H::Value, {},
     "sign queries with a TSIG key and check the replies' (ALG\n"
     "hmac-sha256 unless named, SECRET in base64). The secret\n"
     "shows in the process list, visible to other users on the\n"
     "machine: prefer -k",
     [](P& p, const U& u) { p.SetTsigFromText(Value(u)); }, {}},
    {{"-k"}, {}, {}, false, V::Required, "FILE", H::File, {},
     "sign queries with the TSIG key of FILE (a BIND key file or\n"
     "Knot's key: section) and check the replies'",
     [](P& p, const U& u) { p.SetTsigFromFile(Value(u)); }, {}},
    {{}, {"--json"}, {"+json"}, true, V::None, {}, H::None, {},
     "the reply as JSON: one document per lookup, each on a line\n"
     "of its own (JSON Lines); see below",
     [](P& p, const U& u) { p.SetFormat(TOutputFormat::Json, u.On); }, {}},
    {{}, {"--short"}, {"+short"}, true, V::None, {}, H::None, {},
     "the data of the answer section's records only",
     [](P& p, const U& u) { p.SetFormat(TOutputFormat::Short, u.On); }, {}},
    {{}, {"--window"}, {}, false, V::None, {}, H::None, {},
     "exactly the lines that the lookup window would list",
     [](P& p, const U&) { p.SetFormat(TOutputFormat::Window, true); }, {}},
    {{}, {"--all"}, {"+all"}, true, V::None, {}, H::None, {},
     "every part of dig's layout below at once: the no form\n"
     "clears them all, for a part named after it to show alone",
     [](P& p, const U& u) { p.SetAllParts(u.On); }, {}},
    {{}, {"--comments"}, {"+comments"}, true, V::None, {}, H::None, {},
     "the header, flags, OPT pseudo-section and section headings",
     SetPart<&TLayoutChoices::Comments>, {}},
    {{}, {"--question"}, {"+question"}, true, V::None, {}, H::None, {},
     "the question section", SetPart<&TLayoutChoices::Question>, {}},
    {{}, {"--answer"}, {"+answer"}, true, V::None, {}, H::None, {},
     "the answer section's records", SetPart<&TLayoutChoices::Answer>, {}},
    {{}, {"--authority"}, {"+authority"}, true, V::None, {}, H::None, {},
     "the authority section's records", SetPart<&TLayoutChoices::Authority>, {}},
    {{}, {"--additional"}, {"+additional"}, true, V::None, {}, H::None, {},
     "the additional section's records", SetPart<&TLayoutChoices::Additional>, {}},
    {{}, {"--stats"}, {"+stats"}, true, V::None, {}, H::None, {},
     "the footer: query time, server, when, size", SetPart<&TLayoutChoices::Stats>, {}},
    {{}, {"--cmd"}, {"+cmd"}, true, V::None, {}, H::None, {},
     "a first line that echoes the command (off by default)", SetPart<&TLayoutChoices::Cmd>, {}},
    {{}, {"--show-class"}, {"+class"}, true, V::None, {}, H::None, {},
     "the CLASS column of each record", SetPart<&TLayoutChoices::ShowClass>, {}},
    {{}, {"--ttlid"}, {"+ttlid"}, true, V::None, {}, H::None, {},
     "the TTL column of each record", SetPart<&TLayoutChoices::ShowTtl>, {}},
    {{}, {"--multiline"}, {"+multiline"}, true, V::None, {}, H::None, {},
     "long records across lines, with comments (off by default)",
     SetPart<&TLayoutChoices::Multiline>, {}},
    {{}, {"--qr"}, {"+qr"}, true, V::None, {}, H::None, {},
     "the query sent too, laid out as a reply is (off by\n"
     "default)", SetPart<&TLayoutChoices::ShowQuery>, {}},
    {{}, {"--nssearch"}, {"+nssearch"}, false, V::None, {}, H::None, {},
     "ask the server for the NS records of the zone NAME and\n"
     "their addresses, then each name server for the zone's\n"
     "SOA; serials that differ are flagged",
     [](P& p, const U&) { p.Settings().NsSearch = true; }, {}},
    {{}, {"--trace"}, {"+trace"}, true, V::None, {}, H::None, {},
     "follow the delegations down from the root servers to NAME,\n"
     "asking every server of every zone on the way (without\n"
     "recursion) and flagging where they disagree, are lame or\n"
     "have wrong glue. @SERVER (an address) is asked for the\n"
     "root servers first (\". NS\"); -p is the port of every\n"
     "server",
     [](P& p, const U& u) { p.Settings().Trace = u.On; }, {}},
    {{}, {"--validate"}, {}, false, V::None, {}, H::None, {},
     "check the answer's DNSSEC chain from the trust anchor down,\n"
     "its records asked of the server with DO and CD set; a\n"
     "line per link, then \";; VALIDATION: secure\", \"insecure\"\n"
     "or \"bogus\" with the reason (exit status 5 for bogus)",
     [](P& p, const U&) { p.Settings().Validate = true; }, {}},
    {{}, {"--trust-anchor"}, {}, false, V::Required, "FILE", H::File, {},
     "where --validate's chain starts: DS or DNSKEY records in\n"
     "zone-file form, of any zone (default\n"
     "/usr/share/dns/root.key, or root.ds)",
     [](P& p, const U& u) { p.SetTrustAnchor(Value(u)); }, {}},
    {{}, {"--root-hints"}, {}, false, V::Required, "FILE", H::File, {},
     "where --trace starts without @SERVER: the root servers\n"
     "of FILE, in zone-file form (default\n"
     "/usr/share/dns/root.hints)",
     [](P& p, const U& u) { p.SetRootHints(Value(u)); }, {}},
    {{}, {"--repeat"}, {}, false, V::Required, "N", H::Value, {},
     "ask N times; a line per try, then min, average and max\n"
     "time and the loss",
     [](P& p, const U& u) { p.SetRepeat(Value(u)); }, {}},
    {{"-f"}, {}, {}, false, V::Required, "FILE", H::File, {},
     "a lookup per line of FILE (\"-\": standard input): a name,\n"
     "then types and options; the command line's options apply\n"
     "to every line",
     [](P& p, const U& u) { p.SetBatchFile(Value(u)); }, {}},
    {{}, {"--parallel"}, {}, false, V::Required, "N", H::Value, {},
     "with -f over UDP: up to N lookups (1 to 256) in flight to\n"
     "the server at once, each on its own socket; output stays\n"
     "in the order of the lines",
     [](P& p, const U& u) { p.SetParallel(Value(u)); }, {}},
    {{}, {"--idnout"}, {"+idnout"}, true, V::None, {}, H::None, {},
     "show names in Unicode instead of A-labels (xn--...)",
     [](P& p, const U& u) { p.Settings().IdnOut = u.On; }, {}},
    {{}, {"--color", "--colour"}, {}, false, V::Required, "WHEN", H::Words, "auto always never",
     "colour: auto (on a terminal, unless NO_COLOR is set),\n"
     "always (for a pager such as less -R) or never",
     [](P& p, const U& u) { p.SetColour(Value(u)); }, {}},
    {{"-r"}, {}, {}, false, V::None, {}, H::None, {},
     "taken for dig's sake and changes nothing: ~/.digrc is\n"
     "never read",
     [](P&, const U&) {}, {}},
    {{}, {"--list-types"}, {}, false, V::None, {}, H::None, {},
     "the query types, one a line",
     [](P& p, const U&) { p.Stop(&TCliOptions::ListTypes); }, {}},
    {{}, {"--list-options"}, {}, false, V::None, {}, H::None, {},
     "the option words, one a line with what its value is (for\n"
     "shell completion)",
     [](P& p, const U&) { p.Stop(&TCliOptions::ListOptions); }, {}},
    {{"-h"}, {"--help"}, {}, false, V::None, {}, H::None, {},
     "this text",
     [](P& p, const U&) { p.Stop(&TCliOptions::Help); }, {}},
    {{}, {"--version"}, {}, false, V::None, {}, H::None, {},
     "the program's version",
     [](P& p, const U&) { p.Stop(&TCliOptions::Version); }, {}},
};

// Every + word of the table ("+dnssec", "+nodnssec") with its row.
struct TPlusWord {
    // The full spelling with its plus sign, and with "no" already written in for a negated form,
    // so that lookup is a plain comparison of strings.
    std::string Word;
    // The Row in it is null for a word from DigWordsNotBuilt. Built tests for that and throws, so
    // no null row reaches a caller of FindPlus.
    TOptionMatch Match;
};

// dig's words that this tool lacks. They take part in matching prefixes, so
// that a dig habit such as +cd (dig's +cdflag) is refused instead of being
// read as another option that shares its first letters.
constexpr std::string_view DigWordsNotBuilt[] = {
    "+aaflag", "+aaonly", "+besteffort", "+cdflag", "+crypto", "+defname", "+domain",
    "+expire", "+fail", "+header-only", "+identify", "+ignore", "+keepalive", "+keepopen", "+onesoa",
    "+opcode", "+raflag", "+rdflag", "+rrcomments", "+search", "+showsearch", "+sigchase", "+split",
    "+tcflag", "+topdown", "+ttlunits", "+unknownformat", "+yaml", "+zflag",
};

// Spells out every accepted and every refused + word in one flat list, so that exact and prefix
// matching treat negated forms like any other word. The table's words come first, dig's missing
// ones after them, and messages about ambiguity list candidates in this order.
std::vector<TPlusWord> PlusWords() {
    std::vector<TPlusWord> words;
    for (const TOptionRow& row : Rows) {
        for (const std::string_view plus : row.Plus) {
            // The address of the row is kept, not a copy. That holds because Rows is const and
            // never grows, so its elements do not move.
            words.push_back({std::string(plus), {&row, true}});
            // substr(1) drops the plus before "no" is put in: "+dnssec" gives "+nodnssec". A row
            // that is not negatable adds nothing here, so "+notls" finds no word and ends as an
            // unknown option.
            if (row.Negatable) words.push_back({"+no" + std::string(plus.substr(1)), {&row, false}});
        }
    }
    // Both forms are added for each of these words without looking at whether dig itself has the
    // negated one; the only use of either is to be refused or to make a prefix ambiguous.
    for (const std::string_view word : DigWordsNotBuilt) {
        words.push_back({std::string(word), {nullptr, true}});
        words.push_back({"+no" + std::string(word.substr(1)), {nullptr, false}});
    }
    return words;
}

// A word of dig's that this tool lacks: refused, saying so.
TOptionMatch Built(const TPlusWord& word, std::string_view typed) {
    // The full word is added in brackets only when the user typed a shortened one: "+cd" is
    // reported together with "(+cdflag)", while "+cdflag" typed in full is reported alone.
    if (word.Match.Row == nullptr)
        throw EUsageError(QuotedText(typed) + (word.Word == typed ? "" : " (" + word.Word + ")") +
                          " is one of dig's options that quenvar-cli does not have");
    // From here on the row is known to be non-null, which callers of FindPlus may count on.
    return word.Match;
}

// Starts of several words that dig still reads as one of them: +ad and
// +noad are its +adflag and +noadflag, never +additional.
constexpr std::pair<std::string_view, std::string_view> DigShortForms[] = {{"+ad", "+adflag"}};

// The word that dig reads a short form as; name itself otherwise.
std::string DigLongForm(std::string_view name) {
    // The table holds only the plain form of each pair; the negated one is derived from it. For
    // "+noad" the first comparison fails, the second builds "+no" + "ad" and matches, and the
    // result is "+no" + "adflag", that is "+noadflag".
    for (const auto& [shortForm, longForm] : DigShortForms) {
        if (name == shortForm) return std::string(longForm);
        if (name == "+no" + std::string(shortForm.substr(1))) return "+no" + std::string(longForm.substr(1));
    }
    // Only the exact short form is rewritten. A longer beginning such as "+add" comes back
    // unchanged and is left to prefix matching, where it reaches "+additional".
    return std::string(name);
}

// A + word as dig reads it: the whole word, or the start of only one.
TOptionMatch FindPlus(std::string_view name) {
    // Built on the first call and kept, since the table cannot change. The candidates below point
    // into this vector, so it must not be modified after that.
    static const std::vector<TPlusWord> words = PlusWords();
    // The long form is used only for the exact comparison; prefixes and messages use the word as
    // typed, so an error shows the user's own spelling.
    const std::string longForm = DigLongForm(name);
    std::vector<const TPlusWord*> candidates;
    for (const TPlusWord& word : words) {
        // A whole word wins over longer words that begin with it, and any candidates gathered so
        // far are dropped. Without this "+tls" would be ambiguous with "+tls-ca" and
        // "+tls-hostname", and "+https" with "+https-get".
        if (word.Word == longForm) return Built(word, name);
        // The size test keeps a lone "+" from matching every word: it gathers no candidate and is
        // reported as unknown instead of as ambiguous with the whole table.
        if (name.size() > 1 && word.Word.starts_with(name)) candidates.push_back(&word);
    }
    // Dig's missing words count as candidates too. "+mu" starts only "+multiline" and is accepted,
    // "+cd" starts only "+cdflag" and is refused by Built, and "+sho" starts both "+short" and
    // "+showsearch", so it falls through to the ambiguity message.
    if (candidates.size() == 1) return Built(*candidates.front(), name);
    if (candidates.empty()) throw EUsageError("unknown option " + QuotedText(name));
    std::string names;
    // Lists the full words in the order of the word list, separated by commas: "+sho" gives
    // "+short, +showsearch".
    for (const TPlusWord* candidate : candidates) names += (names.empty() ? "" : ", ") + candidate->Word;
    throw EUsageError(QuotedText(name) + " is ambiguous: " + names);
}

}  // namespace

// Hands out the table itself, not a copy, so pointers to its rows from FindOption and rows reached
// through here are the same objects.
const std::vector<TOptionRow>& OptionRows() { return Rows; }

// The two kinds of word fail differently. An unmatched + word throws EUsageError from FindPlus,
// while any other unmatched word returns nullopt and leaves the message to the caller. Words with
// dashes must be given whole: "--dns" does not find "--dnssec".
std::optional<TOptionMatch> FindOption(std::string_view name) {
    if (name.starts_with("+")) return FindPlus(name);
    for (const TOptionRow& row : Rows) {
        // Short names have no "no" form, even in a negatable row, so a match here is always the
        // positive one.
        for (const std::string_view shortName : row.Short)
            if (shortName == name) return TOptionMatch{&row, true};
        for (const std::string_view longName : row.Long) {
            if (longName == name) return TOptionMatch{&row, true};
            // substr(2) drops the two dashes, so "--edns" is also found as "--noedns", with no
            // dash after "no". The false in the match is what tells the setter to switch the
            // option off.
            if (row.Negatable && name == "--no" + std::string(longName.substr(2))) return TOptionMatch{&row, false};
        }
    }
    return std::nullopt;
}

// Joins all spellings of an option into the label shown in the help, short names first, then long
// ones, then + words. The row for types gives "-t TYPE, --type TYPE"; the one for cookies gives
// "--[no]cookie[=HEX], +[no]cookie[=HEX]".
std::string OptionTag(const TOptionRow& row) {
    // A tag written in the row replaces the derived one completely. The server row needs this
    // because "@SERVER" is not among its names and could not be derived.
    if (!row.Tag.empty()) return std::string(row.Tag);
    const std::string placeholder(row.Placeholder);
    std::vector<std::string> forms;
    // The separator counts only for a required value: a space for names with dashes ("--time S"),
    // an equals sign for + words ("+time=S"). An optional value is shown as "[=...]" for both
    // kinds, and a row without a value gets the bare name.
    const auto withValue = [&](std::string name, const char* separator) {
        if (row.Value == V::Required) return name + separator + placeholder;
        if (row.Value == V::Optional) return name + "[=" + placeholder + "]";
        return name;
    };
    for (const std::string_view name : row.Short) forms.push_back(withValue(std::string(name), " "));
    for (const std::string_view name : row.Long) {
        // The brackets fold both forms into one entry, "--[no]tcp", where OptionListLines writes
        // them out as separate words.
        const std::string shown = row.Negatable ? "--[no]" + std::string(name.substr(2)) : std::string(name);
        forms.push_back(withValue(shown, " "));
    }
    for (const std::string_view name : row.Plus) {
        const std::string shown = row.Negatable ? "+[no]" + std::string(name.substr(1)) : std::string(name);
        forms.push_back(withValue(shown, "="));
    }
    std::string tag;
    // The comma is put before each form but the first, so a tag never ends in a separator.
    for (const std::string& form : forms) tag += (tag.empty() ? "" : ", ") + form;
    return tag;
}

// Lays the rows out in two columns, the tag on the left and the help on the right, breaking lines
// only where the help text has a newline. typeLines goes in as it is, so it must bring its own
// indentation and its final newline.
std::string OptionHelpLines(const std::string& typeLines) {
    // The column where help text starts, counted from the left edge. It includes the two spaces
    // before the tag and at least one after it.
    constexpr std::size_t Column = 22;
    const std::string indent(Column, ' ');
    std::string text;
    for (const TOptionRow& row : Rows) {
        const std::string tag = "  " + OptionTag(row);
        bool first = true;
        std::string help(row.Help);
        std::size_t start = 0;
        // Cuts the help at its newlines. For the last line end is the size of the text, so start
        // becomes one more than the size and the loop stops. A row with an empty help would print
        // nothing at all, not even its tag.
        while (start < help.size()) {
            std::size_t end = help.find('\n', start);
            if (end == std::string::npos) end = help.size();
            const std::string line = help.substr(start, end - start);
            start = end + 1;
            // The placeholder is recognised only when it fills a whole line. The continue skips
            // the change of first, so the tag would still be printed with the next line if the
            // placeholder came at the start.
            if (line == "{types}") {
                text += typeLines;
                continue;
            }
            // The tag shares a line with the help only if at least one space fits between them,
            // which also keeps the unsigned subtraction below from wrapping. "  -h, --help" has 12
            // characters and is followed by 10 spaces; "  -p PORT, --port PORT" has exactly 22 and
            // so gets a line of its own.
            if (first && tag.size() + 1 <= Column) {
                text += tag + std::string(Column - tag.size(), ' ') + line + "\n";
            } else {
                // A tag that is too wide goes on its own line, and the first help line moves below
                // it, indented like the rest.
                if (first) text += tag + "\n";
                text += indent + line + "\n";
            }
            first = false;
        }
    }
    return text;
}

// Writes one line for each way an option can be typed: the word, a space and a hint of what
// follows. A word ending in "=" means that the value is attached to it. Unlike the help, each
// negated form has a line of its own.
std::string OptionListLines() {
    std::string lines;
    for (const TOptionRow& row : Rows) {
        std::string hint;
        switch (row.Hint) {
            case H::None: hint = "none"; break;
            case H::Value: hint = "value"; break;
            case H::Host: hint = "host"; break;
            case H::File: hint = "file"; break;
            case H::Type: hint = "type"; break;
            case H::Class: hint = "class"; break;
            case H::Words: {
                hint = "words:" + std::string(row.Words);
                // Joins the choices with commas so that the hint stays a single field with no
                // spaces: "auto always never" becomes "words:auto,always,never".
                std::replace(hint.begin(), hint.end(), ' ', ',');
                break;
            }
        }
        // Called once per spelling; it refers to the row and hint of the current turn of the loop
        // and appends to lines. The caller passes the "no" form already spelled out.
        const auto add = [&](const std::string& word, bool negated) {
            // A negated form is listed as taking nothing even when its row has a value: "--cookie"
            // may carry one, "--nocookie" is listed with "none". The cast to void lets the append
            // and the early return stand in one statement.
            if (negated || row.Value == V::None) return void(lines += word + " none\n");
            // A + option's value is written into it; so is an optional value.
            if (word.starts_with("+") || row.Value == V::Optional) {
                // An optional value gives two lines, as the word may stand alone or carry a value:
                // "+padding none" and "+padding= value". A + word whose value is required gets
                // only the second kind, as in "+time= value".
                if (row.Value == V::Optional) lines += word + " none\n";
                lines += word + "= " + hint + "\n";
            } else {
                // Reached by names with dashes whose value is required and comes as the next word:
                // "-t type", "--tls-ca file".
                lines += word + " " + hint + "\n";
            }
        };
        for (const std::string_view name : row.Short) add(std::string(name), false);
        for (const std::string_view name : row.Long) {
            add(std::string(name), false);
            // The true marks the word as negated, which makes add skip the row's value and hint.
            // The same holds for the + words below.
            if (row.Negatable) add("--no" + std::string(name.substr(2)), true);
        }
        for (const std::string_view name : row.Plus) {
            add(std::string(name), false);
            if (row.Negatable) add("+no" + std::string(name.substr(1)), true);
        }
    }
    return lines;
}

}  // namespace quenvar::cli
