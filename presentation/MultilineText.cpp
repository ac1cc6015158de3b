#include "MultilineText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <utility>
#include <vector>

#include "FieldText.h"
#include "KeyTag.h"
#include "RecordText.h"

namespace quenvar {

namespace {

// Where dig's continuation lines begin, and how much of a key, signature or
// digest each of them holds.
constexpr const char* Continuation = "\n\t\t\t\t";
constexpr std::size_t ChunkWidth = 44;

constexpr std::uint16_t TypeNSEC3 = 50, TypeSOA = 6, TypeKEY = 25, TypeSIG = 24, TypeIPSECKEY = 45, TypeRRSIG = 46,
                        TypeDNSKEY = 48, TypeDHCID = 49, TypeOPENPGPKEY = 61, TypeCDNSKEY = 60;
constexpr std::uint16_t FlagSecureEntryPoint = 0x0001;

bool IsBlob(TFieldKind kind) { return kind == TFieldKind::HexToEnd || kind == TFieldKind::Base64ToEnd; }

// The texts of the fields that the data's text shows, in order; none when a
// field has no text.
std::optional<std::vector<std::string>> ShownTexts(const std::vector<TRecordField>& fields, std::size_t end,
                                                  const TNameForm& names) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < end; ++i) {
        if (!fields[i].InData || IsDerivedKind(fields[i].Kind)) continue;
        std::optional<std::string> text = FieldText(fields[i], names);
        if (!text) return std::nullopt;
        if (!text->empty()) texts.push_back(*std::move(text));
    }
    return texts;
}

std::string Joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < words.size(); ++i) text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// The blob in chunks, each on a continuation line; the first one on the
// current line when firstHere is set.
std::string Chunked(const std::string& blob, bool firstHere) {
    std::string text;
    for (std::size_t at = 0; at < blob.size(); at += ChunkWidth) {
        if (at > 0 || !firstHere) text += Continuation;
        text += blob.substr(at, ChunkWidth);
    }
    return text;
}

std::string SoaLines(const std::vector<std::string>& texts, const TResultRecord& record) {
    static constexpr std::array<const char*, 5> names = {"serial", "refresh", "retry", "expire", "minimum"};
    std::string text = texts[0] + " " + texts[1] + " (";
    const std::vector<TRecordField> fields = record.Fields();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string number = texts[2 + i];
        number.resize(std::max<std::size_t>(number.size(), 10), ' ');
        text += Continuation + number + " ; " + names[i];
        if (i > 0) text += " (" + DurationWords(fields[2 + i].Number) + ")";
    }
    return text + Continuation + ")";
}

// NSEC3: the parameters open the record, the next hashed owner (in capitals
// here, as dig writes it) and the types present have a line each.
std::optional<std::string> Nsec3Lines(const std::vector<TRecordField>& fields) {
    const auto texts = ShownTexts(fields, fields.size(), TNameForm{});
    if (!texts || texts->size() < 5) return std::nullopt;
    std::string next = (*texts)[4];
    for (char& c : next) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text = Joined(*texts, 0, 4) + " (" + Continuation + next;
    if (texts->size() > 5) text += Continuation + Joined(*texts, 5, texts->size());
    return text + " )";
}

// The comment after a key's ")": its role (a DNSKEY's), its algorithm and its tag.
std::string KeyComment(const TResultRecord& record, const std::vector<TRecordField>& fields) {
    const std::string algorithm = AlgorithmMnemonic(static_cast<std::uint8_t>(fields[2].Number));
    const std::string tag = std::to_string(KeyTag(std::span<const std::uint8_t>(record.RData)));
    const std::string tail = " alg = " + algorithm + " ; key id = " + tag;
    if (record.TypeCode == TypeKEY) return ";" + tail;
    return std::string(" ; ") + ((fields[0].Number & FlagSecureEntryPoint) ? "KSK" : "ZSK") + ";" + tail;
}

// DHCID's comment: the identifier type, the digest type and the digest's length.
std::string DhcidComment(const TBytes& data) {
    if (data.size() < 3) return {};
    return " ; " + std::to_string(data[0] << 8 | data[1]) + " " + std::to_string(data[2]) + " " +
           std::to_string(data.size() - 3);
}

}  // namespace

std::string DurationWords(std::uint32_t seconds) {
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 5> units = {
        {{604800, "week"}, {86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}}};
    std::string words;
    for (const auto& [size, unit] : units) {
        const std::uint32_t count = seconds / size;
        seconds %= size;
        if (count == 0) continue;
        words += (words.empty() ? "" : " ") + std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
    }
    return words.empty() ? "0 seconds" : words;
}

std::string AlgorithmMnemonic(std::uint8_t algorithm) {
    switch (algorithm) {
        case 1: return "RSAMD5";
        case 3: return "DSA";
        case 5: return "RSASHA1";
        case 6: return "NSEC3DSA";
        case 7: return "NSEC3RSASHA1";
        case 8: return "RSASHA256";
        case 10: return "RSASHA512";
        case 12: return "ECCGOST";
        case 13: return "ECDSAP256SHA256";
        case 14: return "ECDSAP384SHA384";
        case 15: return "ED25519";
        case 16: return "ED448";
        default: return std::to_string(algorithm);
    }
}

std::optional<std::string> MultilineData(const TResultRecord& record, const TNameForm& names) {
    if (!TypedData(record)) return std::nullopt;
    const std::vector<TRecordField> fields = record.Fields();
    if (record.TypeCode == TypeSOA) {
        const auto texts = ShownTexts(fields, fields.size(), names);
        if (!texts || texts->size() != 7) return std::nullopt;
        return SoaLines(*texts, record);
    }
    if (record.TypeCode == TypeNSEC3) return Nsec3Lines(fields);
    // Every other type that dig breaks ends in a key, a signature or a digest.
    std::size_t blob = 0;
    while (blob < fields.size() && !IsBlob(fields[blob].Kind)) ++blob;
    if (blob == fields.size()) return std::nullopt;
    const auto head = ShownTexts(fields, blob, names);
    const std::optional<std::string> blobText = FieldText(fields[blob]);
    if (!head || !blobText || blobText->empty()) return std::nullopt;

    switch (record.TypeCode) {
        case TypeOPENPGPKEY:
        case TypeDHCID:
            return "( " + Chunked(*blobText, true) + " )" +
                   (record.TypeCode == TypeDHCID ? DhcidComment(record.RData) : "");
        case TypeIPSECKEY: return "( " + Joined(*head, 0, head->size()) + Chunked(*blobText, false) + " )";
        case TypeRRSIG:
        case TypeSIG:
            // The covered type, algorithm, labels and TTL open the record; the
            // times, the key's tag and the signer's name have a line of their own.
            return Joined(*head, 0, 4) + " (" + Continuation + Joined(*head, 4, head->size()) +
                   Chunked(*blobText, false) + " )";
        case TypeDNSKEY:
        case TypeCDNSKEY:
        case TypeKEY:
            return Joined(*head, 0, head->size()) + " (" + Chunked(*blobText, false) + Continuation + ")" +
                   KeyComment(record, fields);
        default: break;
    }
    return Joined(*head, 0, head->size()) + " (" + Chunked(*blobText, false) + " )";
}

}  // namespace quenvar
