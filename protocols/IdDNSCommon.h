#pragma once
// The 12-byte DNS message header and the resolver's message texts.

#include <cstdint>
#include <optional>
#include <string>

#include "Bytes.h"

namespace quenvar {

// The header of one DNS message, every field in host byte order. On the wire
// it is six big-endian 16-bit words (RFC 1035, 4.1.1):
//
//   offset  0: ID
//   offset  2: flags  |QR| Opcode(4) |AA|TC|RD|RA| Z |AD|CD| RCODE(4) |
//   offset  4: QDCOUNT   offset  6: ANCOUNT
//   offset  8: NSCOUNT   offset 10: ARCOUNT
class TDNSHeader {
public:
    static constexpr int Size = 12;
    static constexpr std::uint16_t FlagResponse = 0x8000;
    static constexpr std::uint16_t OpcodeMask = 0x7800;
    static constexpr std::uint16_t FlagAuthoritative = 0x0400;
    static constexpr std::uint16_t FlagTruncated = 0x0200;
    static constexpr std::uint16_t FlagRecursionDesired = 0x0100;
    static constexpr std::uint16_t FlagRecursionAvailable = 0x0080;
    static constexpr std::uint16_t Flag0020 = 0x0020;  // AD
    static constexpr std::uint16_t FlagCheckingDisabled = 0x0010;
    static constexpr std::uint16_t RCodeMask = 0x000F;

    std::uint16_t ID = 0;
    std::uint16_t Flags = 0;
    std::uint16_t QDCount = 0;
    std::uint16_t ANCount = 0;
    std::uint16_t NSCount = 0;
    std::uint16_t ARCount = 0;

    // Draws a first random identifier (0 to 65534); all other fields are 0.
    TDNSHeader();

    // The header at the start of message, none when the message is shorter
    // than 12 bytes. For a look at a message that needs no identifier of its
    // own: it draws none.
    static std::optional<TDNSHeader> FromMessage(const TBytes& message);

    void ClearFlags() { Flags = 0; }
    void SetRecursionDesired(bool on) { SetFlag(FlagRecursionDesired, on); }
    void SetFlag0020(bool on) { SetFlag(Flag0020, on); }
    void SetCheckingDisabled(bool on) { SetFlag(FlagCheckingDisabled, on); }
    std::uint16_t RCode() const { return Flags & RCodeMask; }
    std::uint16_t Opcode() const { return (Flags & OpcodeMask) >> 11; }
    bool HasFlag(std::uint16_t mask) const { return (Flags & mask) != 0; }
    bool Truncated() const { return (Flags & FlagTruncated) != 0; }

    // The 12 wire bytes of the header.
    void GenerateHeader(TBytes& output) const;

    // Reads the first 12 bytes of message; returns -1 and changes nothing when
    // the message is shorter, otherwise 0.
    int ParseHeader(const TBytes& message);

private:
    struct Unnumbered {};
    explicit TDNSHeader(Unnumbered) {}

    void SetFlag(std::uint16_t mask, bool on) { Flags = on ? (Flags | mask) : (Flags & ~mask); }
};

// The resolver's texts.
namespace texts {
inline constexpr const char* RCodeNoError = "RCode NO Error";
inline constexpr const char* RCodeQueryServerError = "DNS Server Reports Query Server Error";
inline constexpr const char* RCodeQueryFormatError = "DNS Server Reports Query Format Error";
inline constexpr const char* RCodeQueryNameError = "DNS Server Reports Query Name Error";
inline constexpr const char* RCodeQueryNotImplemented = "DNS Server Reports Query Not Implemented Error";
inline constexpr const char* RCodeQueryRefused = "DNS Server Reports Query Refused Error";
inline constexpr const char* RCodeUnknownError = "Server Returned Unknown Error";
inline constexpr const char* TimedOut = "TimedOut";
inline constexpr const char* InvalidQueryCount = "Invalid Query Count %d";
inline constexpr const char* InvalidPacketSize = "Invalid Packet Size %d";
inline constexpr const char* PacketTooSmall4 = "Received Packet is too small. Less than 4 bytes %d";
inline constexpr const char* InvalidHeaderId = "Invalid Header Id %d";
inline constexpr const char* PacketTooSmall12 = "Received Packet is too small. Less than 12 bytes %d";
inline constexpr const char* PacketTooSmall = "Received Packet is too small. %d";
inline constexpr const char* InvalidIPv6Address = "Invalid IP V6 Address. %s";
inline constexpr const char* CannotConnectToMaster = "Cannt connect to the Master server";
}  // namespace texts

// Replaces the first "%d" of format by number (or the first "%s" by text).
std::string FormatText(const std::string& format, long long number);
std::string FormatText(const std::string& format, const std::string& text);

// Error codes 1..6 pick "Invalid Query Count", "Invalid Packet Size", "... 4 bytes",
// "Invalid Header Id", "... 12 bytes" and "Received Packet is too small.", filled
// with number. Any other code gives the empty text.
std::string ResolverErrorText(int code, int number);

// The text of a server-reported RCODE; 6 to 15 give "Server Returned Unknown Error".
std::string RCodeText(std::uint16_t rcode);

// IPv6 address text (IPv6Text.cpp). The text is taken as given: neither trimmed
// as a whole nor case-folded, and hex digits keep their letter case.

// The text with old replaced by replacement: the first occurrence only, or every
// one when all is set. Occurrences are found left to right and never overlap; an
// empty old text occurs nowhere.
std::string ReplaceText(const std::string& text, const std::string& old, const std::string& replacement, bool all);

// True for a text of eight groups of up to four hex digits separated by ":",
// where one "::" may stand for the missing zero groups. Empty groups count as
// zero and blanks around a group are dropped.
bool IsValidIPv6Address(const std::string& text);

// The text with its "::" replaced by as many "0000" groups as make eight.
std::string ExpandIPv6Address(const std::string& text);

// The expanded text with every group written as four digits (0001:0db8:...).
std::string FullIPv6Address(const std::string& text);

}  // namespace quenvar
