// Argument lines of quenvar-cli and the settings or usage errors they give.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "Options.h"
#include "QueryTypes.h"

namespace quenvar::cli {

// Readable failure output for a parsed command line.
void PrintTo(const TCliOptions& o, std::ostream* os) {
    *os << "{Servers=" << ::testing::PrintToString(o.Servers) << " Port=" << o.Port << " Name='" << o.Name
        << "' Types=" << ::testing::PrintToString(o.Types) << " Class=" << o.QueryClass
        << " Wait=" << o.WaitingTime << " Recursion=" << o.Recursion << " AdFlag=" << o.AdFlag << " IPVersion=" << o.IPVersion
        << " Format=" << static_cast<int>(o.Format)
        << " Serial=" << (o.Serial ? std::to_string(*o.Serial) : "none") << " Help=" << o.Help << " Version=" << o.Version
        << " Batch=" << o.BatchFile.value_or("none") << " NsSearch=" << o.NsSearch << " Trace=" << o.Trace
        << " RootHints='" << o.RootHintsFile << "' Repeat=" << o.Repeat
        << " IdnOut=" << o.IdnOut << " Colour=" << static_cast<int>(o.Colour) << " ListTypes=" << o.ListTypes
        << " Edns={Enabled=" << o.Edns.Settings.Enabled << " Payload=" << o.Edns.Settings.UdpPayloadSize
        << " DO=" << o.Edns.Settings.DnssecOk << " Nsid=" << o.Edns.Settings.Nsid << " Cookie=" << o.Edns.Settings.Cookie
        << "/" << ToHex(o.Edns.Cookie) << " Subnet="
        << (o.Edns.Settings.ClientSubnet ? std::to_string(o.Edns.Settings.ClientSubnet->Family) + ":" +
                                               ToHex(o.Edns.Settings.ClientSubnet->Address) + "/" +
                                               std::to_string(o.Edns.Settings.ClientSubnet->SourcePrefix)
                                         : "none")
        << " Padding=" << o.Edns.Settings.PaddingBlock << " NoEdns=" << o.Edns.NoEdns
        << " First=" << o.Edns.FirstOption.value_or("none") << "} Tries=" << o.UdpTries
        << " Transport=" << static_cast<int>(o.Transport) << " Url='" << o.HttpsUrl << "' Get=" << o.HttpsGet
        << " TlsCA='" << o.Tls.CAFile << "' TlsHost='" << o.Tls.Hostname << "' Tsig="
        << (o.Tsig ? o.Tsig->Name : "none")  // the key's name only: the secret is never printed
        << " TransferLimit=" << o.TransferTimeLimit << " Layout={" << o.Layout.Comments << o.Layout.Question
        << o.Layout.Answer << o.Layout.Authority << o.Layout.Additional << o.Layout.Stats << o.Layout.Cmd
        << o.Layout.ShowClass << o.Layout.ShowTtl << o.Layout.Multiline << o.Layout.ShowQuery << "}}";
}

namespace {

using ::testing::HasSubstr;

// The TYPE codes of query enumerators, in the order given.
std::vector<std::uint16_t> Codes(std::initializer_list<TQueryRecordTypes> types) {
    // Types holds 16-bit codes, while the rows are easier to read with enumerators, so this
    // converts one to the other. Order and repeats stay as given, because the comparison with the
    // parsed list depends on both. An enumerator need not be spelled like the word on the command
    // line: "a6" is expected as qtV6Addr and "type5" as qtName.
    std::vector<std::uint16_t> codes;
    for (const TQueryRecordTypes type : types) codes.push_back(QueryTypeCode(type));
    return codes;
}

// One accepted argument line. Expected edits a TCliOptions that holds the defaults, so a row names
// only what its arguments change, and a field it leaves out is thereby checked to have kept its
// default.
struct ParsedCase {
    const char* Label;
    // The words as a shell would hand them over, without the program's name. An empty string is a
    // word of its own: as the name it stands for the root.
    std::vector<std::string> Arguments;
    std::function<void(TCliOptions&)> Expected;  // changes to the default settings
};

// Repeats are treated by kind. A server or type named again is dropped, so the four servers of one
// row give three; with -p or --timeout the last value counts; the same port written behind two
// servers is accepted. A bare IPv6 address takes a port only after '#', since a ':' would read as
// part of the address. The Unicode name is split into two literals because the 'c' of "cher" is a
// hex digit and would otherwise be taken into the escape \xbc.
const ParsedCase ParsedCases[] = {
    {"name alone asks A of the configured server", {"host.lan"}, [](TCliOptions& o) { o.Name = "host.lan"; }},
    {"@server before the name", {"@192.0.2.53", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"192.0.2.53"}; o.Name = "host.lan"; }},
    {"@server after the name", {"host.lan", "@ns.example"},
     [](TCliOptions& o) { o.Servers = {"ns.example"}; o.Name = "host.lan"; }},
    {"-s with an IPv6 server", {"-s", "::1", "host.lan"}, [](TCliOptions& o) { o.Servers = {"::1"}; o.Name = "host.lan"; }},
    {"port, class and waiting time as separate words",
     {"-p", "5353", "-c", "ch", "-w", "250", "host.lan"},
     [](TCliOptions& o) { o.Port = 5353; o.QueryClass = 3; o.WaitingTime = 250; o.Name = "host.lan"; }},
    {"values written into the option word",
     {"-s127.0.0.1", "-p5353", "-tMX", "-c4", "-w0", "host.lan"},
     [](TCliOptions& o) {
         // A value may follow a short option's letter directly: -p5353 is -p with 5353, and -tMX
         // is -t with MX. The row also shows that a waiting time of 0 is a value in its own right,
         // kept as given and not replaced by the default.
         o.Servers = {"127.0.0.1"}; o.Port = 5353; o.Types = Codes({qtMX}); o.QueryClass = 4; o.WaitingTime = 0;
         o.Name = "host.lan";
     }},
    {"--timeout as its own word and with =", {"--timeout", "100", "--timeout=300", "host.lan"},
     [](TCliOptions& o) { o.WaitingTime = 300; o.Name = "host.lan"; }},
    {"-t repeated and type words after the name gather in the order typed, each once",
     {"-t", "txt", "host.lan", "AAAA", "mx", "TXT"},
     [](TCliOptions& o) { o.Types = Codes({qtTXT, qtAAAA, qtMX}); o.Name = "host.lan"; }},
    {"a named type replaces the default A", {"host.lan", "ns"}, [](TCliOptions& o) { o.Types = Codes({qtNS}); o.Name = "host.lan"; }},
    {"mnemonics with a hyphen or digits and TYPEnnn words",
     {"host.lan", "nsap-ptr", "a6", "TYPE40", "type5"},
     [](TCliOptions& o) { o.Types = Codes({qtNSAP_PTR, qtV6Addr, qtR40, qtName}); o.Name = "host.lan"; }},
    {"TYPEnnn for any code, and every mnemonic of the registry, in any case",
     {"-t", "TYPE99", "host.lan", "srv", "type65535", "Https", "TYPE0", "nsec3param"},
     [](TCliOptions& o) { o.Types = {99, 33, 65535, 65, 0, 51}; o.Name = "host.lan"; }},
    {"meta and obsolete types by their mnemonics, with -t and after the name",
     {"-t", "x25", "host.lan", "TKEY", "tsig", "maila", "MailB", "gpos", "dlv"},
     [](TCliOptions& o) { o.Types = {19, 249, 250, 254, 253, 27, 32769}; o.Name = "host.lan"; }},
    {"class as CLASSnnn in any case", {"-c", "class4", "host.lan"},
     [](TCliOptions& o) { o.QueryClass = 4; o.Name = "host.lan"; }},
    {"class as CLASSnnn", {"-c", "CLASS255", "host.lan"}, [](TCliOptions& o) { o.QueryClass = 255; o.Name = "host.lan"; }},
    {"switches after the name", {"host.lan", "--norecurse", "-6", "--json"},
     [](TCliOptions& o) {
         // -6 changes two fields: the family itself and FamilyGiven, the note that it was asked
         // for. The row for -4 sets only FamilyGiven, because IPv4 is the default and without the
         // note -4 would look the same as no option.
         o.Recursion = false; o.IPVersion = Id_IPv6; o.FamilyGiven = true; o.Format = TOutputFormat::Json;
         o.Name = "host.lan";
     }},
    {"--noadflag clears AD, --norecurse leaves it", {"--noadflag", "--norecurse", "host.lan"},
     [](TCliOptions& o) { o.AdFlag = false; o.Recursion = false; o.Name = "host.lan"; }},
    {"--short", {"--short", "host.lan"}, [](TCliOptions& o) { o.Format = TOutputFormat::Short; o.Name = "host.lan"; }},
    {"--window twice is still --window", {"--window", "host.lan", "--window"},
     [](TCliOptions& o) { o.Format = TOutputFormat::Window; o.Name = "host.lan"; }},
    {"-4 is the default family, kept as given for a trace", {"-4", "host.lan"},
     [](TCliOptions& o) { o.Name = "host.lan"; o.FamilyGiven = true; }},
    {"the root written as a dot becomes the empty name", {"."}, [](TCliOptions& o) { o.Name = ""; }},
    {"an empty name is the root too", {""}, [](TCliOptions& o) { o.Name = ""; }},
    {"a trailing dot is kept for the resolver", {"host.lan."}, [](TCliOptions& o) { o.Name = "host.lan."; }},
    {"-- ends the options", {"--", "-odd-name", "mx"},
     [](TCliOptions& o) { o.Name = "-odd-name"; o.Types = Codes({qtMX}); }},
    {"-h wins over what follows", {"-h", "--bogus"}, [](TCliOptions& o) { o.Help = true; }},
    {"--help needs no name", {"--help"}, [](TCliOptions& o) { o.Help = true; }},
    {"--version after a name", {"host.lan", "--version"},
     [](TCliOptions& o) { o.Version = true; o.Name = "host.lan"; }},
    {"@[ADDRESS] is the IPv6 address in the brackets", {"@[::1]", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"::1"}; o.Name = "host.lan"; }},
    {"-s [ADDRESS] too", {"-s", "[2001:db8::53]", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"2001:db8::53"}; o.Name = "host.lan"; }},
    {"@SERVER:PORT", {"@127.0.0.1:5353", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"127.0.0.1"}; o.Port = 5353; o.Name = "host.lan"; }},
    {"@SERVER#PORT, as dig prints the server", {"@127.0.0.1#5353", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"127.0.0.1"}; o.Port = 5353; o.Name = "host.lan"; }},
    {"@[ADDRESS]#PORT and a bare IPv6 address with #PORT", {"@[::1]#5353", "@::1#5353", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"::1"}; o.Port = 5353; o.Name = "host.lan"; }},
    {"-s [ADDRESS]:PORT", {"-s", "[::1]:5353", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"::1"}; o.Port = 5353; o.Name = "host.lan"; }},
    {"a bare IPv6 address carries no port", {"@2001:db8::53", "host.lan"},
     [](TCliOptions& o) { o.Servers = {"2001:db8::53"}; o.Name = "host.lan"; }},
    {"-p twice: the last one counts", {"-p", "5353", "-p", "5354", "host.lan"},
     [](TCliOptions& o) { o.Port = 5354; o.Name = "host.lan"; }},
    {"-x asks PTR of an IPv4 address's in-addr.arpa name", {"-x", "192.0.2.1"},
     [](TCliOptions& o) { o.Name = "1.2.0.192.in-addr.arpa"; o.Types = Codes({qtPTR}); }},
    {"-x ADDR with an IPv6 address asks PTR of its ip6.arpa name", {"@[::1]", "-x", "2001:db8::1"},
     [](TCliOptions& o) {
         // The brackets only mark where the address ends, so the stored server is the bare
         // address.
         o.Servers = {"::1"};
         // An ip6.arpa name has one label for each of the 32 hex digits of the address, last digit
         // first. 2001:db8::1 written out is 2001 0db8, five groups of 0000 and 0001, so the name
         // starts with 1, goes on with 23 zeros, and ends with 8.b.d.0 and 1.0.0.2.
         o.Name = "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";
         // PTR is filled in only when the line names no type: the row with TXT and ANY beside -x
         // expects just those two.
         o.Types = Codes({qtPTR});
     }},
    {"AXFR of a zone", {"lan", "AXFR"}, [](TCliOptions& o) { o.Name = "lan"; o.Types = Codes({qtAXFR}); }},
    {"IXFR with the serial held, in either word form", {"--serial", "2024010101", "lan", "-t", "ixfr"},
     [](TCliOptions& o) { o.Name = "lan"; o.Types = Codes({qtIXFR}); o.Serial = 2024010101; }},
    {"the largest serial, written into the option", {"lan", "IXFR", "--serial=4294967295"},
     [](TCliOptions& o) { o.Name = "lan"; o.Types = Codes({qtIXFR}); o.Serial = 4294967295u; }},
    {"-x with named types asks those", {"-x", "192.0.2.1", "TXT", "-t", "ANY"},
     [](TCliOptions& o) { o.Name = "1.2.0.192.in-addr.arpa"; o.Types = Codes({qtTXT, qtSTAR}); }},
    {"several servers, in the order named, each once", {"@192.0.2.1", "-s", "192.0.2.2", "host.lan", "@[::1]", "@192.0.2.1"},
     [](TCliOptions& o) { o.Servers = {"192.0.2.1", "192.0.2.2", "::1"}; o.Name = "host.lan"; }},
    {"-f with no name on the command line", {"@192.0.2.1", "-f", "lookups.txt", "--json"},
     [](TCliOptions& o) { o.Servers = {"192.0.2.1"}; o.BatchFile = "lookups.txt"; o.Format = TOutputFormat::Json; }},
    {"-f - reads standard input", {"-f-"}, [](TCliOptions& o) { o.BatchFile = "-"; }},
    {"--parallel for a batch", {"--parallel", "16", "-f", "lookups.txt"},
     [](TCliOptions& o) { o.Parallel = 16; o.BatchFile = "lookups.txt"; }},
    {"--parallel at its ends", {"--parallel=256", "-f", "x", "--parallel", "1"},
     [](TCliOptions& o) { o.Parallel = 1; o.BatchFile = "x"; }},
    {"--nssearch of a zone", {"--nssearch", "lan"}, [](TCliOptions& o) { o.NsSearch = true; o.Name = "lan"; }},
    {"--trace from a root hints file", {"--trace", "--root-hints", "tree.hints", "www.lan"},
     [](TCliOptions& o) { o.Trace = true; o.RootHintsFile = "tree.hints"; o.Name = "www.lan"; }},
    {"+trace primed by @server, its port for every server", {"@127.0.0.2", "-p", "5300", "www.lan", "+trace"},
     [](TCliOptions& o) { o.Trace = true; o.Servers = {"127.0.0.2"}; o.Port = 5300; o.Name = "www.lan"; }},
    {"+notrace undoes +trace", {"+trace", "www.lan", "+notrace"}, [](TCliOptions& o) { o.Name = "www.lan"; }},
    {"--trace over TCP, -6 given", {"--trace", "--tcp", "-6", "www.lan"},
     [](TCliOptions& o) {
         // TCP is a transport that a trace accepts; TLS, HTTPS and QUIC are refused in UsageCases.
         // The family is again kept together with the note that it was given.
         o.Trace = true; o.Transport = TTransport::TCP; o.IPVersion = Id_IPv6; o.FamilyGiven = true; o.Name = "www.lan";
     }},
    {"--repeat", {"--repeat", "10", "host.lan"}, [](TCliOptions& o) { o.Repeat = 10; o.Name = "host.lan"; }},
    {"--idnout and a name in Unicode, kept for the lookup to convert", {"--idnout", "b\xc3\xbc" "cher.example"},
     [](TCliOptions& o) { o.IdnOut = true; o.Name = "b\xc3\xbc" "cher.example"; }},
    {"--color in each form, the last one winning", {"--color", "always", "--colour=never", "--color=auto", "host.lan"},
     [](TCliOptions& o) { o.Name = "host.lan"; }},
    {"--color=never", {"--color=never", "host.lan"},
     [](TCliOptions& o) { o.Colour = TColourChoice::Never; o.Name = "host.lan"; }},
    {"--list-types needs no name", {"--list-types"}, [](TCliOptions& o) { o.ListTypes = true; }},
    {"EDNS is on by default with a payload of 1232", {"host.lan"},
     [](TCliOptions& o) {
         o.Name = "host.lan";
         // The expected settings start from the same defaults as the parsed ones, so comparing the
         // two cannot show that a default has changed. These two checks look at the untouched
         // defaults themselves and pin them to EDNS on and 1232 bytes.
         EXPECT_TRUE(o.Edns.Settings.Enabled);
         EXPECT_EQ(o.Edns.Settings.UdpPayloadSize, 1232);
     }},
    {"--noedns: the plain query", {"--noedns", "host.lan", "--short"},
     [](TCliOptions& o) {
         o.Name = "host.lan"; o.Format = TOutputFormat::Short;
         // --noedns is recorded twice: as the choice made on the line and as the setting that is
         // switched off. FirstOption stays empty here, since no option that depends on EDNS was
         // given.
         o.Edns.NoEdns = true; o.Edns.Settings.Enabled = false;
     }},
    {"--bufsize, --dnssec and --nsid", {"--bufsize", "4096", "host.lan", "--dnssec", "--nsid"},
     [](TCliOptions& o) {
         o.Name = "host.lan";
         // One row for three options also shows that they add up and that none resets what another
         // has set.
         o.Edns.Settings.UdpPayloadSize = 4096; o.Edns.Settings.DnssecOk = true; o.Edns.Settings.Nsid = true;
         // FirstOption keeps the first EDNS option in the order typed, here --bufsize ahead of
         // --dnssec and --nsid, and it is stored without its value. The usage errors for --noedns
         // name the option in the same form: --bufsize=512 is reported as "--bufsize needs EDNS".
         o.Edns.FirstOption = "--bufsize";
     }},
    {"--bufsize=0 is sent as given", {"--bufsize=0", "host.lan"},
     [](TCliOptions& o) { o.Name = "host.lan"; o.Edns.Settings.UdpPayloadSize = 0; o.Edns.FirstOption = "--bufsize"; }},
    {"--cookie alone: the resolver's own random cookie", {"--cookie", "host.lan"},
     [](TCliOptions& o) { o.Name = "host.lan"; o.Edns.Settings.Cookie = true; o.Edns.FirstOption = "--cookie"; }},
    {"--cookie with a client cookie", {"--cookie=0102030405060708", "host.lan"},
     [](TCliOptions& o) {
         // The switch and the bytes are separate fields. --cookie alone sets only the switch and
         // leaves the bytes empty; a value sets both. Sixteen hex digits give 8 bytes, the length
         // of a client cookie.
         o.Name = "host.lan"; o.Edns.Settings.Cookie = true; o.Edns.Cookie = FromHex("0102030405060708");
         o.Edns.FirstOption = "--cookie";
     }},
    {"--cookie with a server cookie behind the client's", {"--cookie=0102030405060708a0a1a2a3a4a5a6a7", "host.lan"},
     [](TCliOptions& o) {
         // 32 hex digits are 16 bytes: the first 8 are the client's cookie, the 8 from a0 on the
         // server's. They are kept as one string of bytes. A length between the two forms is
         // refused, as the 12-byte row in UsageCases shows.
         o.Name = "host.lan"; o.Edns.Settings.Cookie = true; o.Edns.Cookie = FromHex("0102030405060708a0a1a2a3a4a5a6a7");
         o.Edns.FirstOption = "--cookie";
     }},
    {"--subnet IPv4", {"--subnet", "192.0.2.0/24", "host.lan"},
     [](TCliOptions& o) {
         o.Name = "host.lan"; o.Edns.Settings.ClientSubnet = TClientSubnet{1, 24, 0, FromHex("C0000200")};
         o.Edns.FirstOption = "--subnet";
     }},
    {"--subnet IPv6 written into the word", {"--subnet=2001:db8::/32", "host.lan"},
     [](TCliOptions& o) {
         o.Name = "host.lan";
         // Family 2 is IPv6. The address keeps its full 16 bytes although the prefix covers only
         // the first 4, so a shortened address would not compare equal.
         o.Edns.Settings.ClientSubnet = TClientSubnet{2, 32, 0, FromHex("20010DB8000000000000000000000000")};
         o.Edns.FirstOption = "--subnet";
     }},
    {"--subnet with an address alone is that address", {"--subnet", "192.0.2.1", "host.lan"},
     [](TCliOptions& o) {
         // Without a /LEN the prefix is the full width of the address, 32 bits for IPv4, and the
         // last byte 01 is kept.
         o.Name = "host.lan"; o.Edns.Settings.ClientSubnet = TClientSubnet{1, 32, 0, FromHex("C0000201")};
         o.Edns.FirstOption = "--subnet";
     }},
    {"--padding: the 128-byte block", {"--padding", "host.lan"},
     [](TCliOptions& o) { o.Name = "host.lan"; o.Edns.Settings.PaddingBlock = 128; o.Edns.FirstOption = "--padding"; }},
    {"--padding with a block", {"--padding=64", "host.lan"},
     [](TCliOptions& o) { o.Name = "host.lan"; o.Edns.Settings.PaddingBlock = 64; o.Edns.FirstOption = "--padding"; }},
};

// Whole settings are compared, not single fields, so an option that also changes something
// unrelated fails its row. The printer above shows the two sides when they differ.
TEST(ParseOptions, TableOfArgumentLines) {
    for (const auto& c : ParsedCases) {
        // A fresh object for each row keeps the changes of one row out of the next.
        TCliOptions expected;
        c.Expected(expected);
        // ParseOptions reports a bad line by throwing. Catching the error here turns it into a
        // failure that carries the row's label and lets the loop go on; uncaught, it would end the
        // test at the first such row.
        try {
            EXPECT_EQ(ParseOptions(c.Arguments), expected) << c.Label;
        } catch (const EUsageError& error) {
            ADD_FAILURE() << c.Label << ": unexpected usage error: " << error.what();
        }
    }
}

// One refused argument line. Message is matched as a part of the error's text, so a row can pin
// just the telling words, such as "holds 12" for a cookie of the wrong length, and leave the rest
// of the sentence free to change.
struct UsageCase {
    const char* Label;
    std::vector<std::string> Arguments;
    const char* Message;  // a part of the message
};

// Number limits are tried just outside the range: port 0 and 65536, 2147483648 for a waiting time
// whose largest value is 2147483647, 4294967296 for a serial, 513 for a padding block. Conflicts
// that depend on two options are given in both orders where the order might matter, as with -p
// before and after a server's port. That conflict is an error even when both ports are 5353. A
// word after the name that is no type counts as another name, hence "asks 2 questions" for TYPE
// without a number.
const UsageCase UsageCases[] = {
    {"no arguments", {}, "no NAME to look up"},
    {"options but no name", {"@192.0.2.53", "-t", "MX"}, "no NAME to look up"},
    {"unknown long option", {"--bogus", "host.lan"}, "unknown option '--bogus'"},
    {"unknown short option", {"-z", "host.lan"}, "unknown option '-z'"},
    {"a value written into a switch", {"-4x", "host.lan"}, "unknown option '-4x'"},
    {"a value given to --json", {"--json=1", "host.lan"}, "unknown option '--json=1'"},
    {"option value missing at the end", {"host.lan", "-p"}, "option -p needs a value"},
    {"--timeout value missing", {"host.lan", "--timeout"}, "option --timeout needs a value"},
    {"port 0", {"-p", "0", "host.lan"}, "'0' is not a port (1 to 65535)"},
    {"port above 65535", {"-p", "65536", "host.lan"}, "'65536' is not a port"},
    {"port with letters", {"-p", "53a", "host.lan"}, "'53a' is not a port"},
    {"negative port", {"-p", "-1", "host.lan"}, "'-1' is not a port"},
    {"unknown type after -t", {"-t", "BOGUS", "host.lan"}, "'BOGUS' is not a query type"},
    {"a type code above 65535", {"-t", "TYPE65536", "host.lan"}, "'TYPE65536' is not a query type"},
    {"TYPE without a code is a second name", {"host.lan", "TYPE"}, "one NAME per lookup here: the line asks 2 questions"},
    {"unknown class", {"-c", "XX", "host.lan"}, "'XX' is not a class"},
    {"class above 65535", {"-c", "65536", "host.lan"}, "'65536' is not a class"},
    {"negative waiting time", {"-w", "-5", "host.lan"}, "'-5' is not a waiting time"},
    {"waiting time beyond 32 bits", {"-w", "2147483648", "host.lan"}, "'2147483648' is not a waiting time"},
    {"@ without a server", {"@", "host.lan"}, "@SERVER needs a server"},
    {"-s with an empty server", {"-s", "", "host.lan"}, "-s needs a server"},
    {"a zone transfer from two servers", {"@192.0.2.1", "@192.0.2.2", "lan", "AXFR"}, "a zone transfer asks one server"},
    {"--nssearch of two servers", {"@192.0.2.1", "@192.0.2.2", "--nssearch", "lan"}, "--nssearch asks one server"},
    {"--nssearch with a type", {"--nssearch", "lan", "MX"}, "--nssearch asks for the SOA of the zone NAME"},
    {"--nssearch over TLS", {"--nssearch", "--tls", "lan"}, "--nssearch asks the name servers over UDP"},
    {"--trace over TLS", {"--trace", "--tls", "lan"}, "--trace asks the zones' name servers, which speak UDP and TCP only"},
    {"+trace over HTTPS", {"+trace", "+https", "@192.0.2.1", "lan"}, "it takes no --tls, --https or --quic"},
    {"+trace over QUIC", {"+trace", "+quic", "@192.0.2.1", "lan"}, "it takes no --tls, --https or --quic"},
    {"--trace primed by two servers", {"@192.0.2.1", "@192.0.2.2", "--trace", "lan"}, "--trace asks one server for the root servers"},
    {"--trace from @server and root hints", {"@192.0.2.1", "--root-hints", "h", "--trace", "lan"},
     "--trace starts at @SERVER's root servers or at those of --root-hints, not both"},
    {"--root-hints without --trace", {"--root-hints", "h", "lan"}, "--root-hints goes with --trace"},
    {"--trust-anchor without --validate", {"--trust-anchor", "k", "lan"}, "--trust-anchor goes with --validate"},
    {"--trust-anchor with an empty name", {"--trust-anchor", "", "--validate", "lan"}, "--trust-anchor needs a file name"},
    {"--validate with --trace", {"--validate", "--trace", "lan"}, "with --trace it is not yet supported"},
    {"--validate of a zone transfer", {"--validate", "lan", "AXFR"}, "--validate checks a lookup, not a zone transfer"},
    {"--root-hints with an empty name", {"--root-hints", "", "--trace", "lan"}, "--root-hints needs a file name"},
    {"--trace of a zone transfer", {"--trace", "lan", "AXFR"}, "--trace follows a lookup, not a zone transfer"},
    {"--trace with --nssearch", {"--trace", "--nssearch", "lan"}, "--trace and --nssearch exclude each other"},
    {"--trace with a TSIG key", {"--trace", "-y", "k:AAAA", "lan"}, "--trace asks servers that hold no key of yours"},
    {"--trace as the window's lines", {"--trace", "--window", "lan"}, "--window shows one lookup, not a trace"},
    {"--repeat of two servers", {"@192.0.2.1", "@192.0.2.2", "--repeat", "3", "lan"}, "--repeat asks one server"},
    {"--repeat 0", {"--repeat", "0", "lan"}, "'0' is not a repeat count"},
    {"-f with a name too", {"-f", "lookups.txt", "host.lan"}, "with -f the names and types come from the file"},
    {"-f without a file", {"-f", ""}, "-f needs a file name"},
    {"--parallel 0", {"--parallel", "0", "-f", "x"}, "'0' is not a number of lookups at once (1 to 256)"},
    {"--parallel 257", {"--parallel", "257", "-f", "x"}, "'257' is not a number of lookups at once (1 to 256)"},
    {"an unknown colour choice", {"--color=sometimes", "host.lan"}, "'sometimes' is not a colour choice"},
    {"-4 and -6", {"-4", "-6", "host.lan"}, "-4 and -6 exclude each other"},
    {"two output formats", {"--json", "--short", "host.lan"}, "--json, --short and --window exclude each other"},
    {"-x with a host name", {"-x", "host.lan"}, "-x needs an IPv4 or IPv6 address, not 'host.lan'"},
    {"-x with three numbers", {"-x", "192.0.2"}, "-x needs an IPv4 or IPv6 address, not '192.0.2'"},
    {"-x with two ::", {"-x", "1::2::3"}, "-x needs an IPv4 or IPv6 address, not '1::2::3'"},
    {"-x with a reverse name", {"-x", "1.2.0.192.in-addr.arpa"}, "-x needs an IPv4 or IPv6 address"},
    {"-x without an address", {"-x"}, "option -x needs a value"},
    {"-x with a host name written into it", {"-xhost.lan"}, "-x needs an IPv4 or IPv6 address, not 'host.lan'"},
    {"brackets around an IPv4 address", {"@[192.0.2.1]", "host.lan"}, "'[192.0.2.1]' is not an IPv6 address in brackets"},
    {"brackets around a host name", {"-s", "[ns.example]", "host.lan"}, "'[ns.example]' is not an IPv6 address"},
    {"an unclosed bracket", {"@[::1", "host.lan"}, "'[::1' is not an IPv6 address in brackets"},
    {"empty brackets", {"@[]", "host.lan"}, "'[]' is not an IPv6 address in brackets"},
    {"a lone bracket", {"@[", "host.lan"}, "'[' is not an IPv6 address in brackets"},
    {"text behind the brackets", {"@[::1]x", "host.lan"}, "'[::1]x' is not an IPv6 address in brackets"},
    {"port 0 after the server", {"@127.0.0.1:0", "host.lan"}, "'0' is not a port (1 to 65535)"},
    {"a # after the server without a port", {"@ns.example#", "host.lan"}, "'' is not a port (1 to 65535)"},
    {"#PORT and -p", {"@127.0.0.1#5353", "-p", "53", "host.lan"}, "the port is given twice"},
    {"a port after the server and with -p", {"@127.0.0.1:5353", "-p", "5353", "host.lan"},
     "the port is given twice"},
    {"-p and then a port after the server", {"-p", "53", "-s", "ns.example:53", "host.lan"},
     "the port is given twice"},
    {"control bytes in an argument", {"-t", "A\nB\x1b[2J", "host.lan"}, "'A\\010B\\027[2J' is not a query type"},
    {"quote and backslash in an argument", {"-c", "it's\\", "host.lan"}, "'it\\'s\\\\' is not a class"},
    {"a serial without IXFR", {"--serial", "7", "lan", "AXFR"}, "--serial goes with IXFR only"},
    {"IXFR without a serial", {"lan", "IXFR"}, "IXFR needs --serial N"},
    {"a serial above 32 bits", {"--serial", "4294967296", "lan", "IXFR"}, "'4294967296' is not a serial"},
    {"a negative serial", {"--serial=-1", "lan", "IXFR"}, "'-1' is not a serial"},
    {"--serial without its value", {"lan", "IXFR", "--serial"}, "option --serial needs a value"},
    {"--nsid with --noedns", {"--nsid", "--noedns", "host.lan"}, "--nsid needs EDNS, which --noedns turns off"},
    {"--noedns before --dnssec", {"--noedns", "host.lan", "--dnssec"}, "--dnssec needs EDNS, which --noedns turns off"},
    {"--noedns with --bufsize", {"--noedns", "--bufsize=512", "host.lan"}, "--bufsize needs EDNS"},
    {"--noedns with --nsid for a batch", {"--noedns", "--nsid", "-f", "lookups.txt"}, "--nsid needs EDNS"},
    {"a payload above 65535", {"--bufsize", "65536", "host.lan"}, "'65536' is not a UDP payload size (0 to 65535)"},
    {"--bufsize without its value", {"host.lan", "--bufsize"}, "option --bufsize needs a value"},
    {"a cookie that is not hex", {"--cookie=xyz", "host.lan"}, "'xyz' is not a cookie in hex"},
    {"a cookie of 2 bytes", {"--cookie=0102", "host.lan"}, "a cookie is 8 bytes (16 hex digits), or 16 to 40"},
    {"a cookie of 12 bytes", {"--cookie=010203040506070801020304", "host.lan"}, "holds 12"},
    {"an IPv4 prefix of /33", {"--subnet", "192.0.2.0/33", "host.lan"},
     "'192.0.2.0/33': the prefix length of an IPv4 subnet is 0 to 32"},
    {"an IPv6 prefix of /129", {"--subnet=2001:db8::/129", "host.lan"}, "the prefix length of an IPv6 subnet is 0 to 128"},
    {"a prefix that is no number", {"--subnet=192.0.2.0/x", "host.lan"}, "the prefix length of an IPv4 subnet"},
    {"a subnet of a host name", {"--subnet", "host.lan/8", "host.lan"}, "'host.lan/8' is not a subnet"},
    {"--subnet without its value", {"host.lan", "--subnet"}, "option --subnet needs a value"},
    {"a padding block of 0", {"--padding=0", "host.lan"}, "'0' is not a padding block size (1 to 512)"},
    {"a padding block of 513", {"--padding=513", "host.lan"}, "'513' is not a padding block size"},
    {"a value given to --nsid", {"--nsid=1", "host.lan"}, "unknown option '--nsid=1'"},
    {"a value given to --noedns", {"--noedns=yes", "host.lan"}, "unknown option '--noedns=yes'"},
};

// Only EUsageError is accepted as the answer to a bad line. An exception of another type is not
// caught here and fails the test as a whole.
TEST(ParseOptions, TableOfUsageErrors) {
    for (const auto& c : UsageCases) {
        try {
            ParseOptions(c.Arguments);
            // Reached only when ParseOptions returned, so a line that has become valid shows up
            // under its label.
            ADD_FAILURE() << c.Label << ": parsed without a usage error";
        } catch (const EUsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.Message)) << c.Label;
        }
    }
}

// A batch line over the command line's options: the line's own settings win,
// the servers it names replace the command line's, -f is not inherited.
TEST(ParseBatchLine, TableOfLinesOverACommandLine) {
    // The settings are chosen to differ from the defaults, so that a field which is not inherited
    // shows: a line with just a name must still have both servers, port 5353 and JSON. The -f is
    // needed as well, since a command line with neither a name nor a file is a usage error.
    const TCliOptions commandLine = ParseOptions({"@192.0.2.1", "@192.0.2.2", "-p", "5353", "--json", "-f", "x"});
    const struct {
        const char* Label;
        std::vector<std::string> Words;
        // Expected works as in ParsedCase but on another base: here a field left out must equal
        // the command line's value, not the default.
        std::function<void(TCliOptions&)> Expected;  // changes to the command line's settings
    } cases[] = {
        {"a name alone", {"host.lan"}, [](TCliOptions& o) { o.Name = "host.lan"; }},
        {"a name with types and a port", {"host.lan", "MX", "-p", "53"},
         [](TCliOptions& o) { o.Name = "host.lan"; o.Types = Codes({qtMX}); o.Port = 53; }},
        {"a server of its own", {"@192.0.2.9", "host.lan"},
         [](TCliOptions& o) { o.Name = "host.lan"; o.Servers = {"192.0.2.9"}; }},
        {"-x", {"-x", "192.0.2.1"}, [](TCliOptions& o) { o.Name = "1.2.0.192.in-addr.arpa"; o.Types = Codes({qtPTR}); }},
        {"a format of its own", {"host.lan", "--short"},
         [](TCliOptions& o) { o.Name = "host.lan"; o.Format = TOutputFormat::Short; }},
    };
    for (const auto& c : cases) {
        TCliOptions expected = commandLine;
        // The command line holds the file name x, and a line read from that file must not carry it
        // on. Without this reset the expected settings would demand the opposite.
        expected.BatchFile.reset();
        c.Expected(expected);
        EXPECT_EQ(ParseBatchLine(c.Words, commandLine), expected) << c.Label;
    }
    // Inside a batch, -f is refused outright, so one batch file cannot start another.
    EXPECT_THROW(ParseBatchLine({"-f", "other", "host.lan"}, commandLine), EUsageError);

    // EDNS: a line may turn it off, or ask for an option of it, but not both
    // over the command line's choice.
    const TCliOptions plain = ParseOptions({"--noedns", "-f", "x"});
    // A line that says nothing about EDNS takes over the command line's --noedns.
    EXPECT_FALSE(ParseBatchLine({"host.lan"}, plain).Edns.Settings.Enabled);
    // The other direction: the command line leaves EDNS on and the line alone turns it off.
    EXPECT_FALSE(ParseBatchLine({"host.lan", "--noedns"}, commandLine).Edns.Settings.Enabled);
    // The conflict between --noedns and an EDNS option is found even when the two come from
    // different places, one inherited and one on the line.
    EXPECT_THROW(ParseBatchLine({"host.lan", "--nsid"}, plain), EUsageError);
}

// However long an argument, the message quotes a short part of it on one line.
TEST(ParseOptions, UsageErrorsQuoteAtMostAShortPartOfAnArgument) {
    // The letter q is neither a decimal nor a hex digit, so the long word cannot pass as a port, a
    // waiting time or an address. The length is a round number because the message states it and
    // the check below looks for its first digits.
    const std::string huge(64000, 'q');
    const std::vector<std::vector<std::string>> lines = {
        {"--" + huge, "host.lan"},
        {"-t", huge, "host.lan"},
        {"-p", huge, "host.lan"},
        {"-w", huge + "\n", "host.lan"},
        {"host.lan", "+" + huge},
        {huge, "A", "MX", "-c", huge},
        {"-x", huge},
        {"@127.0.0.1:" + huge, "host.lan"},
        {"@[" + huge, "host.lan"},
        {"@192.0.2.1", "@[" + huge + "]", "host.lan"},  // a second server
    };
    for (const auto& arguments : lines) {
        // Some rows begin with the long word itself, so the label takes no more than 20 characters
        // of it.
        const std::string label = arguments[0].substr(0, 20) + " ...";
        try {
            ParseOptions(arguments);
            ADD_FAILURE() << label << ": parsed without a usage error";
        } catch (const EUsageError& error) {
            const std::string message = error.what();
            // The limit covers the whole message, fixed wording included. The text printed on
            // failure is cut to 300 characters, so that a message which did quote everything would
            // not flood the test's output.
            EXPECT_LT(message.size(), 200u) << label << ": " << message.substr(0, 300);
            // The shortened quote ends in dots and the full length. The quoted word is 64000
            // characters in some rows and one or two more in others, for example with "--" in
            // front or with brackets around it, so only the common start "(640" is compared.
            EXPECT_THAT(message, HasSubstr("... (640")) << label << ": " << message.substr(0, 300);
            // Printable ASCII only, which also rules out a line break: the -w row ends its value
            // with one, and the message must still be a single line.
            for (const char c : message)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << label << ": byte " << int(static_cast<unsigned char>(c));
        }
    }
}

// A word that holds control bytes (an escape sequence pasted by mistake, or
// put there to repaint the terminal) is echoed quoted, the bytes as \DDD,
// by every usage error, those that the URL and key readers word included.
TEST(ParseOptions, UsageErrorsEchoNoControlByte) {
    // The escape byte 0x1b is 27 in decimal and is expected as \027: the three digits are decimal,
    // not octal. The doubled backslash in the literals is a single one in the message. The rows
    // send the byte through different parts of the parser, such as the server, type, URL, key and
    // pin options, because the wording of the error differs between them.
    const struct {
        const char* Label;
        std::vector<std::string> Arguments;
        const char* Message;  // a part of the message
    } cases[] = {
        {"an HTTPS URL", {"--https=\x1b[31mx", "host.lan"}, "Invalid HTTPS URL '\\027[31mx': it must begin with https://"},
        {"an HTTPS URL without its path", {"--https=https://dns.\x1b[2J.example", "host.lan"},
         "'https://dns.\\027[2J.example'"},
        {"a key file", {"-k", "/nonexistent/\x1b[31m.key", "host.lan"},
         "-k: cannot read TSIG key file '/nonexistent/\\027[31m.key'"},
        {"a key's name in -y", {"-y", "hmac-sha256:\x1b[31m:not base64!", "host.lan"}, "\\027[31m"},
        {"a pin", {"--tls", "--tls-pin", "\x1b[31m", "host.lan"}, "'\\027[31m' is not a --tls-pin"},
        {"a server", {"@[\x1b::1]", "host.lan"}, "'[\\027::1]'"},
        {"a type", {"-t", "\x1b[31m", "host.lan"}, "'\\027[31m' is not a query type"},
        {"an option", {"--\x1b[31m", "host.lan"}, "unknown option '--\\027[31m'"},
    };
    for (const auto& c : cases) {
        try {
            ParseOptions(c.Arguments);
            ADD_FAILURE() << c.Label << ": parsed without a usage error";
        } catch (const EUsageError& error) {
            const std::string message = error.what();
            // This check shows that the word is still echoed in its quoted form; the loop after it
            // alone would also pass for a message that left the word out.
            EXPECT_THAT(message, HasSubstr(c.Message)) << c.Label;
            // A byte of 0x80 or above fails as well, whether char is signed or not: as a signed
            // value it is negative and below 0x20, as an unsigned one it is above 0x7E. The cast
            // to unsigned char makes the failure text show it as 128 to 255 instead of a negative
            // number.
            for (const char byte : message)
                EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << c.Label << ": byte " << int(static_cast<unsigned char>(byte));
        }
    }
}

// The help text is compared piece by piece, so its layout and explanations may change freely, but
// an option listed here that is respelled in the help must be changed in this list too.
TEST(HelpText, ListsOnlyWhatThisVersionDoes) {
    const std::string help = HelpText();
    EXPECT_THAT(help, HasSubstr("usage: quenvar-cli [@SERVER] [options] NAME [TYPE ...]"));
    // The strings are searched for literally; the brackets in "--[no]json" are part of the help
    // text and not a pattern. The blank at the end of "-x ", "-4 " and "-6 " makes the match
    // require the option as a separate word, where two characters alone could also be found inside
    // a longer one.
    for (const char* option : {"-s SERVER", "-p PORT", "-t TYPE", "-x ", "-c CLASS", "--timeout", "--[no]recurse",
                               "-4 ", "-6 ", "--[no]json", "--[no]short", "--window", "--version", "@[::1]", "--serial N",
                               "-f FILE", "--nssearch", "--repeat N", "--[no]idnout", "--color WHEN", "NO_COLOR",
                               "--[no]edns", "--bufsize N", "--[no]dnssec", "--[no]nsid", "--[no]cookie[=HEX]",
                               "--subnet ADDR/LEN", "--[no]padding[=BLOCK]", "+[no]short", "+[no]all", "-y [ALG:]NAME:SECRET", "-k FILE", "--list-options"})
        EXPECT_THAT(help, HasSubstr(option));
}

}  // namespace
}  // namespace quenvar::cli
