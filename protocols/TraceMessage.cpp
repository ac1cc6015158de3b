#include "TraceMessage.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <array>

#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "TypeRegistry.h"
#include "WireReader.h"

namespace quenvar {

namespace {

[[noreturn]] void RaiseMalformed(const std::string& what) {
    throw EIdMalformedReply(FormatText(texts::InvalidPacketSize, 3) + " (" + what + ")");
}

std::string AddressText(int family, const TBytes& data) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (::inet_ntop(family, data.data(), text.data(), text.size()) == nullptr) RaiseMalformed("an address");
    return text.data();
}

// The record at position, its values read as its type says; position moves behind it.
TTraceRecord ReadRecord(const TBytes& reply, std::int32_t& position) {
    const TWireReader wire(reply);
    TTraceRecord record;
    record.Owner = TraceName(TQueryResult::ReadDomainName(reply, position));
    if (!wire.Has(position, 10)) RaiseMalformed("a record's fixed fields");
    record.Type = wire.Word(position);
    record.Class = wire.Word(position + 2);
    record.TTL = wire.DWord(position + 4);
    const std::uint16_t length = wire.Word(position + 8);
    const std::int32_t dataAt = position + 10;
    if (!wire.Has(dataAt, length)) RaiseMalformed("record data past the end of the reply");
    const std::int64_t dataEnd = std::int64_t{dataAt} + length;
    wire.AssignBytes(record.Data, dataAt, length);
    std::int32_t at = dataAt;
    switch (record.Type) {
        case tracetype::NS:
        case tracetype::CNAME:
        case tracetype::DNAME:
            record.Target = TraceName(TQueryResult::ReadDomainName(reply, at, dataEnd));
            if (at != dataEnd) RaiseMalformed("bytes behind a name in record data");
            break;
        case tracetype::SOA:
            TQueryResult::ReadDomainName(reply, at, dataEnd);
            TQueryResult::ReadDomainName(reply, at, dataEnd);
            if (dataEnd - at != 20) RaiseMalformed("an SOA record's numbers");
            record.Serial = wire.DWord(at);
            break;
        case tracetype::A:
            if (length != 4) RaiseMalformed("an A record of other than 4 bytes");
            record.Address = AddressText(AF_INET, record.Data);
            break;
        case tracetype::AAAA:
            if (length != 16) RaiseMalformed("an AAAA record of other than 16 bytes");
            record.Address = AddressText(AF_INET6, record.Data);
            break;
        default:
            break;
    }
    position = dataAt + length;
    return record;
}

}  // namespace

std::string TraceName(const std::string& dotted) {
    std::string name = dotted;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name.empty() || name == ".") return ".";
    if (name.back() != '.' || (name.size() >= 2 && name[name.size() - 2] == '\\')) name += '.';
    return name;
}

std::vector<std::string> TraceLabels(const std::string& name) {
    std::vector<std::string> labels;
    if (name == "." || name.empty()) return labels;
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) {
            label += name[i];
            label += name[++i];
        } else if (name[i] == '.') {
            labels.push_back(label);
            label.clear();
        } else {
            label += name[i];
        }
    }
    if (!label.empty()) labels.push_back(label);
    return labels;
}

bool IsAtOrBelow(const std::string& name, const std::string& zone) {
    const std::vector<std::string> nameLabels = TraceLabels(name);
    const std::vector<std::string> zoneLabels = TraceLabels(zone);
    if (zoneLabels.size() > nameLabels.size()) return false;
    return std::equal(zoneLabels.rbegin(), zoneLabels.rend(), nameLabels.rbegin());
}

std::string TraceTypeText(std::uint16_t type) { return TypeMnemonic(type); }

TTraceMessage ReadTraceMessage(const TBytes& reply) {
    const std::optional<TDNSHeader> header = TDNSHeader::FromMessage(reply);
    if (!header) RaiseMalformed("a reply shorter than its header");
    TTraceMessage message;
    message.RCode = header->RCode();
    message.Authoritative = header->HasFlag(TDNSHeader::FlagAuthoritative);
    message.Truncated = header->Truncated();
    const TWireReader wire(reply);
    std::int32_t position = TDNSHeader::Size;
    for (int i = 0; i < header->QDCount; ++i) {
        TTraceQuestion question;
        question.Name = TraceName(TQueryResult::ReadDomainName(reply, position));
        if (!wire.Has(position, 4)) RaiseMalformed("a question's type and class");
        question.Type = wire.Word(position);
        question.Class = wire.Word(position + 2);
        position += 4;
        message.Question.push_back(question);
    }
    for (int i = 0; i < header->ANCount; ++i) message.Answer.push_back(ReadRecord(reply, position));
    for (int i = 0; i < header->NSCount; ++i) message.Authority.push_back(ReadRecord(reply, position));
    for (int i = 0; i < header->ARCount; ++i) {
        TTraceRecord record = ReadRecord(reply, position);
        if (record.Type == tracetype::OPT) {
            // The upper eight bits of the RCODE ride in the OPT record's TTL.
            message.RCode = static_cast<std::uint16_t>(message.RCode | ((record.TTL >> 24) << 4));
            continue;
        }
        if (record.Type != tracetype::TSIG) message.Additional.push_back(std::move(record));
    }
    return message;
}

}  // namespace quenvar
