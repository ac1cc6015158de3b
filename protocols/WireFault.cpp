#include "WireFault.h"

#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

namespace {

std::string CountText(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string MissingEntryFault(const TBytes& reply, const TDNSHeader& header) {
    return "the reply ends before it, after " + std::to_string(reply.size()) + " bytes; its header counts " +
           CountText(header.QDCount, "question") + ", " + std::to_string(header.ANCount) + " answer, " +
           std::to_string(header.NSCount) + " authority and " + CountText(header.ARCount, "additional record");
}

// QTYPE(2) QCLASS(2) behind a question's name; TYPE(2) CLASS(2) TTL(4)
// RDLENGTH(2) behind a record's owner.
constexpr std::int64_t QuestionFixedSize = 4;
constexpr std::int64_t RecordFixedSize = 10;

// The part of the entry at entryAt that failed, read again now that it has:
// its name, its fixed fields, or a record's data (then wireFault, as the
// record's reading found it, with the field).
struct TEntryFault {
    std::string Place;
    std::string Fault;
};

TEntryFault FindEntryFault(const TBytes& reply, const TDNSHeader& header, std::int64_t entryAt, TReplyEntry entry,
                           const TWireFault* wireFault) {
    TEntryFault found{EntryPlace(header, entry), wireFault != nullptr ? wireFault->Fault() : ""};
    if (entryAt >= static_cast<std::int64_t>(reply.size())) return {found.Place, MissingEntryFault(reply, header)};
    std::int32_t at = static_cast<std::int32_t>(entryAt);
    std::string name;
    try {
        TQueryResult::ReadDomainName(reply, at, static_cast<std::int64_t>(reply.size()), name);
    } catch (const Exception&) {
        found.Place += entry.Question ? ", in its name" : ", in its owner name";
        return found;
    }
    const TWireReader wire(reply);
    if (entry.Question) {
        if (!wire.Has(at, QuestionFixedSize)) found.Fault = "its QTYPE and QCLASS run past the end of the reply";
        return found;
    }
    found.Place += ", owner " + FaultName(name);
    if (!wire.Has(at, RecordFixedSize)) {
        found.Fault = "its TYPE, CLASS, TTL and RDLENGTH run past the end of the reply";
        return found;
    }
    found.Place += ", type " + TypeMnemonic(wire.Word(at));
    if (wireFault != nullptr && !wireFault->Place().empty()) found.Place += ", " + wireFault->Place();
    return found;
}

}  // namespace

std::string PointerFault(std::int64_t at, std::int64_t target) {
    if (target > at) return "a compression pointer points forward";
    if (target == at) return "a compression pointer points to itself";
    return "compression pointers form a loop";
}

std::string LabelTypeFault(std::uint8_t lengthByte) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    return std::string("the length byte 0x") + Digits[lengthByte >> 4] + Digits[lengthByte & 0xF] +
           " marks an extended or reserved label type, no label length";
}

std::string MalformedEntryText(const std::string& message, const std::string& place, const std::string& fault) {
    return DisplayText(message) + " (" + place + (fault.empty() ? "" : ": " + fault) + ")";
}

std::string FaultName(const std::string& dotted) {
    std::string text;
    for (const char c : dotted) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte > 0x20 && byte < 0x7F) {
            text += c;
        } else {
            const std::string digits = std::to_string(byte);
            text += "\\" + std::string(3 - digits.size(), '0') + digits;
        }
    }
    return text + ".";
}

std::string EntryPlace(const TDNSHeader& header, TReplyEntry entry) {
    if (entry.Question) return "question " + std::to_string(entry.Index + 1);
    const int answers = header.ANCount;
    const int authority = header.NSCount;
    if (entry.Index < answers) return "answer record " + std::to_string(entry.Index + 1);
    if (entry.Index < answers + authority) return "authority record " + std::to_string(entry.Index - answers + 1);
    return "additional record " + std::to_string(entry.Index - answers - authority + 1);
}

void RaiseInEntry(const TBytes& reply, const TDNSHeader& header, std::int64_t entryAt, TReplyEntry entry) {
    TEntryFault found;
    try {
        throw;
    } catch (const TWireFault& wire) {
        found = FindEntryFault(reply, header, entryAt, entry, &wire);
    } catch (...) {
        found = FindEntryFault(reply, header, entryAt, entry, nullptr);
    }
    try {
        throw;
    } catch (const EAssertionFailed& error) {
        throw EAssertionFailed(MalformedEntryText(error.what(), found.Place, found.Fault));
    } catch (const EIdMalformedReply& error) {
        throw EIdMalformedReply(MalformedEntryText(error.what(), found.Place, found.Fault));
    }
}

}  // namespace quenvar
