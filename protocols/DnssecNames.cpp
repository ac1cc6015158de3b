/*
 * Reads, compares and prints domain names held as length-prefixed labels with a closing zero byte.
 * ReadWireName and WireNameFromText make such names from raw bytes and from text; the other
 * functions expect them well formed and find their way by LabelStarts. Letter case is folded for
 * ASCII only.
 */
#include "DnssecNames.h"

#include <algorithm>
#include <vector>

#include "Exceptions.h"
#include "IdQuenvar.h"
#include "NameOrder.h"

namespace quenvar {

namespace {

constexpr std::size_t MaxNameLength = 255;
constexpr std::uint8_t MaxLabelLength = 63;

std::uint8_t LowerCase(std::uint8_t byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte + ('a' - 'A')) : byte;
}

// Where each label of a well-formed name begins, the first label first.
std::vector<std::size_t> LabelStarts(std::span<const std::uint8_t> name) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < name.size() && name[at] != 0 && at + 1u + name[at] <= name.size();
         at += name[at] + 1u)
        starts.push_back(at);
    return starts;
}

// start must come from LabelStarts, which has made sure that the label fits.
std::span<const std::uint8_t> Label(std::span<const std::uint8_t> name, std::size_t start) {
    return name.subspan(start + 1, name[start]);
}

}  // namespace

std::optional<TWireName> ReadWireName(std::span<const std::uint8_t> data, std::size_t& at) {
    std::size_t end = at;
    for (;;) {
        if (end >= data.size()) return std::nullopt;
        const std::uint8_t length = data[end];
        // Compression pointers and extended label types set the top bits of this byte, so they
        // exceed 63 and are refused here.
        if (length > MaxLabelLength) return std::nullopt;
        end += 1u + length;
        // The limit counts the length bytes and the closing zero as well.
        if (end - at > MaxNameLength) return std::nullopt;
        if (length == 0) break;
    }
    TWireName name(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(end));
    // Moved only on success; after a failure the caller's position is unchanged.
    at = end;
    return name;
}

bool IsWireName(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    return ReadWireName(bytes, at) && at == bytes.size();
}

std::optional<TWireName> WireNameFromText(const std::string& text) {
    try {
        CheckNameText(text);
        TWireName name = EncodeNameText(text);
        // Adds the root's empty label, which closes a wire name.
        name.push_back(0);
        return name;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

std::size_t LabelCount(std::span<const std::uint8_t> name) { return LabelStarts(name).size(); }

bool IsWildcardName(std::span<const std::uint8_t> name) { return name.size() >= 2 && name[0] == 1 && name[1] == '*'; }

TWireName LowerCaseName(std::span<const std::uint8_t> name) {
    TWireName lower(name.begin(), name.end());
    for (const std::size_t start : LabelStarts(name))
        for (std::size_t i = start + 1; i <= start + name[start]; ++i) lower[i] = LowerCase(lower[i]);
    return lower;
}

TWireName LastLabels(std::span<const std::uint8_t> name, std::size_t count) {
    if (count == 0) return TWireName{0};
    const std::vector<std::size_t> starts = LabelStarts(name);
    if (count >= starts.size()) return TWireName(name.begin(), name.end());
    return TWireName(name.begin() + static_cast<std::ptrdiff_t>(starts[starts.size() - count]), name.end());
}

bool SameName(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Length bytes pass through LowerCase too, but they are at most 63 and 'A' is 65, so they stay
    // as they are.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](std::uint8_t x, std::uint8_t y) { return LowerCase(x) == LowerCase(y); });
}

bool IsAtOrBelow(std::span<const std::uint8_t> name, std::span<const std::uint8_t> zone) {
    const std::size_t zoneLabels = LabelCount(zone);
    if (LabelCount(name) < zoneLabels) return false;
    // Whole labels are compared, so "badexample.test." is not below "example.test.". For the root
    // zone the count is 0 and every name qualifies.
    return SameName(LastLabels(name, zoneLabels), zone);
}

// The order itself lives in NameOrder.cpp, where the NSEC proofs use it on
// labels; a wire name is handed over as its labels, leftmost first.
int CompareNames(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto labelsOf = [](std::span<const std::uint8_t> name) {
        TNameLabels labels;
        for (const std::size_t start : LabelStarts(name)) {
            const std::span<const std::uint8_t> label = Label(name, start);
            labels.emplace_back(label.begin(), label.end());
        }
        return labels;
    };
    return CompareCanonically(labelsOf(a), labelsOf(b));
}

std::string WireNameText(std::span<const std::uint8_t> name) {
    const std::vector<std::size_t> starts = LabelStarts(name);
    // The root has no labels, so the loop below would give an empty text.
    if (starts.empty()) return ".";
    std::string text;
    for (const std::size_t start : starts) {
        for (const std::uint8_t byte : Label(name, start)) {
            if (byte == '.' || byte == '\\') {
                text += '\\';
                text += static_cast<char>(byte);
            } else if (byte < 0x21 || byte > 0x7E) {
                // Always three digits: a space, byte 32, becomes \032.
                text += '\\';
                text += static_cast<char>('0' + byte / 100);
                text += static_cast<char>('0' + byte / 10 % 10);
                text += static_cast<char>('0' + byte % 10);
            } else {
                text += static_cast<char>(byte);
            }
        }
        text += '.';
    }
    return text;
}

}  // namespace quenvar
