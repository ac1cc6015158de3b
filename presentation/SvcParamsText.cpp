/*
 * Writes the parameters of a service record as zone-file text. SvcParamsText takes the split
 * parameters in order and asks SvcParamValueText for each value, which picks the form by key. The
 * key list and the address hints go through SvcParamListItems, while alpn is walked a second time
 * there, because its list form needs other escapes than its single items. A list whose last item
 * is cut short ends before that item, without an error.
 */
#include "SvcParamsText.h"

#include "Base64.h"
#include "CompressedIPv6.h"
#include "TextEscapes.h"

namespace quenvar {

namespace {

// Bytes written without quotes: what would end the value or the field (space,
// quote, semicolon, parentheses, backslash) escaped, other bytes outside
// printable ASCII as \DDD.
std::string BareText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Space is caught here too, unlike in a quoted string, since a bare value would end at it:
        // byte 32 gives \032.
        if (byte <= ' ' || byte >= 0x7F) {
            out += '\\';
            out += static_cast<char>('0' + byte / 100);
            out += static_cast<char>('0' + byte / 10 % 10);
            out += static_cast<char>('0' + byte % 10);
            continue;
        }
        if (c == '"' || c == ';' || c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An alpn name inside the list: its own "," and "\" escaped first (RFC 9460,
// appendix A.1), so that the list can be split again.
std::string ListItem(std::string_view name) {
    std::string item;
    for (const char c : name) {
        if (c == ',' || c == '\\') item += '\\';
        item += c;
    }
    return item;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ',';
        text += item;
    }
    return text;
}

}  // namespace

std::vector<std::string> SvcParamListItems(const TSvcParam& param) {
    std::vector<std::string> items;
    const std::span<const std::uint8_t> value = param.Value;
    switch (param.Key) {
        case SvcMandatory:
            // Two bytes a key, high byte first. Testing at + 1 rather than size() - 1 keeps an
            // empty value from wrapping round, and an odd last byte is dropped.
            for (std::size_t at = 0; at + 1 < value.size(); at += 2)
                items.push_back(SvcParamKeyName(static_cast<std::uint16_t>(value[at] << 8 | value[at + 1])));
            break;
        case SvcAlpn:
            // Each name follows its length byte, so 2 'h' '2' is read at 0 and the next step
            // starts at 3. A length that runs past the value ends the loop before subspan could
            // reach outside.
            for (std::size_t at = 0; at < value.size() && at + 1 + value[at] <= value.size(); at += 1 + value[at])
                items.push_back(EscapeCharacterString(AsText(value.subspan(at + 1, value[at]))));
            break;
        case SvcIPv4Hint:
            for (std::size_t at = 0; at + 4 <= value.size(); at += 4)
                items.push_back(std::to_string(value[at]) + "." + std::to_string(value[at + 1]) + "." +
                                std::to_string(value[at + 2]) + "." + std::to_string(value[at + 3]));
            break;
        case SvcIPv6Hint:
            for (std::size_t at = 0; at + 16 <= value.size(); at += 16)
                items.push_back(CompressedIPv6Text(value.subspan(at).first<16>()));
            break;
        default: break;
    }
    return items;
}

std::string SvcParamValueText(const TSvcParam& param) {
    switch (param.Key) {
        case SvcMandatory:
        case SvcIPv4Hint:
        case SvcIPv6Hint: return Joined(SvcParamListItems(param));
        case SvcAlpn: {
            // Written bare, as RFC 9460 writes it: the list's escapes, then the zone file's.
            std::string list;
            const std::span<const std::uint8_t> value = param.Value;
            for (std::size_t at = 0; at < value.size() && at + 1 + value[at] <= value.size(); at += 1 + value[at]) {
                if (!list.empty()) list += ',';
                list += ListItem(AsText(value.subspan(at + 1, value[at])));
            }
            // The order matters: a name "a,b" becomes "a\,b" in ListItem and "a\\,b" here, so that
            // undoing the zone file's escapes first leaves the list's own escape whole.
            return BareText(list);
        }
        case SvcNoDefaultAlpn: return {};
        case SvcPort:
            // High byte first: 0x20 0xFB is 32 * 256 + 251 = 8443. Any size but two gives empty
            // text.
            return param.Value.size() == 2 ? std::to_string(param.Value[0] << 8 | param.Value[1]) : std::string();
        case SvcEch: return Base64Encode(param.Value);
        case SvcDohPath: return BareText(AsText(param.Value));
        default: return QuoteCharacterString(AsText(param.Value));
    }
}

std::string SvcParamsText(std::span<const std::uint8_t> params) {
    std::string text;
    for (const TSvcParam& param : SplitSvcParams(params)) {
        if (!text.empty()) text += ' ';
        text += SvcParamKeyName(param.Key);
        if (!param.Value.empty()) text += "=" + SvcParamValueText(param);
    }
    return text;
}

}  // namespace quenvar
