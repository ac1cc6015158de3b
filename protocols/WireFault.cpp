#include "WireFault.h"

#include "IdDNSCommon.h"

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
    std::string place = EntryPlace(header, entry);
    std::string fault;
    try {
        throw;
    } catch (const TWireFault& wire) {
        if (!wire.Place().empty()) place += ", " + wire.Place();
        fault = wire.Fault();
    } catch (...) {
    }
    if (entryAt >= static_cast<std::int64_t>(reply.size())) {
        place = EntryPlace(header, entry);
        fault = MissingEntryFault(reply, header);
    }
    try {
        throw;
    } catch (const EAssertionFailed& error) {
        throw EAssertionFailed(MalformedEntryText(error.what(), place, fault));
    } catch (const EIdMalformedReply& error) {
        throw EIdMalformedReply(MalformedEntryText(error.what(), place, fault));
    }
}

}  // namespace quenvar
