/*
 * Decodes the data of a TSIG record and writes its fields on one line. TsigData reads them through
 * TDataReader strictly in wire order, since each read moves the same position on and the two sizes
 * say how much the following read takes. A failed read makes the later ones fail too, so one check
 * after the last field covers them all.
 */
#include "TsigPseudoSection.h"

#include <span>

#include "Base64.h"
#include "MessageHeader.h"
#include "TextEscapes.h"
#include "Tsig.h"

namespace quenvar {

namespace {

// Reads TSIG data front to back; every read checks that the bytes are there,
// and a failed one leaves the reader failed.
class TDataReader {
public:
    explicit TDataReader(const TBytes& data) : data_(data) {}

    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == data_.size(); }

    std::uint64_t Number(std::size_t bytes) {
        std::uint64_t value = 0;
        if (!Need(bytes)) return 0;
        for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | data_[at_++];
        return value;
    }

    std::span<const std::uint8_t> Bytes(std::size_t count) {
        if (!Need(count)) return {};
        // A view into the data, not a copy, so it holds only as long as they do.
        const std::span<const std::uint8_t> bytes(data_.data() + at_, count);
        at_ += count;
        return bytes;
    }

    // The algorithm's name: labels written out (RFC 8945 forbids compression).
    std::string Name() {
        std::string name;
        for (;;) {
            const auto length = static_cast<std::size_t>(Number(1));
            if (!ok_ || length == 0) break;
            // Lengths above 63 are compression pointers or reserved forms, not labels.
            if (length > 63) {
                ok_ = false;
                break;
            }
            const auto label = Bytes(length);
            if (!ok_) break;
            if (!name.empty()) name += '.';
            name.append(label.begin(), label.end());
        }
        return name;
    }

private:
    bool Need(std::size_t count) {
        // at_ never passes the size, so the subtraction cannot wrap round.
        if (ok_ && data_.size() - at_ >= count) return true;
        ok_ = false;
        return false;
    }

    const TBytes& data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The error field as dig writes it: a TSIG error's mnemonic, an RCODE's name,
// or the number.
std::string TsigErrorField(std::uint16_t error) {
    // Codes 1 to 15 are plain RCODEs; 0 and those from 16 up go to TsigErrorName, because 16 means
    // BADSIG in TSIG but BADVERS in EDNS.
    if (error >= 1 && error <= 15) return RCodeName(error);
    const std::string name = TsigErrorName(error);
    // A text that begins with "error " is no mnemonic and is cut down to the bare number.
    return name.starts_with("error ") ? std::to_string(error) : name;
}

}  // namespace

std::optional<std::string> TsigData(const TBytes& data) {
    TDataReader reader(data);
    const std::string algorithm = reader.Name();
    const std::uint64_t timeSigned = reader.Number(6);
    const std::uint64_t fudge = reader.Number(2);
    const std::size_t macSize = reader.Number(2);
    const auto mac = reader.Bytes(macSize);
    const std::uint64_t originalId = reader.Number(2);
    const auto error = static_cast<std::uint16_t>(reader.Number(2));
    const std::size_t otherLength = reader.Number(2);
    const auto other = reader.Bytes(otherLength);
    // Bytes left over refuse the record just as missing ones do.
    if (!reader.Ok() || !reader.AtEnd()) return std::nullopt;
    std::string text = PresentName(algorithm) + " " + std::to_string(timeSigned) + " " + std::to_string(fudge) + " " +
                       std::to_string(macSize) + " " + Base64Encode(mac) + " " + std::to_string(originalId) + " " +
                       TsigErrorField(error) + " " + std::to_string(otherLength);
    if (otherLength > 0) text += " " + Base64Encode(other);
    return text;
}

}  // namespace quenvar
