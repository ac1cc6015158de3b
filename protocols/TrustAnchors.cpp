/*
 * Turns zone-file style text of DS and DNSKEY records into TDnssecRecord values with their data in
 * wire form. The whole text is first cut into entries, so unbalanced parentheses raise before any
 * record is read. Record then takes owner, TTL, class and type from the front of each entry and
 * leaves the words behind them to Data. A record's owner carries over to the next, so entries are
 * handled in text order. An error found here raises EConvertError naming the source, and no
 * partial list is returned.
 */
#include "TrustAnchors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "Base64.h"
#include "Exceptions.h"

namespace quenvar {

namespace {

// One record's words, joined across parentheses, and the line it began on.
struct TEntry {
    // Holds no empty word, and Entries keeps no entry without words, so the first word can be read
    // unchecked.
    std::vector<std::string> Words;
    // Set when the entry's first line has a non-blank in column one; otherwise the record takes
    // the owner of the one before it.
    bool StartsWithOwner = false;
    int Line = 0;
};

class TAnchorReader {
public:
    explicit TAnchorReader(const std::string& source) : source_(source) {}

    [[noreturn]] void Raise(int line, const std::string& what) const {
        throw EConvertError(source_ + ": line " + std::to_string(line) + ": " + what);
    }

    // The text's entries: comments dropped, lines inside parentheses joined.
    std::vector<TEntry> Entries(const std::string& text) const {
        std::vector<TEntry> entries;
        TEntry current;
        int depth = 0;
        int lineNumber = 0;
        std::size_t at = 0;
        while (at <= text.size()) {
            // The last line may lack a newline: find then gives npos, which min turns into the
            // text's end.
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string_view line(text.data() + at, end - at);
            ++lineNumber;
            at = end + 1;
            if (const std::size_t comment = line.find(';'); comment != std::string_view::npos)
                line = line.substr(0, comment);
            if (depth == 0) {
                current = TEntry{};
                current.Line = lineNumber;
                current.StartsWithOwner = !line.empty() && !std::isspace(static_cast<unsigned char>(line[0]));
            }
            std::string word;
            const auto endWord = [&] {
                if (!word.empty()) current.Words.push_back(std::move(word));
                word.clear();
            };
            for (const char c : line) {
                if (c == '(' || c == ')') {
                    endWord();
                    depth += c == '(' ? 1 : -1;
                    // Parentheses do not nest: a second opening one raises just as a stray closing
                    // one does.
                    if (depth < 0 || depth > 1) Raise(lineNumber, "unbalanced parentheses");
                } else if (std::isspace(static_cast<unsigned char>(c))) {
                    endWord();
                } else {
                    word += c;
                }
            }
            endWord();
            if (depth == 0 && !current.Words.empty()) entries.push_back(std::move(current));
            if (end == text.size()) break;
        }
        // Names the line where the open entry began, not the end of the text where the lack shows.
        if (depth != 0) Raise(current.Line, "a parenthesis is not closed");
        return entries;
    }

    // The whole word must be digits: from_chars takes no sign or leading blank, and the check of
    // end refuses a rest, as in "3600s". A value too large for 32 bits comes back as an error, not
    // wrapped.
    std::uint32_t Number(const TEntry& entry, const std::string& word, std::uint32_t most, const char* what) const {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size() || value > most)
            Raise(entry.Line, std::string(what) + " \"" + word + "\" is no number from 0 to " + std::to_string(most));
        return value;
    }

    // The data after the type: three numbers and the rest joined.
    TBytes Data(const TEntry& entry, std::size_t at, bool isDs) const {
        const std::vector<std::string>& words = entry.Words;
        // Three numbers and at least one word of digest or key, counted from the word behind the
        // type.
        if (words.size() < at + 4) Raise(entry.Line, std::string(isDs ? "DS" : "DNSKEY") + " data are missing words");
        std::string rest;
        // A digest or key may be split by blanks or over lines, so its pieces are joined before
        // decoding.
        for (std::size_t i = at + 3; i < words.size(); ++i) rest += words[i];
        TBytes tail;
        if (isDs) {
            try {
                tail = FromHex(rest);
            } catch (const EConvertError&) {
                Raise(entry.Line, "the digest is no hex");
            }
        } else {
            std::optional<TBytes> key = Base64Decode(rest);
            if (!key || key->empty()) Raise(entry.Line, "the public key is no base64");
            tail = std::move(*key);
        }
        // DS: key tag, algorithm, digest type; DNSKEY: flags, protocol, algorithm.
        const std::uint32_t first = Number(entry, words[at], 0xFFFF, isDs ? "the key tag" : "the flags");
        const std::uint32_t second = Number(entry, words[at + 1], 0xFF, isDs ? "the algorithm" : "the protocol");
        const std::uint32_t third = Number(entry, words[at + 2], 0xFF, isDs ? "the digest type" : "the algorithm");
        // Wire form: a 16-bit number, high byte first, two single bytes, then the digest or key. A
        // DNSKEY with 257 3 8 starts with the bytes 01 01 03 08.
        TBytes data(4 + tail.size());
        data[0] = static_cast<std::uint8_t>(first >> 8);
        data[1] = static_cast<std::uint8_t>(first);
        data[2] = static_cast<std::uint8_t>(second);
        data[3] = static_cast<std::uint8_t>(third);
        std::copy(tail.begin(), tail.end(), data.begin() + 4);
        return data;
    }

    TDnssecRecord Record(const TEntry& entry, const std::optional<TWireName>& previousOwner) const {
        const std::vector<std::string>& words = entry.Words;
        std::size_t at = 0;
        TDnssecRecord record;
        if (entry.StartsWithOwner) {
            std::string owner = words[at++];
            // Names are taken as absolute, with or without the closing dot: "example" becomes
            // "example.".
            if (owner != "." && !owner.ends_with('.')) owner += '.';
            const std::optional<TWireName> name = WireNameFromText(owner);
            if (!name) Raise(entry.Line, "\"" + words[0] + "\" is no domain name");
            record.Owner = *name;
        } else {
            if (!previousOwner) Raise(entry.Line, "the first record has no owner");
            record.Owner = *previousOwner;
        }
        bool hasTtl = false;
        bool hasClass = false;
        // TTL and class are both optional and may come in either order, each once. A leading digit
        // marks the TTL, so "1h" raises as a bad number; a second number ends the loop and is then
        // refused as a type.
        for (; at < words.size(); ++at) {
            const std::string& word = words[at];
            if (!hasTtl && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
                record.TTL = Number(entry, word, 0x7FFFFFFF, "the TTL");
                hasTtl = true;
            } else if (!hasClass && Upper(word) == "IN") {
                hasClass = true;
            } else {
                break;
            }
        }
        if (at == words.size()) Raise(entry.Line, "the record has no type");
        const std::string type = Upper(words[at]);
        // A two-letter word with no IN before it may be another class, such as CH, so the message
        // mentions that too.
        if (type != "DS" && type != "DNSKEY")
            Raise(entry.Line, "\"" + words[at] + "\" is neither DS nor DNSKEY" +
                                  (hasClass || type.size() != 2 ? "" : ", or a class other than IN"));
        record.Type = type == "DS" ? DsType : DnskeyType;
        record.Data = Data(entry, at + 1, type == "DS");
        return record;
    }

    static std::string Upper(std::string word) {
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return word;
    }

private:
    // A reference, not a copy: the string given must outlive the reader.
    const std::string& source_;
};

}  // namespace

std::vector<TDnssecRecord> TrustAnchorsFromText(const std::string& text, const std::string& source) {
    const TAnchorReader reader(source);
    std::vector<TDnssecRecord> records;
    std::optional<TWireName> owner;
    for (const TEntry& entry : reader.Entries(text)) {
        // A $TTL line is skipped with its value unread, and the owner carried over stays. Other
        // directives, such as $ORIGIN, raise.
        if (entry.Words.front().starts_with('$')) {
            if (TAnchorReader::Upper(entry.Words.front()) != "$TTL") reader.Raise(entry.Line, "only $TTL may be set here");
            continue;
        }
        TDnssecRecord record = reader.Record(entry, owner);
        // Comparing with the first record is enough to keep the whole list to one zone.
        if (!records.empty() && !SameName(record.Owner, records.front().Owner))
            reader.Raise(entry.Line, "the trust anchors are of two zones, " + WireNameText(records.front().Owner) +
                                         " and " + WireNameText(record.Owner));
        owner = record.Owner;
        records.push_back(std::move(record));
    }
    // Text with nothing but comments, blanks or $TTL lines ends here; there is no line to name.
    if (records.empty()) throw EConvertError(source + ": no DS or DNSKEY record");
    return records;
}

}  // namespace quenvar
