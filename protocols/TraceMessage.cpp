#include "TraceMessage.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <array>
#include <optional>
#include <string_view>

#include "Exceptions.h"
#include "IdDNSCommon.h"
#include "IdQuenvar.h"
#include "Message.h"
#include "TypeRegistry.h"

namespace quenvar {

namespace {

[[noreturn]] void RaiseMalformed(const std::string& what) {
    throw EIdMalformedReply(FormatText(texts::InvalidPacketSize, 3) + " (" + what + ")");
}

// The decoded name field of a record whose data are one name (NS, CNAME: "HostName"; DNAME: "Target").
std::string TargetOf(const TResultRecord& record, std::string_view field) {
    const std::optional<TRecordField> target = record.Field(field);
    if (!target) RaiseMalformed("a record without the name its type holds");
    return TraceName(std::string(target->Text));
}

// The record's 16 data bytes as inet_ntop writes them: the decoded field keeps
// every group in full, where the walk compares and shows the short form.
std::string Ipv6Text(const TResultRecord& record) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (::inet_ntop(AF_INET6, record.RData.data(), text.data(), text.size()) == nullptr) RaiseMalformed("an address");
    return text.data();
}

// Why a record of a type the walk reads is of no use to it, or nothing when it is whole.
const char* FaultOf(const TResultRecord& record) {
    if (record.HasDecodedData()) return nullptr;
    switch (record.TypeCode) {
        case tracetype::NS:
        case tracetype::CNAME:
        case tracetype::DNAME: return "a record whose data are not one name";
        case tracetype::SOA: return "an SOA record's names and numbers";
        case tracetype::A: return "an A record of other than 4 bytes";
        case tracetype::AAAA: return "an AAAA record of other than 16 bytes";
        default: return nullptr;
    }
}

// The record in the walk's form, its values taken from the decoded record.
TTraceRecord TraceRecordOf(const TResultRecord& decoded) {
    if (const char* fault = FaultOf(decoded)) RaiseMalformed(fault);
    TTraceRecord record;
    record.Owner = TraceName(decoded.Name);
    record.Type = decoded.TypeCode;
    record.Class = decoded.RecordClass;
    record.TTL = decoded.TTL;
    record.Data = decoded.RData;
    switch (record.Type) {
        case tracetype::NS:
        case tracetype::CNAME: record.Target = TargetOf(decoded, "HostName"); break;
        case tracetype::DNAME: record.Target = TargetOf(decoded, "Target"); break;
        case tracetype::SOA: record.Serial = dynamic_cast<const TSOARecord&>(decoded).Serial; break;
        case tracetype::A: record.Address = dynamic_cast<const TRDATARecord&>(decoded).IPAddress; break;
        case tracetype::AAAA: record.Address = Ipv6Text(decoded); break;
        default: break;
    }
    return record;
}

// The section's records; the additional section without its OPT record, whose
// part is in the RCODE, and a TSIG record, which signs and says nothing of the name.
std::vector<TTraceRecord> TraceRecordsOf(TMessage::TRecords section, bool additional) {
    std::vector<TTraceRecord> records;
    for (const auto& record : section) {
        if (additional && (record->TypeCode == tracetype::OPT || record->TypeCode == tracetype::TSIG)) continue;
        records.push_back(TraceRecordOf(*record));
    }
    return records;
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

TTraceMessage TraceMessageOf(const TMessage& message) {
    const TDNSHeader& header = message.Header;
    const int counted = header.ANCount + header.NSCount + header.ARCount;
    // A header alone is read without its entries; the walk has no use for a reply that lacks them.
    if (static_cast<int>(message.Questions.size()) != header.QDCount || message.Records.Count() != counted)
        RaiseMalformed("a reply that ends before the entries its header counts");
    TTraceMessage trace;
    trace.RCode = message.Edns ? message.Edns->RCode(header.RCode()) : header.RCode();
    trace.Authoritative = header.HasFlag(TDNSHeader::FlagAuthoritative);
    trace.Truncated = header.Truncated();
    for (const TMessageQuestion& question : message.Questions)
        trace.Question.push_back({TraceName(question.Name), question.Type, question.Class});
    trace.Answer = TraceRecordsOf(message.Answers(), false);
    trace.Authority = TraceRecordsOf(message.Authority(), false);
    trace.Additional = TraceRecordsOf(message.Additional(), true);
    return trace;
}

TTraceMessage ReadTraceMessage(const TBytes& reply) { return TraceMessageOf(ParseMessage(reply)); }

}  // namespace quenvar
