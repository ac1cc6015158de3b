// IPv6 address text: replacing text, the validity test, the expansion of "::"
// and the full form from which an address's reverse-lookup name is made.
//
// An address is handled as a list of group texts split at ":". Its one "::" is
// first rewritten to a marker group, so that plain splitting finds every
// group; the missing zero groups are then put in the marker's place.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "IdDNSCommon.h"

namespace quenvar {

namespace {

using TGroups = std::vector<std::string>;

constexpr const char* DoubleColon = "::";
constexpr const char* MarkedDoubleColon = ":Multi:";
constexpr const char* ZeroGroup = "0000";
constexpr std::size_t GroupsPerAddress = 8;
constexpr std::size_t DigitsPerGroup = 4;

// Takes the text before the first separator out of rest, together with the
// separator; without a separator the whole rest.
std::string CutAt(std::string& rest, char separator) {
    const auto at = rest.find(separator);
    std::string piece = rest.substr(0, at);
    rest.erase(0, at == std::string::npos ? rest.size() : at + 1);
    return piece;
}

// The groups between the colons: at least one (the empty text is one empty
// group), and a final ":" ends the last group without starting another.
TGroups SplitGroups(std::string text) {
    TGroups groups;
    do {
        groups.push_back(CutAt(text, ':'));
    } while (!text.empty());
    return groups;
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::string TrimBlanks(const std::string& group) {
    const auto first = std::find_if_not(group.begin(), group.end(), IsBlankOrControl);
    const auto last = std::find_if_not(group.rbegin(), group.rend(), IsBlankOrControl).base();
    return first < last ? std::string(first, last) : std::string();
}

// A group of fewer than four characters with zeros in front; a longer one as it is.
std::string PaddedGroup(const std::string& group) {
    if (group.size() >= DigitsPerGroup) return group;
    return std::string(DigitsPerGroup - group.size(), '0') + group;
}

// Groups holding a blank, a control character, a quote or a comma are written
// in quotes when the groups are joined, so that they stay one (invalid) group.
bool NeedsQuotes(const std::string& group) {
    return std::any_of(group.begin(), group.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return (code >= 1 && code <= 32) || c == '"' || c == ',';
    });
}

std::string Quoted(const std::string& group) {
    return '"' + ReplaceText(group, "\"", "\"\"", true) + '"';
}

// Joined as a comma list first, then every comma (quoted ones too) becomes ":".
std::string JoinGroups(const TGroups& groups) {
    if (groups.size() == 1 && groups.front().empty()) return "\"\"";
    std::string joined;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) joined += ',';
        joined += NeedsQuotes(groups[i]) ? Quoted(groups[i]) : groups[i];
    }
    return ReplaceText(joined, ",", ":", true);
}

// The index of the group that the first "::" turns into: one past the groups
// in front of it. Found by its place, not by its text, so that a group the
// address itself spells "multi" is never taken for it.
std::optional<std::size_t> MarkerIndex(const std::string& text) {
    const auto at = text.find(DoubleColon);
    if (at == std::string::npos) return std::nullopt;
    const auto colonsBefore = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), ':');
    return static_cast<std::size_t>(colonsBefore) + 1;
}

TGroups ExpandedGroups(const std::string& text) {
    TGroups groups = SplitGroups(ReplaceText(text, DoubleColon, MarkedDoubleColon, true));
    const auto marker = MarkerIndex(text);
    if (!marker) return groups;
    const std::size_t count = groups.size();
    groups.at(*marker) = ZeroGroup;
    if (count < GroupsPerAddress)
        groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(*marker), GroupsPerAddress - count, ZeroGroup);
    if (groups.front().empty()) groups.front() = ZeroGroup;
    return groups;
}

// Counted by deleting each "::" found: three colons in a row count once, four twice.
int CountDoubleColons(std::string text) {
    int count = 0;
    for (auto at = text.find(DoubleColon); at != std::string::npos; at = text.find(DoubleColon)) {
        text.erase(at, 2);
        ++count;
    }
    return count;
}

}  // namespace

std::string ReplaceText(const std::string& text, const std::string& old, const std::string& replacement, bool all) {
    if (old.empty() || old == replacement) return text;
    std::string result;
    std::size_t from = 0;
    for (auto at = text.find(old); at != std::string::npos; at = all ? text.find(old, from) : std::string::npos) {
        result.append(text, from, at - from);
        result += replacement;
        from = at + old.size();
    }
    result.append(text, from);
    return result;
}

std::string ExpandIPv6Address(const std::string& text) { return JoinGroups(ExpandedGroups(text)); }

bool IsValidIPv6Address(const std::string& text) {
    if (CountDoubleColons(text) > 1) return false;
    const TGroups groups = SplitGroups(ExpandIPv6Address(text));
    std::string digits;
    for (const std::string& group : groups) {
        const std::string trimmed = TrimBlanks(group);
        if (trimmed.size() > DigitsPerGroup) return false;
        digits += PaddedGroup(trimmed);
    }
    // More than eight groups are no address. Fewer leave part of it unsaid: a
    // text without "::" such as 1:2:3, or one ending in ":::", whose empty last
    // group the expanded text cannot show (a final ":" starts no group).
    if (groups.size() != GroupsPerAddress) return false;
    return std::all_of(digits.begin(), digits.end(), IsHexDigit);
}

std::string FullIPv6Address(const std::string& text) {
    const TGroups groups = SplitGroups(ExpandIPv6Address(text));
    std::string full;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) full += ':';
        full += PaddedGroup(TrimBlanks(groups[i]));
    }
    return full;
}

}  // namespace quenvar
