#include "JsonOutput.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "Bytes.h"
#include "FieldText.h"
#include "MalformedData.h"
#include "Message.h"
#include "OptPseudoSection.h"
#include "RecordText.h"
#include "ReplyQuestions.h"
#include "Sections.h"
#include "SvcParamsText.h"
#include "TextEscapes.h"
#include "TypeBitMaps.h"
#include "TypeRegistry.h"
#include "ValidationText.h"
#include "WireReader.h"

namespace quenvar {

namespace {

// Gives the number 1 or 0, since a bool would be printed as true or false.
int Bit(const TDNSHeader& header, std::uint16_t mask) { return header.HasFlag(mask) ? 1 : 0; }

void AddHeader(TJson& json, const TDNSHeader& header) {
    json["ID"] = header.ID;
    json["QR"] = Bit(header, TDNSHeader::FlagResponse);
    json["Opcode"] = header.Opcode();
    json["AA"] = Bit(header, TDNSHeader::FlagAuthoritative);
    json["TC"] = Bit(header, TDNSHeader::FlagTruncated);
    json["RD"] = Bit(header, TDNSHeader::FlagRecursionDesired);
    json["RA"] = Bit(header, TDNSHeader::FlagRecursionAvailable);
    json["AD"] = Bit(header, TDNSHeader::Flag0020);
    json["CD"] = Bit(header, TDNSHeader::FlagCheckingDisabled);
    json["RCODE"] = header.RCode();
    json["QDCOUNT"] = header.QDCount;
    json["ANCOUNT"] = header.ANCount;
    json["NSCOUNT"] = header.NSCount;
    json["ARCOUNT"] = header.ARCount;
}

// One question at the top level, as RFC 8427 writes it; several as a list.
void AddQuestions(TJson& json, const std::vector<TQuestionEntry>& questions) {
    if (questions.size() == 1) {
        const TQuestionEntry& question = questions.front();
        json["QNAME"] = PresentName(question.Name);
        json["QTYPE"] = question.Type;
        json["QTYPEname"] = TypeMnemonic(question.Type);
        json["QCLASS"] = question.Class;
        json["QCLASSname"] = ClassMnemonic(question.Class);
        return;
    }
    // Without any question neither QNAME nor questionRRs is written.
    if (questions.empty()) return;
    TJson list = TJson::array();
    // The library turns a braced list into an object when every element is a pair that starts with
    // a string, as here; otherwise it would become an array.
    for (const TQuestionEntry& question : questions)
        list.push_back({{"NAME", PresentName(question.Name)},
                        {"TYPE", question.Type},
                        {"TYPEname", TypeMnemonic(question.Type)},
                        {"CLASS", question.Class},
                        {"CLASSname", ClassMnemonic(question.Class)}});
    json["questionRRs"] = std::move(list);
}

TJson TextList(const std::vector<std::string>& texts) {
    // Starting from array() makes an empty list print as [], where a default TJson would print
    // null.
    TJson list = TJson::array();
    for (const std::string& text : texts) list.push_back(text);
    return list;
}

// SVCB and HTTPS parameters as an object: each key's value in its own JSON form.
TJson SvcParamsValue(std::span<const std::uint8_t> params) {
    TJson object = TJson::object();
    for (const TSvcParam& param : SplitSvcParams(params)) {
        // The lookup by key creates the member at once, and each case below fills it. A key that
        // came twice would meet the same member again, and the last value would stay.
        TJson& value = object[SvcParamKeyName(param.Key)];
        switch (param.Key) {
            case SvcMandatory:
            case SvcAlpn:
            case SvcIPv4Hint:
            case SvcIPv6Hint: value = TextList(SvcParamListItems(param)); break;
            // This key carries its meaning by being present, so the value is simply true.
            case SvcNoDefaultAlpn: value = true; break;
            // The port is two bytes, high byte first: 0x01 0xBB gives 1 * 256 + 187 = 443. A value
            // of any other length shows as 0.
            case SvcPort: value = param.Value.size() == 2 ? param.Value[0] << 8 | param.Value[1] : 0; break;
            case SvcEch: value = SvcParamValueText(param); break;
            default:
                // A key without a case has no known structure, so its bytes are shown as an
                // escaped string.
                value = EscapeCharacterString(
                    std::string_view(reinterpret_cast<const char*>(param.Value.data()), param.Value.size()));
        }
    }
    return object;
}

TJson TypeList(std::span<const std::uint8_t> bitMaps) {
    TJson list = TJson::array();
    for (const std::uint16_t type : TypesInBitMaps(bitMaps)) list.push_back(TypeMnemonic(type));
    return list;
}

// A field's value: numbers as numbers, lists as lists, everything else as the
// text of its zone-file form (names and strings escaped, so that any byte
// reads back as itself). The address fields of the specified classes show the
// text the class keeps (IPv6Address in its 40-character form).
TJson FieldValue(const TRecordField& field) {
    using enum TFieldKind;
    switch (field.Kind) {
        case UInt8:
        case UInt16:
        case UInt32:
        case VersionZero:
        case KeyTag: return field.Number;
        case CharacterString:
        case Tag:
        case TextToEnd: return EscapeCharacterString(field.Text);
        case CharacterStrings: {
            TJson texts = TJson::array();
            if (field.Texts != nullptr)
                for (const std::string& text : *field.Texts) texts.push_back(EscapeCharacterString(text));
            return texts;
        }
        case IPv4Address:
        case IPv6Address:
            if (!field.Text.empty() || field.Bytes.empty()) return std::string(field.Text);
            break;
        case ServiceBitMap: return ToHex(field.Bytes, THexCase::Upper);
        case Salt: return ToHex(field.Bytes, THexCase::Upper);
        case TypeBitMaps: return TypeList(field.Bytes);
        case AddressPrefixes: return TextList(AddressPrefixTexts(field.Bytes));
        case SvcParams: return SvcParamsValue(field.Bytes);
        default: break;
    }
    return FieldText(field).value_or("");
}

}  // namespace

TJson RecordAsJson(const TResultRecord& record, TSection section) {
    TJson json;
    json["NAME"] = PresentName(record.Name);
    json["TYPE"] = record.TypeCode;
    json["TYPEname"] = TypeMnemonic(record.TypeCode);
    json["CLASS"] = record.RecordClass;
    json["CLASSname"] = ClassMnemonic(record.RecordClass);
    json["TTL"] = record.TTL;
    json["RDLENGTH"] = record.RDataLength;
    json["RDATAHEX"] = ToHex(record.RData, THexCase::Upper);
    std::optional<std::string> typed = TypedData(record);
    if (typed) json["rdata" + TypeMnemonic(record.TypeCode)] = *std::move(typed);
    json["section"] = SectionName(section);
    json["className"] = record.ClassName();
    // Data that the text writes in the generic form (RFC 3597) are shown by
    // their bytes only, with the reason: no address from the first six of
    // seven bytes, no key tag of a DS without its digest.
    if (!typed) {
        if (auto reason = GenericDataReason(record)) json["notDecoded"] = *std::move(reason);
        return json;
    }
    for (const TRecordField& field : record.Fields()) json[field.Name] = FieldValue(field);
    return json;
}

// The verdict of --validate: security, reason, and the chain's links from the anchor down.
TJson ValidationAsJson(const TDnssecVerdict& verdict) {
    TJson chain = TJson::array();
    for (const TDnssecLink& link : verdict.Links)
        chain.push_back({{"zone", ValidUtf8Text(link.Zone)},
                         {"link", LinkKindName(link.Kind)},
                         {"result", LinkResultName(link.Result)},
                         {"text", ValidUtf8Text(link.Text)}});
    TJson json;
    json["security"] = SecurityName(verdict.Security);
    if (!verdict.Reason.empty()) json["reason"] = ValidUtf8Text(verdict.Reason);
    json["chain"] = std::move(chain);
    return json;
}

namespace {

// The members that a message gives: its header, question, OPT record and the
// records of its three sections.
void AddMessage(TJson& json, const TMessageView& message) {
    AddHeader(json, message.Header);
    AddQuestions(json, ReadQuestions(message.Bytes, message.Header.QDCount));
    if (message.Edns) json["EDNS"] = OptAsJson(*message.Edns);

    TJson answers = TJson::array();
    TJson authority = TJson::array();
    TJson additional = TJson::array();
    int index = 0;
    for (const auto& record : message.Records) {
        const TSection section = SectionOf(index++, message.Header);
        if (IsShownAsPseudoSection(*record, message.Edns)) continue;
        TJson& list = section == TSection::Answer ? answers : section == TSection::Authority ? authority : additional;
        list.push_back(RecordAsJson(*record, section));
    }
    json["answerRRs"] = std::move(answers);
    json["authorityRRs"] = std::move(authority);
    json["additionalRRs"] = std::move(additional);
}

}  // namespace

TJson LookupAsJson(const TIdQuenvar& resolver) {
    TJson json;
    json["server"] = EscapeCharacterString(resolver.Host);
    json["port"] = resolver.Port;
    json["transport"] = TransportName(resolver.ReplyTransport);
    // Only where it happened: the answer is the one to the second query.
    if (resolver.RetriedAfterBadCookie) json["retriedAfterBadCookie"] = true;
    AddMessage(json, ReplyOf(resolver));
    if (resolver.Validation) json["validation"] = ValidationAsJson(*resolver.Validation);
    return json;
}

std::string RecordJsonText(const TResultRecord& record, TSection section) {
    return RecordAsJson(record, section).dump();
}

std::string LookupJsonText(const TIdQuenvar& resolver) { return LookupAsJson(resolver).dump(); }

std::string LookupJsonText(const TIdQuenvar& resolver, long long queryTimeMs) {
    TJson json = LookupAsJson(resolver);
    json["queryTimeMs"] = queryTimeMs;
    return json.dump();
}

std::string JsonStringText(const std::string& text) { return TJson(ValidUtf8Text(text)).dump(); }

}  // namespace quenvar
