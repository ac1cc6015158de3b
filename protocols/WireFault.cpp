#include "WireFault.h"

#include <optional>
#include <utility>

#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

namespace {

// One entry of a reply: a question, or a record counted from the first
// answer on, whose section the header's counts tell.
struct TReplyEntry {
    bool Question = false;
    int Index = 0;
};

// "question 1", "answer record 2", "additional record 1".
std::string EntryPlace(const TDNSHeader& header, TReplyEntry entry) {
    if (entry.Question) return "question " + std::to_string(entry.Index + 1);
    const int answers = header.ANCount;
    const int authority = header.NSCount;
    if (entry.Index < answers) return "answer record " + std::to_string(entry.Index + 1);
    if (entry.Index < answers + authority) return "authority record " + std::to_string(entry.Index - answers + 1);
    return "additional record " + std::to_string(entry.Index - answers - authority + 1);
}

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

// Steps over the entry at at (a question, or a record with its data) and
// returns where the next begins; none when the entry cannot be stepped over.
std::optional<std::int64_t> StepOver(const TBytes& reply, std::int64_t at, bool question) {
    const TWireReader wire(reply);
    std::int32_t behindName = static_cast<std::int32_t>(at);
    try {
        TQueryResult::ReadDomainName(reply, behindName, wire.Size());
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (question) {
        if (!wire.Has(behindName, QuestionFixedSize)) return std::nullopt;
        return behindName + QuestionFixedSize;
    }
    if (!wire.Has(behindName, RecordFixedSize)) return std::nullopt;
    return behindName + RecordFixedSize + wire.Word(behindName + 8);
}

// The entry in which a reading that stopped at failedAt failed, and where it
// begins: the entries are stepped over from the first, as they were read.
std::pair<TReplyEntry, std::int64_t> FindFailedEntry(const TBytes& reply, const TDNSHeader& header,
                                                     std::int64_t failedAt) {
    const int questions = header.QDCount;
    const int entries = questions + header.ANCount + header.NSCount + header.ARCount;
    std::int64_t at = TDNSHeader::Size;
    for (int i = 0;; ++i) {
        const TReplyEntry entry{.Question = i < questions, .Index = i < questions ? i : i - questions};
        const std::optional<std::int64_t> next = at == failedAt || i + 1 >= entries
                                                     ? std::nullopt
                                                     : StepOver(reply, at, entry.Question);
        if (!next || *next > failedAt) return {entry, at};
        at = *next;
    }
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

void RaiseInEntry(const TBytes& reply, const TDNSHeader& header, std::int64_t failedAt) {
    const auto [entry, entryAt] = FindFailedEntry(reply, header, failedAt);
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
