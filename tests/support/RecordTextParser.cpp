/*
 * Turns a record's data, written as zone-file text, into wire bytes by walking the record type's
 * layout from the type registry. The text is first cut into words, which a stream then hands out
 * one by one; each field takes the words it needs, and some kinds take all that are left. Fields
 * are read in the order of the text but joined in the order of the layout. Text that starts with
 * \# skips the layout and is read as a length and hex digits. Errors found on the way are thrown
 * as ETextNotParsed, and words left over at the end are one of them.
 */
#include "RecordTextParser.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "SvcParams.h"
#include "TypeRegistry.h"

namespace quenvar::testing {

namespace {

using enum TFieldKind;

// noreturn lets a function such as HexDigit end in this call without returning a value.
[[noreturn]] void Fail(const std::string& why) { throw ETextNotParsed(why); }

// One word of the text: as written, and with its quotes and escapes taken
// out ("\DDD" a byte, "\X" the character X).
struct TToken {
    // Raw is what names need, as only there an escaped dot differs from a separating one; Value is
    // what character-strings need.
    std::string Raw;
    std::string Value;
};

// Quotes may start and end inside a word: "a b"\046c is one word with the Value a b.c, and its Raw
// keeps the quotes and the escape. An empty pair of quotes still makes a word, with an empty
// Value, which is how an empty character-string is written.
std::vector<TToken> Tokens(std::string_view text) {
    std::vector<TToken> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        TToken token;
        bool quoted = false;
        // White space ends the word only outside quotes.
        while (at < text.size() && (quoted || !std::isspace(static_cast<unsigned char>(text[at])))) {
            const char c = text[at];
            if (c == '"') {
                quoted = !quoted;
                token.Raw += c;
                ++at;
                continue;
            }
            // Escapes are handled inside quotes too, so \" adds a quote character to Value without
            // closing the quoted part.
            if (c == '\\') {
                if (at + 1 >= text.size()) Fail("a backslash at the end");
                if (std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
                    // The backslash and three more characters must be there: four in all, counted
                    // from at.
                    if (at + 4 > text.size()) Fail("a cut \\DDD");
                    const int value = std::stoi(std::string(text.substr(at + 1, 3)));
                    if (value > 255) Fail("\\DDD above 255");
                    token.Value += static_cast<char>(value);
                    token.Raw += text.substr(at, 4);
                    at += 4;
                    continue;
                }
                token.Value += text[at + 1];
                token.Raw += text.substr(at, 2);
                at += 2;
                continue;
            }
            token.Value += c;
            token.Raw += c;
            ++at;
        }
        if (quoted) Fail("an unclosed quote");
        tokens.push_back(std::move(token));
    }
    return tokens;
}

class TTokenStream {
public:
    explicit TTokenStream(std::vector<TToken> tokens) : tokens_(std::move(tokens)) {}
    bool AtEnd() const { return next_ >= tokens_.size(); }
    // The reference stays valid for the life of the stream, since the words are not changed after
    // construction.
    const TToken& Next() {
        if (AtEnd()) Fail("the text ends too early");
        return tokens_[next_++];
    }
    // Looks without taking: the word is still there for Next. Null at the end, which callers use
    // to see that an optional field was left out.
    const TToken* Peek() const { return AtEnd() ? nullptr : &tokens_[next_]; }
    // Every word left, glued together (base64 and hex may be split by spaces).
    std::string Rest() {
        std::string rest;
        while (!AtEnd()) rest += Next().Raw;
        return rest;
    }

private:
    std::vector<TToken> tokens_;
    std::size_t next_ = 0;
};

// The whole text has to be digits: from_chars takes no sign or leading space, and stopping early,
// as at the x of 12x, leaves end short of the text's end. A value too large for 64 bits comes back
// as an error, and most is the inclusive limit of the field.
std::uint64_t Number(std::string_view text, std::uint64_t most) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > most)
        Fail("not a number up to " + std::to_string(most) + ": " + std::string(text));
    return value;
}

// Highest byte first: 3600 in four bytes gives 00 00 0E 10. Bits above the given width are lost,
// so callers limit the value beforehand.
void Append(TBytes& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendText(TBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The length goes into a single byte, which is why 255 is the limit.
void AppendCounted(TBytes& out, std::string_view text) {
    if (text.size() > 255) Fail("a character-string over 255 bytes");
    out.push_back(static_cast<std::uint8_t>(text.size()));
    AppendText(out, text);
}

// A name as labels: "\." and "\DDD" inside a label, "." alone the root.
TBytes NameBytes(const std::string& raw) {
    // Needs the raw word, with its escapes. From www\.bank.test come a label of 8 bytes, one of 4
    // and the closing zero byte. A final dot makes no difference to the result.
    TBytes wire;
    std::string label;
    const auto endLabel = [&] {
        // An empty label in the middle would read as the end of the name, and length bytes above
        // 63 do not stand for plain labels on the wire.
        if (label.empty() || label.size() > 63) Fail("a bad label in " + raw);
        wire.push_back(static_cast<std::uint8_t>(label.size()));
        AppendText(wire, label);
        label.clear();
    };
    // The root skips the loop, so that only the zero byte is written; its dot would otherwise end
    // an empty label and fail.
    for (std::size_t at = 0; raw != "." && at < raw.size(); ++at) {
        if (raw[at] == '\\') {
            if (at + 1 >= raw.size()) Fail("a backslash at the end of " + raw);
            if (std::isdigit(static_cast<unsigned char>(raw[at + 1]))) {
                if (at + 4 > raw.size()) Fail("a cut \\DDD in " + raw);
                label += static_cast<char>(std::stoi(raw.substr(at + 1, 3)));
                // Together with the loop's own step this passes the backslash and its three
                // digits.
                at += 3;
            } else {
                label += raw[++at];
            }
        } else if (raw[at] == '.') {
            endLabel();
        } else {
            label += raw[at];
        }
    }
    // Writes the last label of a name that has no final dot; after a final dot the label is
    // already empty.
    if (!label.empty()) endLabel();
    wire.push_back(0);
    return wire;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Fail(std::string("not a hex digit: ") + c);
}

// Two digits make a byte, the first being the high half. An empty text gives no bytes and is no
// error.
TBytes HexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) Fail("an odd number of hex digits");
    TBytes bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(hex[at]) << 4 | HexDigit(hex[at + 1])));
    return bytes;
}

TBytes Base64Bytes(std::string_view text) {
    static const std::string Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    TBytes bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding ends the data; whatever follows the first = is not looked at.
        if (c == '=') break;
        const auto digit = Alphabet.find(c);
        if (digit == std::string::npos) Fail(std::string("not base64: ") + c);
        buffer = buffer << 6 | static_cast<std::uint32_t>(digit);
        bits += 6;
        // Each digit adds six bits, and a byte is taken from the top as soon as eight are there.
        // AQI= gives 01 after the second digit and 02 after the third; the two bits left are
        // dropped. Bits already used stay in buffer above the live ones and fall away in the cast
        // to a byte.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return bytes;
}

// Works like Base64Bytes with five bits a digit: 32 digits give 20 bytes. There is no padding
// here, so a = is refused like any other foreign character.
TBytes Base32HexBytes(std::string_view text) {
    static const std::string Alphabet = "0123456789abcdefghijklmnopqrstuv";
    TBytes bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        // Both cases are accepted by folding to the lower case of the alphabet.
        const auto digit = Alphabet.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (digit == std::string::npos) Fail(std::string("not base32hex: ") + c);
        buffer = buffer << 5 | static_cast<std::uint32_t>(digit);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return bytes;
}

// Size must match the family, 4 for AF_INET and 16 for AF_INET6, because inet_pton writes that
// many bytes whatever the array holds.
template <int Family, std::size_t Size>
TBytes AddressBytes(const std::string& text) {
    std::uint8_t address[Size];
    if (::inet_pton(Family, text.c_str(), address) != 1) Fail("not an address: " + text);
    return TBytes(address, address + Size);
}

std::uint16_t TypeOfWord(std::string_view word) {
    const auto code = TypeCodeFromWord(word);
    if (!code) Fail("not a type: " + std::string(word));
    return *code;
}

std::uint32_t TimeValue(const std::string& text) {
    // Fourteen characters mean a date and time as YYYYMMDDHHMMSS; another length is read as plain
    // seconds. The two do not collide in normal writing, as a 32-bit number needs at most ten
    // digits.
    if (text.size() != 14) return static_cast<std::uint32_t>(Number(text, 0xFFFFFFFF));
    std::tm parts{};
    parts.tm_year = static_cast<int>(Number(text.substr(0, 4), 9999)) - 1900;
    parts.tm_mon = static_cast<int>(Number(text.substr(4, 2), 12)) - 1;
    parts.tm_mday = static_cast<int>(Number(text.substr(6, 2), 31));
    parts.tm_hour = static_cast<int>(Number(text.substr(8, 2), 23));
    parts.tm_min = static_cast<int>(Number(text.substr(10, 2), 59));
    parts.tm_sec = static_cast<int>(Number(text.substr(12, 2), 60));
    // timegm reads the parts as UTC; mktime would make the result depend on the machine's time
    // zone. 19700101000100 gives 60.
    return static_cast<std::uint32_t>(::timegm(&parts));
}

// Bit maps of windows of 256 types, trailing zero bytes left out.
TBytes TypeBitMapBytes(const std::vector<std::uint16_t>& types) {
    // The map puts the windows in rising order whatever the order of the types. Types 1 and 15
    // give window 00, length 02 and the bytes 40 01.
    std::map<int, std::vector<std::uint8_t>> windows;
    for (const std::uint16_t type : types) {
        std::vector<std::uint8_t>& bits = windows[type >> 8];
        const std::size_t byte = (type & 0xFF) / 8;
        // The map grows only up to the highest type present, so its last byte has a bit set and no
        // trailing zeros arise.
        if (bits.size() <= byte) bits.resize(byte + 1);
        // The highest bit of a byte stands for the lowest type. A type given twice sets the same
        // bit again.
        bits[byte] |= static_cast<std::uint8_t>(0x80 >> (type % 8));
    }
    TBytes wire;
    for (const auto& [window, bits] : windows) {
        wire.push_back(static_cast<std::uint8_t>(window));
        wire.push_back(static_cast<std::uint8_t>(bits.size()));
        wire.insert(wire.end(), bits.begin(), bits.end());
    }
    return wire;
}

std::uint16_t SvcKeyOfName(const std::string& name) {
    // The registered names of keys 0 to 7 come first; other keys are written as key and their
    // number, such as key667.
    for (std::uint16_t key = 0; key < 8; ++key)
        if (SvcParamKeyName(key) == name) return key;
    if (name.starts_with("key")) return static_cast<std::uint16_t>(Number(name.substr(3), 65535));
    Fail("not a service parameter key: " + name);
}

// A comma-separated list whose items may hold "\," and "\\" (RFC 9460, A.1).
std::vector<std::string> ListItems(const std::string& value) {
    // One item is there from the start, so an empty value gives a list of one empty item. The
    // value has already lost one layer of escapes in Tokens: for the two items a,b and c, the
    // record's text holds a\\,b,c.
    std::vector<std::string> items(1);
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) {
            items.back() += value[++at];
        } else if (value[at] == ',') {
            items.emplace_back();
        } else {
            items.back() += value[at];
        }
    }
    return items;
}

// Each key has its own form of value. For alpn, h2,h3 becomes 02 68 32 02 68 33, with a length
// before each name; address hints are set one after the other without lengths, since their size is
// fixed. A key without a form of its own takes the text's bytes unchanged.
TBytes SvcValueBytes(std::uint16_t key, const std::string& value) {
    TBytes bytes;
    switch (key) {
        case SvcMandatory:
            for (const std::string& name : ListItems(value)) Append(bytes, SvcKeyOfName(name), 2);
            break;
        case SvcAlpn:
            for (const std::string& name : ListItems(value)) AppendCounted(bytes, name);
            break;
        case SvcNoDefaultAlpn: break;
        case SvcPort: Append(bytes, Number(value, 65535), 2); break;
        case SvcIPv4Hint:
            for (const std::string& address : ListItems(value)) {
                const TBytes v4 = AddressBytes<AF_INET, 4>(address);
                bytes.insert(bytes.end(), v4.begin(), v4.end());
            }
            break;
        case SvcIPv6Hint:
            for (const std::string& address : ListItems(value)) {
                const TBytes v6 = AddressBytes<AF_INET6, 16>(address);
                bytes.insert(bytes.end(), v6.begin(), v6.end());
            }
            break;
        case SvcEch: bytes = Base64Bytes(value); break;
        default: AppendText(bytes, value);
    }
    return bytes;
}

TBytes SvcParamsBytes(TTokenStream& tokens) {
    // Sorted by key, because the wire form wants rising keys while the text may give them in any
    // order.
    std::map<std::uint16_t, TBytes> params;
    while (!tokens.AtEnd()) {
        const std::string& word = tokens.Next().Value;
        // Only the first = separates key and value, so that base64 padding stays in the value.
        const std::size_t equals = word.find('=');
        const std::uint16_t key = SvcKeyOfName(word.substr(0, equals));
        // A key without = gets an empty value, as no-default-alpn is written.
        const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
        if (!params.emplace(key, SvcValueBytes(key, value)).second) Fail("a key twice");
    }
    TBytes wire;
    for (const auto& [key, value] : params) {
        // Key, length of the value, value: port=53 gives 00 03 00 02 00 35.
        Append(wire, key, 2);
        Append(wire, value.size(), 2);
        wire.insert(wire.end(), value.begin(), value.end());
    }
    return wire;
}

// "52 22 23.000 N": degrees, then minutes and seconds where given, then the hemisphere.
std::uint32_t AngleValue(TTokenStream& tokens, char positive, char negative) {
    // Counts in thousandths of a second of arc, 3600000 to a degree. 52 22 23.000 gives 187200000
    // + 1320000 + 23000 = 188543000. The wire value is centred on 2 to the power of 31, with north
    // and east above it and south and west below.
    std::uint64_t thousandths = Number(tokens.Next().Raw, 180) * 3600000;
    for (std::uint64_t unit : {60000, 1000}) {
        const std::string word = tokens.Next().Raw;
        // A hemisphere in place of the minutes or the seconds ends the angle early, so 52 N and 52
        // 22 N are complete.
        if (word.size() == 1 && (word[0] == positive || word[0] == negative))
            return word[0] == positive ? static_cast<std::uint32_t>(0x80000000u + thousandths)
                                       : static_cast<std::uint32_t>(0x80000000u - thousandths);
        if (unit == 1000) {
            const std::size_t dot = word.find('.');
            thousandths += Number(word.substr(0, dot), 59) * 1000;
            if (dot != std::string::npos) {
                std::string fraction = word.substr(dot + 1);
                // Brings the fraction to exactly three digits: .5 becomes 500 thousandths, and
                // digits after the third are cut off.
                fraction.resize(3, '0');
                thousandths += Number(fraction, 999);
            }
        } else {
            thousandths += Number(word, 59) * unit;
        }
    }
    const std::string hemisphere = tokens.Next().Raw;
    if (hemisphere.size() != 1 || (hemisphere[0] != positive && hemisphere[0] != negative))
        Fail("not a hemisphere: " + hemisphere);
    return hemisphere[0] == positive ? static_cast<std::uint32_t>(0x80000000u + thousandths)
                                     : static_cast<std::uint32_t>(0x80000000u - thousandths);
}

// Metres with up to two decimals and an optional "m", as centimetres.
std::int64_t Centimetres(std::string word) {
    if (!word.empty() && word.back() == 'm') word.pop_back();
    const bool negative = !word.empty() && word[0] == '-';
    // Number accepts no sign, so it is taken off first and put back at the end. That also keeps
    // -0.5 negative, which a sign on the whole metres alone would lose: it gives -50.
    if (negative) word.erase(0, 1);
    const std::size_t dot = word.find('.');
    std::int64_t value = static_cast<std::int64_t>(Number(word.substr(0, dot), 100000000)) * 100;
    if (dot != std::string::npos) {
        std::string fraction = word.substr(dot + 1);
        // Pads or cuts to two digits, so that 24.5 gives 2400 + 50 and not 2400 + 5.
        fraction.resize(2, '0');
        value += static_cast<std::int64_t>(Number(fraction, 99));
    }
    return negative ? -value : value;
}

std::uint8_t PrecisionByte(const std::string& word) {
    std::int64_t value = Centimetres(word);
    int power = 0;
    // Splits the centimetres into one digit and a power of ten, for the high and low half of the
    // byte: 10000m is 1000000 cm, which gives 1 and 6, so 0x16. 25m stops at 25, which is no
    // single digit, and is refused.
    while (value >= 10 && value % 10 == 0) {
        value /= 10;
        ++power;
    }
    if (value > 9) Fail("not a LOC size: " + word);
    return static_cast<std::uint8_t>(value << 4 | power);
}

// "!1:192.0.2.0/24": family, address and length; the address's trailing zero
// bytes left out.
void AppendAddressPrefix(TBytes& out, std::string item) {
    const bool negated = item.starts_with("!");
    if (negated) item.erase(0, 1);
    // The first colon ends the family; an IPv6 address brings further colons of its own.
    const std::size_t colon = item.find(':');
    const std::size_t slash = item.rfind('/');
    if (colon == std::string::npos || slash == std::string::npos) Fail("not an APL item: " + item);
    const auto family = Number(item.substr(0, colon), 2);
    TBytes address = family == 1 ? AddressBytes<AF_INET, 4>(item.substr(colon + 1, slash - colon - 1))
                                  : AddressBytes<AF_INET6, 16>(item.substr(colon + 1, slash - colon - 1));
    while (!address.empty() && address.back() == 0) address.pop_back();
    Append(out, family, 2);
    Append(out, Number(item.substr(slash + 1), 128), 1);
    out.push_back(static_cast<std::uint8_t>((negated ? 0x80 : 0) | address.size()));
    out.insert(out.end(), address.begin(), address.end());
}

// The bytes of one field from its words; before holds the fields of the
// layout read so far, by index (IPSECKEY's gateway looks back at its type).
TBytes FieldBytes(TFieldKind kind, TTokenStream& tokens, const std::map<std::size_t, std::uint64_t>& numbers,
                  std::size_t index) {
    // Names, numbers and addresses are read from Raw, character-strings from Value. Kinds that
    // read to the end of the text leave nothing for a later field that needs a word, so they have
    // to come last in the text's order.
    TBytes bytes;
    switch (kind) {
        case DomainName:
        case UncompressedName: return NameBytes(tokens.Next().Raw);
        case UInt8: Append(bytes, Number(tokens.Next().Raw, 0xFF), 1); return bytes;
        case UInt16: Append(bytes, Number(tokens.Next().Raw, 0xFFFF), 2); return bytes;
        case UInt32: Append(bytes, Number(tokens.Next().Raw, 0xFFFFFFFF), 4); return bytes;
        case Time: Append(bytes, TimeValue(tokens.Next().Raw), 4); return bytes;
        case TypeCode: Append(bytes, TypeOfWord(tokens.Next().Raw), 2); return bytes;
        case IPv4Address: return AddressBytes<AF_INET, 4>(tokens.Next().Raw);
        case IPv6Address: return AddressBytes<AF_INET6, 16>(tokens.Next().Raw);
        case CharacterString:
        case Tag: AppendCounted(bytes, tokens.Next().Value); return bytes;
        case CharacterStrings:
            while (!tokens.AtEnd()) AppendCounted(bytes, tokens.Next().Value);
            return bytes;
        case TextToEnd: AppendText(bytes, tokens.Next().Value); return bytes;
        case HexToEnd: return HexBytes(tokens.Rest());
        case Base64ToEnd: return Base64Bytes(tokens.Rest());
        case Salt: {
            const std::string word = tokens.Next().Raw;
            // A lone - stands for no salt, and only the length byte 00 is written.
            const TBytes salt = word == "-" ? TBytes() : HexBytes(word);
            bytes.push_back(static_cast<std::uint8_t>(salt.size()));
            bytes.insert(bytes.end(), salt.begin(), salt.end());
            return bytes;
        }
        case HashedName: {
            // The text has no length of its own; the byte in front comes from the decoded hash,
            // 0x14 for 32 digits.
            const TBytes hash = Base32HexBytes(tokens.Next().Raw);
            bytes.push_back(static_cast<std::uint8_t>(hash.size()));
            bytes.insert(bytes.end(), hash.begin(), hash.end());
            return bytes;
        }
        case TypeBitMaps: {
            std::vector<std::uint16_t> types;
            while (!tokens.AtEnd()) types.push_back(TypeOfWord(tokens.Next().Raw));
            return TypeBitMapBytes(types);
        }
        case ServiceBitMap:
            while (!tokens.AtEnd()) {
                const auto port = Number(tokens.Next().Raw, 65535);
                // One map over all ports, without windows, as long as the highest port needs: port
                // 25 alone gives 00 00 00 40.
                if (bytes.size() <= port / 8) bytes.resize(port / 8 + 1);
                bytes[port / 8] |= static_cast<std::uint8_t>(0x80 >> (port % 8));
            }
            return bytes;
        case SvcParams: return SvcParamsBytes(tokens);
        case EUI48:
        case EUI64: {
            std::string hex = tokens.Next().Raw;
            std::erase(hex, '-');
            bytes = HexBytes(hex);
            // Both kinds share this code, and only the size, six or eight bytes, tells them apart.
            if (bytes.size() != (kind == EUI48 ? 6u : 8u)) Fail("an EUI of the wrong size");
            return bytes;
        }
        case Locator64: {
            std::string hex = tokens.Next().Raw;
            // With the colons gone the digits must still make eight bytes, so each group needs its
            // leading zeros: 2001:0db8:1140:1000.
            std::erase(hex, ':');
            bytes = HexBytes(hex);
            if (bytes.size() != 8) Fail("a locator of the wrong size");
            return bytes;
        }
        case AddressPrefixes:
            while (!tokens.AtEnd()) AppendAddressPrefix(bytes, tokens.Next().Raw);
            return bytes;
        // Takes no word from the text, as the version is not written there.
        case VersionZero: return {0};
        case LocPrecision: {
            // Size, horizontal and vertical precision may be left out: 1m, 10000m, 10m.
            static const char* const Defaults[] = {"1m", "10000m", "10m"};
            const TToken* next = tokens.Peek();
            // index picks the default, so these fields must stand at positions 1 to 3 of the
            // layout. When position 2 is left out, 10000m is used and gives 0x16.
            bytes.push_back(PrecisionByte(next != nullptr ? tokens.Next().Raw : Defaults[index - 1]));
            return bytes;
        }
        case LocLatitude: Append(bytes, AngleValue(tokens, 'N', 'S'), 4); return bytes;
        case LocLongitude: Append(bytes, AngleValue(tokens, 'E', 'W'), 4); return bytes;
        // Altitude counts from 100000 m below zero, which is 10000000 cm, so that heights below
        // zero stay positive on the wire: -24.50m gives 9997550.
        case LocAltitude: Append(bytes, static_cast<std::uint64_t>(Centimetres(tokens.Next().Raw) + 10000000), 4); return bytes;
        case IpsecGateway: {
            const std::string word = tokens.Next().Raw;
            // The gateway's type is the field two places earlier in the layout and must have been
            // read by now; at throws if it has not.
            switch (numbers.at(index - 2)) {
                // The word has been taken from the text all the same, so the key after it is read
                // correctly, but no bytes are written.
                case 0: return {};
                case 1: return AddressBytes<AF_INET, 4>(word);
                case 2: return AddressBytes<AF_INET6, 16>(word);
                default: return NameBytes(word);
            }
        }
        // Takes no word and writes no bytes.
        case KeyTag: return {};
    }
    return bytes;
}

TBytes GenericBytes(TTokenStream& tokens) {
    // Hex digits may be split over several words, hence the count of bytes is checked after
    // joining them: \# 4 C000 0250 is accepted. A length of 0 with no digits gives empty data.
    const std::size_t length = Number(tokens.Next().Raw, 65535);
    TBytes bytes = HexBytes(tokens.Rest());
    if (bytes.size() != length) Fail("the length of \\# differs from its bytes");
    return bytes;
}

}  // namespace

TBytes DataFromText(std::uint16_t type, std::string_view text) {
    TTokenStream tokens(Tokens(text));
    // Compares Raw, because the Value of \# is a bare # and could not be told from a word written
    // that way.
    if (const TToken* first = tokens.Peek(); first != nullptr && first->Raw == "\\#") {
        tokens.Next();
        return GenericBytes(tokens);
    }
    const TRecordType* row = FindRecordType(type);
    if (row == nullptr || row->Layout.empty()) Fail("no layout for TYPE" + std::to_string(type));

    // Read in the text's order, written in the wire's.
    std::vector<std::size_t> order;
    if (row->TextOrder.empty()) {
        for (std::size_t field = 0; field < row->Layout.size(); ++field) order.push_back(field);
    } else {
        order.assign(row->TextOrder.begin(), row->TextOrder.end());
        // Fields that TextOrder does not name are added at the end, so that kinds which take no
        // word still add their bytes.
        for (std::size_t field = 0; field < row->Layout.size(); ++field)
            if (std::find(order.begin(), order.end(), field) == order.end()) order.push_back(field);
    }
    // Keyed by the position in the layout: filled in the order of the text, the map is later
    // walked in the order of the wire.
    std::map<std::size_t, TBytes> fields;
    std::map<std::size_t, std::uint64_t> numbers;
    for (const std::size_t field : order) {
        fields[field] = FieldBytes(row->Layout[field].Kind, tokens, numbers, field);
        std::uint64_t number = 0;
        // Reads the field's bytes as one number, highest first. In longer fields only the last
        // eight bytes remain, which does no harm: the one value looked up later is the gateway
        // type.
        for (const std::uint8_t byte : fields[field]) number = number << 8 | byte;
        numbers[field] = number;
    }
    // Without this test, text with a word too many would pass as the shorter record.
    if (!tokens.AtEnd()) Fail("words left over: " + tokens.Rest());
    TBytes wire;
    for (const auto& [field, bytes] : fields) wire.insert(wire.end(), bytes.begin(), bytes.end());
    return wire;
}

}  // namespace quenvar::testing
