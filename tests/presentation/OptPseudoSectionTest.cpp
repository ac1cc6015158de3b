// A reply's OPT record as dig's pseudo-section lines and as JSON, from
// option data in hex.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OptPseudoSection.h"

namespace quenvar {
namespace {

using TJson = nlohmann::ordered_json;

// Parses EDNS options from hex in their wire form and checks how they are shown, as dig-like lines
// and as JSON. OnlyOption serves the table of single lines: it parses one option and, for a
// cookie, sets the verdict by hand. The other tests build a whole TEdnsData, whose options go
// through the same parser, to check the EDNS line, the order of the options and the JSON form.
TEdnsOption OnlyOption(const std::string& hex, TCookieVerdict verdict = TCookieVerdict::NotSent) {
    std::vector<TEdnsOption> options = ParseEdnsOptions(FromHex(hex));
    EXPECT_EQ(options.size(), 1u) << hex;
    if (auto* cookie = std::get_if<TCookieOption>(&options.at(0).Value)) cookie->Verdict = verdict;
    return options.at(0);
}

TEST(OptPseudoSection, EachOptionInDigsWording) {
    const struct {
        const char* Name;
        // Option code, length and data, with blanks for reading. In "0008 0007 0001 18 18 C00002"
        // the code is 8 and the length 7: family 1, source and scope prefix 0x18 (24), then only
        // three address bytes, which are filled up to 192.0.2.0.
        std::string Hex;
        // Takes effect for cookies alone; OnlyOption ignores it for other options.
        TCookieVerdict Verdict;
        std::string Line;
    } cases[] = {
        {"NSID as bytes and as text", "0003 000C 7175656E7661722D74657374", TCookieVerdict::NotSent,
         R"(; NSID: 71 75 65 6e 76 61 72 2d 74 65 73 74 ("quenvar-test"))"},
        {"NSID whose bytes are no text", "0003 0004 0A01 2241", TCookieVerdict::NotSent,
         R"(; NSID: 0a 01 22 41 ("\010\001\"A"))"},
        {"an empty NSID", "0003 0000", TCookieVerdict::NotSent, R"(; NSID: (""))"},
        {"a good cookie", "000A 0010 0102030405060708 A0A1A2A3A4A5A6A7", TCookieVerdict::Good,
         "; COOKIE: 0102030405060708a0a1a2a3a4a5a6a7 (good)"},
        {"our client cookie echoed alone", "000A 0008 0102030405060708", TCookieVerdict::Echoed,
         "; COOKIE: 0102030405060708 (echoed)"},
        {"another client cookie", "000A 0010 1111111111111111 A0A1A2A3A4A5A6A7", TCookieVerdict::Bad,
         "; COOKIE: 1111111111111111a0a1a2a3a4a5a6a7 (bad)"},
        {"a cookie when none was sent", "000A 0008 0102030405060708", TCookieVerdict::NotSent,
         "; COOKIE: 0102030405060708"},
        {"an error with its name and text", "000F 000E 0012 4E6F7420616C6C6F7765642E", TCookieVerdict::NotSent,
         "; EDE: 18 (Prohibited): (Not allowed.)"},
        {"an error without text", "000F 0002 0006", TCookieVerdict::NotSent, "; EDE: 6 (DNSSEC Bogus)"},
        {"an error the registry does not name", "000F 0003 0FA0 41", TCookieVerdict::NotSent, "; EDE: 4000: (A)"},
        {"an error text with a line break and a quote", "000F 0006 0003 610A2228", TCookieVerdict::NotSent,
         R"x(; EDE: 3 (Stale Answer): (a\010\"())x"},
        {"client subnet IPv4", "0008 0007 0001 18 18 C00002", TCookieVerdict::NotSent,
         "; CLIENT-SUBNET: 192.0.2.0/24/24"},
        {"client subnet IPv6", "0008 0008 0002 20 30 20010DB8", TCookieVerdict::NotSent,
         "; CLIENT-SUBNET: 2001:db8::/32/48"},
        {"client subnet /0", "0008 0004 0001 00 00", TCookieVerdict::NotSent, "; CLIENT-SUBNET: 0.0.0.0/0/0"},
        {"client subnet of another family", "0008 0006 0010 10 00 ABCD", TCookieVerdict::NotSent,
         "; CLIENT-SUBNET: family 16 abcd/16/0"},
        {"padding", "000C 0004 00000000", TCookieVerdict::NotSent, "; PAD: (4 bytes)"},
        {"an unknown option", "FDE9 0002 01FF", TCookieVerdict::NotSent, R"(; OPT=65001: 01 ff ("\001\255"))"},
    };
    for (const auto& c : cases) EXPECT_EQ(OptionLine(OnlyOption(c.Hex, c.Verdict)), c.Line) << c.Name;
}

TEST(OptPseudoSection, TheEdnsLineThenOneLinePerOption) {
    TEdnsData opt;
    opt.UdpPayloadSize = 1232;
    opt.Flags = edns::FlagDnssecOk;
    // Two options back to back, NSID and then EDE; the lines must keep this order.
    opt.Options = ParseEdnsOptions(FromHex("0003 0002 6E31 000F 0002 0003"));
    EXPECT_EQ(OptPseudoSection(opt),
              ";; OPT PSEUDOSECTION:\n"
              "; EDNS: version: 0, flags: do; udp: 1232\n"
              "; NSID: 6e 31 (\"n1\")\n"
              "; EDE: 3 (Stale Answer)\n");
    // From the same data this gives the EDE line alone, without the headings and the NSID.
    EXPECT_EQ(ExtendedErrorLines(opt), "; EDE: 3 (Stale Answer)\n");

    const struct {
        std::uint8_t Version;
        // The top bit is DO, and what remains is shown as MBZ if it is not zero: 0xC001 splits
        // into "do" and 0x4001. MBZ is written with four hex digits, so 2 becomes 0x0002.
        std::uint16_t Flags;
        std::uint16_t Payload;
        const char* Line;
    } headers[] = {
        {0, 0, 4096, "; EDNS: version: 0, flags:; udp: 4096"},
        {1, 0, 512, "; EDNS: version: 1, flags:; udp: 512"},
        {0, 0xC001, 1232, "; EDNS: version: 0, flags: do; MBZ: 0x4001, udp: 1232"},
        {0, 0x0002, 1232, "; EDNS: version: 0, flags:; MBZ: 0x0002, udp: 1232"},
    };
    for (const auto& h : headers) {
        // With no options added, the section is just its heading and the EDNS line.
        TEdnsData bare;
        bare.Version = h.Version;
        bare.Flags = h.Flags;
        bare.UdpPayloadSize = h.Payload;
        EXPECT_EQ(OptPseudoSection(bare), std::string(";; OPT PSEUDOSECTION:\n") + h.Line + "\n");
    }
}

TEST(OptAsJson, EveryOptionWithWhatItDecodesTo) {
    TEdnsData opt;
    opt.UdpPayloadSize = 1232;
    opt.ExtendedRCode = 1;
    // DO and the lowest bit, which the JSON reports apart as "DO": 1 and "MBZ": 1.
    opt.Flags = 0x8001;
    // The adjacent literals join into one hex string of six options, whose order the JSON array
    // follows.
    opt.Options = ParseEdnsOptions(FromHex(
        "0003 0003 6E310A  000A 0010 0102030405060708 A0A1A2A3A4A5A6A7  000F 0005 0012 782279"
        "0008 0007 0001 18 18 C00002  000C 0002 0000  FDE9 0002 01FF"));
    // Index 1 is the cookie, second in the hex above. If the options are reordered this index must
    // move too, since std::get throws on another kind of option.
    std::get<TCookieOption>(opt.Options[1].Value).Verdict = TCookieVerdict::Good;
    // The raw string leaves backslashes to the JSON parser, so "n1\\010" stands for the text
    // n1\010, where the byte 0A is escaped as in the line form.
    EXPECT_EQ(OptAsJson(opt), TJson::parse(R"({
      "version": 0, "DO": 1, "MBZ": 1, "udpPayloadSize": 1232, "extendedRCODE": 1,
      "options": [
        {"code": 3, "name": "NSID", "hex": "6E310A", "text": "n1\\010"},
        {"code": 10, "name": "COOKIE", "client": "0102030405060708", "server": "A0A1A2A3A4A5A6A7", "verdict": "good"},
        {"code": 15, "name": "EDE", "infoCode": 18, "purpose": "Prohibited", "extraText": "x\\\"y"},
        {"code": 8, "name": "CLIENT-SUBNET", "family": 1, "sourcePrefix": 24, "scopePrefix": 24, "address": "192.0.2.0"},
        {"code": 12, "name": "PADDING", "length": 2},
        {"code": 65001, "name": "OPT65001", "hex": "01FF"}
      ]
    })"));
}

}  // namespace
}  // namespace quenvar
