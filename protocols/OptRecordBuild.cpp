// The OPT record that a query carries: the settings' payload size, DO bit
// and options, padding last so that it can fill the message to its block.

#include <string>

#include "Edns.h"
#include "Exceptions.h"

namespace quenvar {

namespace {

constexpr std::size_t OptionHeaderSize = 4;  // OPTION-CODE and OPTION-LENGTH
constexpr std::size_t OptFixedSize = 11;     // root owner, TYPE, CLASS, TTL, RDLENGTH

void AppendWord(TBytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void AppendOption(TBytes& out, std::uint16_t code, const TBytes& data) {
    AppendWord(out, code);
    AppendWord(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

std::size_t AddressBits(std::uint16_t family) { return family == edns::FamilyIPv4 ? 32 : 128; }

// FAMILY, SOURCE PREFIX-LENGTH, SCOPE PREFIX-LENGTH 0 (RFC 7871, 6: a query
// sets no scope) and only the address bytes the prefix covers, the bits
// behind it cleared.
TBytes ClientSubnetData(const TClientSubnet& subnet) {
    if (subnet.Family != edns::FamilyIPv4 && subnet.Family != edns::FamilyIPv6)
        throw EIdInputRefused("Client subnet family " + std::to_string(subnet.Family) +
                              " is neither IPv4 (1) nor IPv6 (2)");
    const std::size_t bits = AddressBits(subnet.Family);
    if (subnet.SourcePrefix > bits)
        throw EIdInputRefused("Client subnet prefix /" + std::to_string(subnet.SourcePrefix) + " is longer than an " +
                              (bits == 32 ? "IPv4" : "IPv6") + " address");
    const std::size_t covered = (subnet.SourcePrefix + 7u) / 8u;
    TBytes data;
    AppendWord(data, subnet.Family);
    data.push_back(subnet.SourcePrefix);
    data.push_back(0);
    for (std::size_t i = 0; i < covered; ++i) data.push_back(i < subnet.Address.size() ? subnet.Address[i] : 0);
    if (const unsigned spare = covered * 8u - subnet.SourcePrefix; spare > 0)
        data.back() = static_cast<std::uint8_t>(data.back() & (0xFF << spare));
    return data;
}

// Zero bytes enough to make a message of length (this option's header
// included) a multiple of block (RFC 7830, RFC 8467).
TBytes PaddingData(std::size_t length, std::uint16_t block) {
    const std::size_t withHeader = length + OptionHeaderSize;
    return TBytes((block - withHeader % block) % block, 0);
}

}  // namespace

TBytes BuildOptRecord(const TEdnsSettings& settings, const TBytes& cookie, std::size_t messageLength) {
    TBytes options;
    if (settings.Nsid) AppendOption(options, edns::OptionNsid, {});
    if (settings.ClientSubnet) AppendOption(options, edns::OptionClientSubnet, ClientSubnetData(*settings.ClientSubnet));
    if (!cookie.empty()) AppendOption(options, edns::OptionCookie, cookie);
    if (settings.PaddingBlock > 0) {
        const std::size_t unpadded = messageLength + OptFixedSize + options.size();
        AppendOption(options, edns::OptionPadding, PaddingData(unpadded, settings.PaddingBlock));
    }

    if (options.size() > 0xFFFF)
        throw EIdInputRefused("OPT record options too long: " + std::to_string(options.size()) + " bytes");

    TBytes record{0};
    AppendWord(record, edns::OptType);
    AppendWord(record, settings.UdpPayloadSize);
    record.push_back(0);  // EXTENDED-RCODE: a query has none
    record.push_back(0);  // VERSION 0
    AppendWord(record, settings.DnssecOk ? edns::FlagDnssecOk : 0);
    AppendWord(record, options.size());
    record.insert(record.end(), options.begin(), options.end());
    return record;
}

}  // namespace quenvar
