/*
 * Writes a lookup as one JSON object: server and transport, the header's fields, the question,
 * then three lists of records. Header and records come already parsed from the resolver, while the
 * question is read again from the raw reply. LookupAsJson sorts the records into their lists, and
 * RecordAsJson writes one of them with both its raw bytes and its parsed fields. Names and
 * character strings pass through the presentation helpers before they are stored.
 */
#include "JsonOutput.h"

#include <cctype>
#include <vector>

#include "Presentation.h"
#include "Sections.h"
#include "TextEscapes.h"
#include "WireReader.h"

namespace quenvar::cli {

namespace {

struct TQuestionEntry {
    std::string Name;
    std::uint16_t Type = 0;
    std::uint16_t Class = 0;
};

// The question entries of the reply, as far as they can be read. The resolver
// keeps the question only while collecting records, and only a single one, so
// the reply is read again here: a reply without records has its question too.
std::vector<TQuestionEntry> ReadQuestions(const TBytes& reply, int count) {
    std::vector<TQuestionEntry> questions;
    const TWireReader wire(reply);
    // The question section starts right behind the fixed header. ReadDomainName has to move
    // position past the name, because the reads that follow take it as the place of type and
    // class.
    std::int32_t position = TDNSHeader::Size;
    try {
        for (int i = 0; i < count; ++i) {
            TQuestionEntry entry;
            entry.Name = TQueryResult::ReadDomainName(reply, position);
            entry.Type = wire.Word(position);
            entry.Class = wire.Word(position + 2);
            // Two bytes of type and two of class; the next question starts behind them.
            position += 4;
            // Stored only once name, type and class have been read, so a failed read leaves no
            // half-filled entry.
            questions.push_back(std::move(entry));
        }
    } catch (const Exception&) {
        // A question cut short is left out; what was read before it stays.
    }
    return questions;
}

std::string UpperHex(const TBytes& bytes) {
    std::string hex = ToHex(bytes);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// Flags are written as the numbers 0 and 1, not as true and false.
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
    // The counts are those the header states. The record lists are filled from Results instead, so
    // their lengths need not agree with these.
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
    // When no question could be read, no question key is written.
    if (questions.empty()) return;
    TJson list = TJson::array();
    for (const TQuestionEntry& question : questions)
        list.push_back({{"NAME", PresentName(question.Name)},
                        {"TYPE", question.Type},
                        {"TYPEname", TypeMnemonic(question.Type)},
                        {"CLASS", question.Class},
                        {"CLASSname", ClassMnemonic(question.Class)}});
    json["questionRRs"] = std::move(list);
}

// Kind decides which member holds the value, and the pointer for that kind must be set, since it
// is dereferenced directly.
TJson FieldValue(const TRecordField& field) {
    switch (field.Kind) {
        case TFieldKind::DomainName: return PresentName(*field.Text);
        case TFieldKind::Number: return field.Number;
        case TFieldKind::CharacterString: return EscapeCharacterString(*field.Text);
        case TFieldKind::CharacterStrings: {
            TJson texts = TJson::array();
            for (const std::string& text : *field.Texts) texts.push_back(EscapeCharacterString(text));
            return texts;
        }
        case TFieldKind::IPv4Address:
        case TFieldKind::IPv6Address: return *field.Text;
        case TFieldKind::ServiceBitMap: return UpperHex(*field.Bytes);
    }
    // Reached only by a kind that no case names; it becomes JSON null.
    return nullptr;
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
    json["RDATAHEX"] = UpperHex(record.RData);
    // A record without typed data gets no such key. For the mnemonic MX the key is "rdataMX".
    if (auto typed = TypedData(record)) json["rdata" + TypeMnemonic(record.TypeCode)] = *std::move(typed);
    json["section"] = SectionName(section);
    json["className"] = record.ClassName();
    for (const TRecordField& field : record.Fields()) json[field.Name] = FieldValue(field);
    return json;
}

TJson LookupAsJson(const TIdQuenvar& resolver) {
    TJson json;
    json["server"] = EscapeCharacterString(resolver.Host);
    json["port"] = resolver.Port;
    json["transport"] = TransportName(resolver.ReplyTransport);
    AddHeader(json, resolver.Header);
    AddQuestions(json, ReadQuestions(resolver.RawReply, resolver.Header.QDCount));

    TJson answers = TJson::array();
    TJson authority = TJson::array();
    TJson additional = TJson::array();
    // SectionOf gets the running position and the header, so the index must advance once for each
    // record, in the order of Results.
    int index = 0;
    for (const auto& record : resolver.Results) {
        const TSection section = SectionOf(index++, resolver.Header);
        // Whatever is neither answer nor authority lands in the additional list.
        TJson& list = section == TSection::Answer ? answers : section == TSection::Authority ? authority : additional;
        list.push_back(RecordAsJson(*record, section));
    }
    // The three lists are written even when empty, so their keys are present in the document for a
    // reply without records too.
    json["answerRRs"] = std::move(answers);
    json["authorityRRs"] = std::move(authority);
    json["additionalRRs"] = std::move(additional);
    return json;
}

}  // namespace quenvar::cli
