/*
 * Moves the DNS header between its six fields and its 12 wire bytes, and turns error and response
 * codes into text. Parsing and generating share one field order. The code-to-text functions index
 * fixed tables, and resolver errors then have their template's marker filled with a number.
 */
#include "IdDNSCommon.h"

#include <array>

#include "Random.h"
#include "WireWriter.h"

namespace quenvar {

TDNSHeader::TDNSHeader() : ID(RandomMessageId()) {}

std::optional<TDNSHeader> TDNSHeader::FromMessage(const TBytes& message) {
    // The tagged constructor leaves the ID at 0, since ParseHeader overwrites it anyway.
    TDNSHeader header{Unnumbered{}};
    if (header.ParseHeader(message) != 0) return std::nullopt;
    return header;
}

void TDNSHeader::GenerateHeader(TBytes& output) const {
    output.assign(Size, 0);
    // The order here sets the wire layout: ANCount, at index 3, goes to offset 6.
    const std::array<std::uint16_t, 6> fields = {ID, Flags, QDCount, ANCount, NSCount, ARCount};
    for (std::size_t i = 0; i < fields.size(); ++i) PutWord(output, 2 * i, fields[i]);
}

int TDNSHeader::ParseHeader(const TBytes& message) {
    if (message.size() < static_cast<std::size_t>(Size)) return -1;
    auto word = [&](int at) {
        // The first byte is the high one: 0x81 then 0x80 gives 0x8180.
        return static_cast<std::uint16_t>(message[static_cast<std::size_t>(at)] << 8 |
                                          message[static_cast<std::size_t>(at + 1)]);
    };
    ID = word(0);
    Flags = word(2);
    QDCount = word(4);
    ANCount = word(6);
    NSCount = word(8);
    ARCount = word(10);
    return 0;
}

namespace {

std::string ReplaceFirst(const std::string& format, const char* marker, const std::string& value) {
    const auto at = format.find(marker);
    if (at == std::string::npos) return format;
    // The 2 is the marker's length, so markers must have two characters. The inserted value is not
    // searched again.
    return format.substr(0, at) + value + format.substr(at + 2);
}

}  // namespace

std::string FormatText(const std::string& format, long long number) {
    return ReplaceFirst(format, "%d", std::to_string(number));
}

std::string FormatText(const std::string& format, const std::string& text) {
    return ReplaceFirst(format, "%s", text);
}

std::string ResolverErrorText(int code, int number) {
    static constexpr std::array<const char*, 6> byCode = {
        texts::InvalidQueryCount, texts::InvalidPacketSize, texts::PacketTooSmall4,
        texts::InvalidHeaderId,   texts::PacketTooSmall12,  texts::PacketTooSmall,
    };
    // Codes count from 1, the table from 0: code 4 takes entry 3, the header ID text.
    if (code < 1 || code > static_cast<int>(byCode.size())) return {};
    return FormatText(byCode[static_cast<std::size_t>(code - 1)], number);
}

std::string RCodeText(std::uint16_t rcode) {
    // Code 1 is a format error and 2 a server failure, as the DNS standard has it.
    static constexpr std::array<const char*, 6> byRCode = {
        texts::RCodeNoError,      texts::RCodeQueryFormatError,    texts::RCodeQueryServerError,
        texts::RCodeQueryNameError, texts::RCodeQueryNotImplemented, texts::RCodeQueryRefused,
    };
    if (rcode < byRCode.size()) return byRCode[rcode];
    return texts::RCodeUnknownError;
}

}  // namespace quenvar
