// The OPT record of a reply: where it may stand, and its options decoded.

#include <string>

#include "Edns.h"
#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::int64_t OptionHeaderSize = 4;
constexpr std::int64_t RecordFixedSize = 10;  // TYPE, CLASS, TTL, RDLENGTH

[[noreturn]] void RaiseMalformedOpt(const std::string& what) {
    throw EIdMalformedReply("Malformed OPT record: " + what);
}

std::string OptionText(std::uint16_t code, std::size_t size) {
    return "the " + EdnsOptionName(code) + " option holds " + std::to_string(size) + " bytes";
}

// The sizes accepted are 8 bytes, a client part alone, or 16 to 40 with a server part behind it.
// With 12 bytes the server part would be 4, below its minimum, and the option is refused.
TCookieOption DecodeCookie(const TBytes& data) {
    // The min keeps this unsigned subtraction from wrapping when fewer than 8 bytes came: 5 bytes
    // give a server size of 0, which fails both tests below.
    const std::size_t serverSize = data.size() - std::min(data.size(), edns::ClientCookieSize);
    const bool clientOnly = data.size() == edns::ClientCookieSize;
    const bool withServer = serverSize >= edns::MinServerCookieSize && serverSize <= edns::MaxServerCookieSize;
    if (!clientOnly && !withServer) RaiseMalformedOpt(OptionText(edns::OptionCookie, data.size()) + " (8, or 16 to 40)");
    TCookieOption cookie;
    cookie.Client.assign(data.begin(), data.begin() + edns::ClientCookieSize);
    cookie.Server.assign(data.begin() + edns::ClientCookieSize, data.end());
    return cookie;
}

// RFC 7871, 6: the address holds exactly the bytes its source prefix covers.
TClientSubnet DecodeClientSubnet(const TBytes& data) {
    if (data.size() < 4) RaiseMalformedOpt(OptionText(edns::OptionClientSubnet, data.size()) + " (at least 4)");
    const TWireReader wire(data);
    TClientSubnet subnet;
    subnet.Family = wire.Word(0);
    subnet.SourcePrefix = wire.Byte(2);
    subnet.ScopePrefix = wire.Byte(3);
    subnet.Address.assign(data.begin() + 4, data.end());
    // The prefix limit, 32 or 128 bits, applies to the two known families only; for another family
    // the address length is still checked against the source prefix.
    const bool knownFamily = subnet.Family == edns::FamilyIPv4 || subnet.Family == edns::FamilyIPv6;
    const unsigned bits = subnet.Family == edns::FamilyIPv4 ? 32 : 128;
    if (knownFamily && (subnet.SourcePrefix > bits || subnet.ScopePrefix > bits))
        RaiseMalformedOpt("the CLIENT-SUBNET prefixes /" + std::to_string(subnet.SourcePrefix) + "/" +
                          std::to_string(subnet.ScopePrefix) + " are longer than the address");
    // Rounded up to whole bytes: a /20 needs (20 + 7) / 8 = 3 address bytes, a /0 none.
    if (subnet.Address.size() != (subnet.SourcePrefix + 7u) / 8u)
        RaiseMalformedOpt("the CLIENT-SUBNET address holds " + std::to_string(subnet.Address.size()) +
                          " bytes for a prefix of /" + std::to_string(subnet.SourcePrefix));
    return subnet;
}

// A two-byte info code, then text that may be empty; its bytes are taken as they came.
TExtendedError DecodeExtendedError(const TBytes& data) {
    if (data.size() < 2) RaiseMalformedOpt(OptionText(edns::OptionExtendedError, data.size()) + " (at least 2)");
    return {TWireReader(data).Word(0), std::string(data.begin() + 2, data.end())};
}

// Called with the option's data alone, so the decoders count offsets from 0. A code without a case
// is no error: its bytes stay readable in the option's Data.
TEdnsOptionValue DecodeOption(std::uint16_t code, const TBytes& data) {
    switch (code) {
        case edns::OptionNsid: return TNsidOption{data};
        case edns::OptionClientSubnet: return DecodeClientSubnet(data);
        case edns::OptionCookie: return DecodeCookie(data);
        case edns::OptionPadding: return TPaddingOption{data.size()};
        case edns::OptionExtendedError: return DecodeExtendedError(data);
        default: return TOtherOption{};
    }
}

enum class TSectionOfRecord { Answer, Authority, Additional };

// The index counts records from 0 across all three sections, questions left out. With ANCount 2
// and NSCount 1, records 0 and 1 are answers, 2 is authority and 3 onwards additional.
TSectionOfRecord SectionOfRecord(int index, const TDNSHeader& header) {
    if (index < header.ANCount) return TSectionOfRecord::Answer;
    if (index < header.ANCount + header.NSCount) return TSectionOfRecord::Authority;
    return TSectionOfRecord::Additional;
}

// fieldsAt is the offset of TYPE, just behind the owner name, and the ten fixed bytes from there
// must be present, as FindOptRecords has checked. OPT reuses CLASS for the payload size and splits
// TTL into extended RCODE, version and flags.
TEdnsData DecodeOptRecord(const TWireReader& wire, std::int64_t fieldsAt) {
    const std::uint16_t dataLength = wire.Word(fieldsAt + 8);
    const std::int64_t dataAt = fieldsAt + RecordFixedSize;
    if (!wire.Has(dataAt, dataLength))
        RaiseMalformedOpt("its data run past the end of the reply (RDLENGTH " + std::to_string(dataLength) + ", " +
                          std::to_string(wire.Size() - dataAt) + " bytes present)");
    TEdnsData opt;
    opt.UdpPayloadSize = wire.Word(fieldsAt + 2);
    opt.ExtendedRCode = wire.Byte(fieldsAt + 4);
    opt.Version = wire.Byte(fieldsAt + 5);
    opt.Flags = wire.Word(fieldsAt + 6);
    TBytes data;
    wire.AssignBytes(data, dataAt, dataLength);
    opt.Options = ParseEdnsOptions(data);
    return opt;
}

}  // namespace

// Notes where OPT records stand without judging them. All sections are walked, not just the
// additional one, so that ReadOptRecordAt can refuse a misplaced record.
TOptPlaces FindOptRecords(const TBytes& message, const TDNSHeader& header) {
    TOptPlaces places;
    const TWireReader wire(message);
    std::int32_t position = TDNSHeader::Size;
    // A name that cannot be read ends the walk quietly, and the places found before it are still
    // returned.
    try {
        for (int i = 0; i < header.QDCount; ++i) {
            TQueryResult::ReadDomainName(message, position);
            // QTYPE and QCLASS, two bytes each, follow the question's name.
            position += 4;
        }
        const int records = header.ANCount + header.NSCount + header.ARCount;
        for (int i = 0; i < records && !places.Full(); ++i) {
            const std::string owner = TQueryResult::ReadDomainName(message, position);
            if (!wire.Has(position, RecordFixedSize)) break;
            // position now stands at TYPE, which is what DecodeOptRecord expects as fieldsAt.
            if (wire.Word(position) == edns::OptType) places.Add({i, owner.empty(), position});
            position += static_cast<std::int32_t>(RecordFixedSize + wire.Word(position + 8));
        }
    } catch (const EIdException&) {
    }
    return places;
}

// The header must be the one the places were found with, since its counts decide each record's
// section. No OPT record gives nullopt; a misplaced one, or one not owned by the root, is reported
// ahead of a duplicate.
std::optional<TEdnsData> ReadOptRecordAt(const TBytes& message, const TDNSHeader& header, const TOptPlaces& places) {
    if (places.Count == 0) return std::nullopt;
    for (std::size_t i = 0; i < places.Count; ++i) {
        const TOptPlace& place = places.Found[i];
        if (const TSectionOfRecord section = SectionOfRecord(place.Index, header);
            section != TSectionOfRecord::Additional)
            throw EIdMalformedReply(std::string("Malformed reply: an OPT record in the ") +
                                    (section == TSectionOfRecord::Answer ? "answer" : "authority") +
                                    " section (it belongs in the additional section)");
        if (!place.RootOwner) throw EIdMalformedReply("Malformed reply: an OPT record whose owner is not the root");
    }
    if (places.Count > 1) throw EIdMalformedReply("Malformed reply: a second OPT record (a message holds one at most)");
    return DecodeOptRecord(TWireReader(message), places.Found[0].FieldsAt);
}

// A message from which no header can be read gives nullopt, just as one without an OPT record
// does.
std::optional<TEdnsData> ReadOptRecord(const TBytes& message) {
    const std::optional<TDNSHeader> header = TDNSHeader::FromMessage(message);
    if (!header) return std::nullopt;
    return ReadOptRecordAt(message, *header, FindOptRecords(message, *header));
}

// Options keep their wire order, and repeated codes are all kept. Empty data give an empty list,
// while one malformed option throws and no list is returned. For the bytes 0 3 0 2 97 98, code 3
// takes two data bytes and the offset goes from 0 to 4 to 6, the end.
std::vector<TEdnsOption> ParseEdnsOptions(const TBytes& data) {
    const TWireReader wire(data);
    std::vector<TEdnsOption> options;
    std::int64_t at = 0;
    while (at < wire.Size()) {
        if (!wire.Has(at, OptionHeaderSize))
            RaiseMalformedOpt(std::to_string(wire.Size() - at) + " bytes after the last option, too few for another");
        TEdnsOption option;
        option.Code = wire.Word(at);
        const std::uint16_t length = wire.Word(at + 2);
        at += OptionHeaderSize;
        if (!wire.Has(at, length))
            RaiseMalformedOpt("option " + EdnsOptionName(option.Code) + " of length " + std::to_string(length) +
                              " runs past the end of the OPT data (" + std::to_string(wire.Size() - at) +
                              " bytes left)");
        // Data must be filled before it is decoded, as DecodeOption reads from it.
        wire.AssignBytes(option.Data, at, length);
        option.Value = DecodeOption(option.Code, option.Data);
        options.push_back(std::move(option));
        at += length;
    }
    return options;
}

// Writes Code and Data only: a change made to an option's decoded Value does not reach the wire.
TBytes EncodeEdnsOptions(const std::vector<TEdnsOption>& options) {
    TBytes data;
    for (const TEdnsOption& option : options) {
        data.push_back(static_cast<std::uint8_t>(option.Code >> 8));
        data.push_back(static_cast<std::uint8_t>(option.Code & 0xFF));
        data.push_back(static_cast<std::uint8_t>(option.Data.size() >> 8 & 0xFF));
        data.push_back(static_cast<std::uint8_t>(option.Data.size() & 0xFF));
        data.insert(data.end(), option.Data.begin(), option.Data.end());
    }
    return data;
}

// The order matters: with no cookie sent there is nothing to compare, so whatever came back is
// NotSent rather than Bad. A matching client part counts as Good only if a server part came with
// it.
TCookieVerdict JudgeCookie(const TCookieOption& returned, const TBytes& clientCookieSent) {
    if (clientCookieSent.empty()) return TCookieVerdict::NotSent;
    if (returned.Client != clientCookieSent) return TCookieVerdict::Bad;
    return returned.Server.empty() ? TCookieVerdict::Echoed : TCookieVerdict::Good;
}

}  // namespace quenvar
