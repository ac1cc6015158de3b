#pragma once
// EDNS(0) (RFC 6891): the OPT pseudo-record that a query carries to ask for
// more than plain DNS offers, and the one a reply carries back. Bytes in,
// objects out: the resolver decides when to use them.
//
// OPT record on the wire:
//   NAME  0 (the root)          TYPE 41
//   CLASS the sender's UDP payload size
//   TTL   | EXTENDED-RCODE(8) | VERSION(8) | DO | Z(15) |
//   RDLENGTH, then options:  | OPTION-CODE(16) | OPTION-LENGTH(16) | OPTION-DATA |

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Bytes.h"

namespace quenvar {

class TDNSHeader;

namespace edns {
inline constexpr std::uint16_t OptType = 41;
inline constexpr std::uint16_t FlagDnssecOk = 0x8000;

// Option codes.
inline constexpr std::uint16_t OptionNsid = 3;            // RFC 5001
inline constexpr std::uint16_t OptionClientSubnet = 8;    // RFC 7871
inline constexpr std::uint16_t OptionCookie = 10;         // RFC 7873
inline constexpr std::uint16_t OptionPadding = 12;        // RFC 7830
inline constexpr std::uint16_t OptionExtendedError = 15;  // RFC 8914

// RCODEs that only the OPT record's upper bits can carry.
inline constexpr std::uint16_t RCodeBadVers = 16;
inline constexpr std::uint16_t RCodeBadCookie = 23;

// Address families of the client subnet option (IANA address family numbers).
inline constexpr std::uint16_t FamilyIPv4 = 1;
inline constexpr std::uint16_t FamilyIPv6 = 2;

inline constexpr std::size_t ClientCookieSize = 8;
inline constexpr std::size_t MinServerCookieSize = 8;
inline constexpr std::size_t MaxServerCookieSize = 32;

// The block size to which RFC 8467 recommends that a client pads its queries.
inline constexpr std::uint16_t RecommendedQueryBlock = 128;

// The smallest payload a UDP reply may always have (RFC 6891, 6.2.5).
inline constexpr std::uint16_t MinUdpPayload = 512;
}  // namespace edns

// The client subnet option: the network a query is asked for.
struct TClientSubnet {
    std::uint16_t Family = edns::FamilyIPv4;
    std::uint8_t SourcePrefix = 0;  // bits of Address that count
    std::uint8_t ScopePrefix = 0;   // in a reply: the bits the answer holds for; 0 in a query
    TBytes Address;                 // in a reply, only the bytes the source prefix covers

    friend bool operator==(const TClientSubnet&, const TClientSubnet&) = default;
};

// What a resolver's queries carry. Nothing at all unless Enabled.
struct TEdnsSettings {
    bool Enabled = false;
    std::uint16_t UdpPayloadSize = 1232;  // the largest UDP reply wanted, and the receive buffer's size
    bool DnssecOk = false;                // DO: DNSSEC records wanted
    bool Nsid = false;                    // ask for the server's identifier
    bool Cookie = false;                  // send a client cookie, and the server's cookie once known
    std::optional<TClientSubnet> ClientSubnet;
    std::uint16_t PaddingBlock = 0;  // pad each query to a multiple of this many bytes; 0: no padding

    friend bool operator==(const TEdnsSettings&, const TEdnsSettings&) = default;
};

using TClientCookie = std::array<std::uint8_t, edns::ClientCookieSize>;

// A client's cookies (RFC 7873): its own client cookie, and the server cookie
// that each server (by host and port as asked) last returned with it.
class TCookieJar {
public:
    // None until a query first needs one; the resolver then draws it.
    std::optional<TClientCookie> Client;

    // The server cookie kept for that server; empty when none is kept.
    TBytes ServerCookie(const std::string& host, std::int32_t port) const;
    void KeepServerCookie(const std::string& host, std::int32_t port, TBytes cookie);

private:
    std::map<std::pair<std::string, std::int32_t>, TBytes> servers_;
};

// The NSID option: the server's identifier, any bytes.
struct TNsidOption {
    TBytes Id;
};

// How a returned cookie compares with the one sent.
enum class TCookieVerdict {
    NotSent,  // the query carried no cookie
    Good,     // our client cookie, with a server cookie
    Echoed,   // our client cookie alone
    Bad,      // another client cookie: its server cookie is not kept
};

struct TCookieOption {
    TBytes Client;  // 8 bytes
    TBytes Server;  // none, or 8 to 32 bytes
    TCookieVerdict Verdict = TCookieVerdict::NotSent;
};

// The Extended DNS Error option: why the answer is what it is.
struct TExtendedError {
    std::uint16_t InfoCode = 0;
    std::string ExtraText;  // as sent (UTF-8 by the standard, unchecked)
};

struct TPaddingOption {
    std::size_t Length = 0;
};

// An option of another code: its data are only bytes.
struct TOtherOption {};

using TEdnsOptionValue =
    std::variant<TOtherOption, TNsidOption, TClientSubnet, TCookieOption, TPaddingOption, TExtendedError>;

struct TEdnsOption {
    std::uint16_t Code = 0;
    TBytes Data;  // the option's data as sent
    TEdnsOptionValue Value;
};

// The OPT record of a reply, decoded.
struct TEdnsData {
    std::uint16_t UdpPayloadSize = 0;
    std::uint8_t ExtendedRCode = 0;  // the upper 8 bits of the 12-bit RCODE
    std::uint8_t Version = 0;
    std::uint16_t Flags = 0;  // DO and the bits still reserved
    std::vector<TEdnsOption> Options;  // in the order sent

    bool DnssecOk() const { return (Flags & edns::FlagDnssecOk) != 0; }

    // The whole RCODE: these upper bits above the header's four.
    std::uint16_t RCode(std::uint16_t headerRCode) const {
        return static_cast<std::uint16_t>(ExtendedRCode << 4 | (headerRCode & 0x000F));
    }
};

// The OPT record that ends a query of messageLength bytes: the settings'
// payload, DO bit and options; cookie (client cookie and maybe a server
// cookie) as the COOKIE option when not empty. Padding, when asked, comes
// last and makes the whole message a multiple of the block size. Raises
// EIdQuenvarError for a client subnet that no option can carry.
TBytes BuildOptRecord(const TEdnsSettings& settings, const TBytes& cookie, std::size_t messageLength);

// The OPT record of a message, decoded; none when it has none. Raises
// EIdMalformedReply for an OPT record outside the additional section, one
// whose owner is not the root, a second one, one whose data are cut short,
// and options that break their own rules (ParseEdnsOptions). Faults of other
// records stop the search quietly: reading the records reports them.
std::optional<TEdnsData> ReadOptRecord(const TBytes& message);

// Where an OPT record stands among a message's records: its index counted
// from the first answer on, whether its owner is the root, and the position
// of its TYPE field.
struct TOptPlace {
    int Index = 0;
    bool RootOwner = true;
    std::int64_t FieldsAt = 0;
};

// The OPT records that a walk over a message's records passed, up to a
// second one, which is all the rules need to know.
struct TOptPlaces {
    std::array<TOptPlace, 2> Found{};
    std::size_t Count = 0;

    bool Full() const { return Count == Found.size(); }
    void Add(const TOptPlace& place) {
        if (!Full()) Found[Count++] = place;
    }
};

// The OPT records of message as far as its records can be walked: a name or
// record that cannot be read ends the walk quietly, since reading the
// records reports it. The collecting of a reply notes them as it goes
// instead; this walk is for messages whose records are not collected.
TOptPlaces FindOptRecords(const TBytes& message, const TDNSHeader& header);

// The OPT record at the places found in message (whose header is header),
// decoded; none when there are none. Raises as ReadOptRecord does.
std::optional<TEdnsData> ReadOptRecordAt(const TBytes& message, const TDNSHeader& header, const TOptPlaces& places);

// The options of OPT record data. Raises EIdMalformedReply for an option
// whose length runs past the data, and for a COOKIE, client subnet or
// Extended DNS Error option whose data their standard does not allow.
std::vector<TEdnsOption> ParseEdnsOptions(const TBytes& data);

// Options back as OPT record data: code, length and data of each, in order.
TBytes EncodeEdnsOptions(const std::vector<TEdnsOption>& options);

// How a returned cookie compares with the client cookie sent (empty: none sent).
TCookieVerdict JudgeCookie(const TCookieOption& returned, const TBytes& clientCookieSent);

// "NSID", "CLIENT-SUBNET", "COOKIE", "PADDING", "EDE"; "OPT" and the code
// for others ("OPT65001").
std::string EdnsOptionName(std::uint16_t code);

// The name that RFC 8914's registry gives an INFO-CODE ("Stale Answer");
// none for a code it does not list.
std::optional<std::string> ExtendedErrorName(std::uint16_t infoCode);

// The text of a server-reported RCODE of 12 bits: RCodeText for 0 to 15,
// "DNS Server Reports BADVERS (16)" and "... BADCOOKIE (23)", "DNS Server
// Reports RCODE n" for the others.
std::string ExtendedRCodeText(std::uint16_t rcode);

}  // namespace quenvar
