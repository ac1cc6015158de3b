// The OPT record's lines in the wording dig uses, and its JSON object.

#include "OptPseudoSection.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "CompressedIPv6.h"
#include "TextEscapes.h"

namespace quenvar {

namespace {

using TJson = nlohmann::ordered_json;

// All flag bits but DO. The operator ~ works on a promoted int, so the cast brings the result back
// to 16 bits; with DO at 0x8000 this is 0x7fff.
constexpr std::uint16_t ReservedFlags = static_cast<std::uint16_t>(~edns::FlagDnssecOk);

// "71 75 6f": the bytes as dig lists an option's data.
std::string SpacedHex(const TBytes& bytes) {
    // Takes the bytes one at a time, so that ToHex still supplies the digits and only the spaces
    // are added here.
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += ToHex(TBytes{byte});
    }
    return text;
}

std::string UpperHex(const TBytes& bytes) {
    std::string hex = ToHex(bytes);
    // toupper is defined only for values an unsigned char can hold, hence the inner cast. Only the
    // JSON object uses this form; the pseudo-section's lines keep the case ToHex gives.
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// Keeps the length, so zero bytes stay in the text and reach the escaping. No character set is
// decoded.
std::string AsText(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Data that may be text: the bytes, then the text they make between quotes.
std::string BytesAndText(const TBytes& bytes) {
    const std::string quoted = QuoteCharacterString(AsText(bytes));
    // Without bytes there is no hex to set apart, so the space before the parenthesis goes too.
    return bytes.empty() ? "(" + quoted + ")" : SpacedHex(bytes) + " (" + quoted + ")";
}

// The subnet's address, its missing bytes as zeros: "192.0.2.0",
// "2001:db8::"; the bytes in hex for another family.
std::string SubnetAddress(const TClientSubnet& subnet) {
    if (subnet.Family == edns::FamilyIPv4) {
        std::string text;
        // A subnet option carries only the address bytes its prefix needs: a /24 comes with 3
        // bytes, say 192, 0 and 2, and the fourth prints as 0. Bytes past the fourth are not
        // shown.
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0) text += '.';
            text += std::to_string(i < subnet.Address.size() ? subnet.Address[i] : 0);
        }
        return text;
    }
    if (subnet.Family == edns::FamilyIPv6) {
        // Zeroed first, so that a short address is padded at its end. The minimum in the copy
        // keeps a longer one from being written past the 16 bytes.
        std::array<std::uint8_t, 16> address{};
        std::copy_n(subnet.Address.begin(), std::min<std::size_t>(subnet.Address.size(), 16), address.begin());
        return CompressedIPv6Text(address);
    }
    return "family " + std::to_string(subnet.Family) + " " + ToHex(subnet.Address);
}

// NotSent has no word. Both callers test for it first, so that neither empty parentheses nor an
// empty member is written.
const char* VerdictWord(TCookieVerdict verdict) {
    switch (verdict) {
        case TCookieVerdict::Good: return "good";
        case TCookieVerdict::Echoed: return "echoed";
        case TCookieVerdict::Bad: return "bad";
        case TCookieVerdict::NotSent: break;
    }
    return "";
}

// Shared by OptionLine and ExtendedErrorLines, so that both word an error alike. A code without a
// known name shows as its number alone, and an empty extra text takes its colon and parentheses
// with it.
std::string ExtendedErrorLine(const TExtendedError& error) {
    std::string line = "; EDE: " + std::to_string(error.InfoCode);
    if (const auto name = ExtendedErrorName(error.InfoCode)) line += " (" + *name + ")";
    if (!error.ExtraText.empty()) line += ": (" + EscapeCharacterString(error.ExtraText) + ")";
    return line;
}

std::string EdnsLine(const TEdnsData& opt) {
    std::string line = "; EDNS: version: " + std::to_string(opt.Version) + ", flags:";
    if (opt.DnssecOk()) line += " do";
    line += ";";
    // Reserved bits show only when one is set: flags 0x8001 give "flags: do; MBZ: 0x0001, udp:
    // 1232".
    if (const std::uint16_t reserved = opt.Flags & ReservedFlags; reserved != 0) {
        // "0x", four digits and the terminator take 7 characters, and a 16-bit value never needs
        // more digits.
        char mbz[8];
        std::snprintf(mbz, sizeof mbz, "0x%04x", reserved);
        line += std::string(" MBZ: ") + mbz + ",";
    }
    return line + " udp: " + std::to_string(opt.UdpPayloadSize);
}

// What an option decodes to, as members of its JSON object.
void AddDecoded(TJson& json, const TEdnsOption& option) {
    // Adds to an entry that already has its code and name; the ordered JSON type keeps the members
    // in the order they are assigned. A value that is none of the types tested here ends in the
    // last branch, which shows the raw data.
    if (const auto* nsid = std::get_if<TNsidOption>(&option.Value)) {
        json["hex"] = UpperHex(nsid->Id);
        json["text"] = EscapeCharacterString(AsText(nsid->Id));
    } else if (const auto* cookie = std::get_if<TCookieOption>(&option.Value)) {
        json["client"] = UpperHex(cookie->Client);
        json["server"] = UpperHex(cookie->Server);
        if (cookie->Verdict != TCookieVerdict::NotSent) json["verdict"] = VerdictWord(cookie->Verdict);
    } else if (const auto* error = std::get_if<TExtendedError>(&option.Value)) {
        json["infoCode"] = error->InfoCode;
        // The purpose is there only for a known code, while extraText is written even when empty.
        if (const auto name = ExtendedErrorName(error->InfoCode)) json["purpose"] = *name;
        json["extraText"] = EscapeCharacterString(error->ExtraText);
    } else if (const auto* subnet = std::get_if<TClientSubnet>(&option.Value)) {
        json["family"] = subnet->Family;
        json["sourcePrefix"] = subnet->SourcePrefix;
        json["scopePrefix"] = subnet->ScopePrefix;
        json["address"] = SubnetAddress(*subnet);
    } else if (const auto* padding = std::get_if<TPaddingOption>(&option.Value)) {
        json["length"] = padding->Length;
    } else {
        json["hex"] = UpperHex(option.Data);
    }
}

}  // namespace

std::string OptionLine(const TEdnsOption& option) {
    if (const auto* nsid = std::get_if<TNsidOption>(&option.Value)) return "; NSID: " + BytesAndText(nsid->Id);
    if (const auto* cookie = std::get_if<TCookieOption>(&option.Value)) {
        // Both parts run together as one hex string, so the line does not show where the client's
        // part ends; the JSON object keeps them apart.
        std::string line = "; COOKIE: " + ToHex(cookie->Client) + ToHex(cookie->Server);
        if (cookie->Verdict != TCookieVerdict::NotSent) line += std::string(" (") + VerdictWord(cookie->Verdict) + ")";
        return line;
    }
    if (const auto* error = std::get_if<TExtendedError>(&option.Value)) return ExtendedErrorLine(*error);
    if (const auto* subnet = std::get_if<TClientSubnet>(&option.Value))
        return "; CLIENT-SUBNET: " + SubnetAddress(*subnet) + "/" + std::to_string(subnet->SourcePrefix) + "/" +
               std::to_string(subnet->ScopePrefix);
    if (const auto* padding = std::get_if<TPaddingOption>(&option.Value))
        return "; PAD: (" + std::to_string(padding->Length) + " bytes)";
    // Reached by an option that matched no decoded type above, so it shows the code number and the
    // bytes as they came.
    return "; OPT=" + std::to_string(option.Code) + ": " + BytesAndText(option.Data);
}

int ReplyRCode(std::uint16_t headerRCode, const std::optional<TEdnsData>& replyEdns) {
    // Without an OPT record the header's value is the whole code. With one, an upper part of 1
    // above a header value of 0 makes 16.
    return replyEdns ? replyEdns->RCode(headerRCode) : headerRCode;
}

bool IsShownAsPseudoSection(const TResultRecord& record, const std::optional<TEdnsData>& replyEdns) {
    // A reply with EDNS data holds exactly one OPT record, in its additional section.
    return replyEdns && record.TypeCode == edns::OptType;
}

std::string ExtendedErrorLines(const TEdnsData& opt) {
    // Stays empty when no option is an extended error; several keep the order they have in the
    // record.
    std::string text;
    for (const TEdnsOption& option : opt.Options)
        if (const auto* error = std::get_if<TExtendedError>(&option.Value)) text += ExtendedErrorLine(*error) + "\n";
    return text;
}

std::string OptPseudoSection(const TEdnsData& opt) {
    std::string text = ";; OPT PSEUDOSECTION:\n" + EdnsLine(opt) + "\n";
    for (const TEdnsOption& option : opt.Options) text += OptionLine(option) + "\n";
    return text;
}

nlohmann::ordered_json OptAsJson(const TEdnsData& opt) {
    TJson json;
    json["version"] = opt.Version;
    // Written as the number 1 or 0, not as true or false. MBZ below is a number as well, and is
    // there even when 0.
    json["DO"] = opt.DnssecOk() ? 1 : 0;
    json["MBZ"] = opt.Flags & ReservedFlags;
    json["udpPayloadSize"] = opt.UdpPayloadSize;
    json["extendedRCODE"] = opt.ExtendedRCode;
    // Made an array at once: a default JSON value is null, which is what a record without options
    // would otherwise show.
    TJson options = TJson::array();
    for (const TEdnsOption& option : opt.Options) {
        TJson entry;
        entry["code"] = option.Code;
        entry["name"] = EdnsOptionName(option.Code);
        AddDecoded(entry, option);
        options.push_back(std::move(entry));
    }
    json["options"] = std::move(options);
    return json;
}

}  // namespace quenvar
