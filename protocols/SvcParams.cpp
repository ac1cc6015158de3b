/*
 * Checks the parameter bytes of a service record, splits them into entries and names their keys.
 * Checking and splitting walk the same run of 2-byte key, 2-byte length and value. The split
 * repeats none of the checks, so it relies on bytes that AreValidSvcParams has accepted.
 */
#include "SvcParams.h"

#include "WireReader.h"

namespace quenvar {

namespace {

// Indexed by key number, so the order must follow TSvcParamKey.
constexpr const char* KeyNames[] = {"mandatory", "alpn", "no-default-alpn", "port",
                                    "ipv4hint",  "ech",  "ipv6hint",        "dohpath"};

// The keys that mandatory lists: increasing, mandatory itself not among them.
bool IsValidMandatoryList(std::span<const std::uint8_t> value) {
    if (value.empty() || value.size() % 2 != 0) return false;
    TWireCursor keys(value);
    // Starting from mandatory's own key, 0, lets one test refuse it along with repeats: 1, 4
    // passes; 0, 1 and 4, 4 fail.
    int last = SvcMandatory;
    while (!keys.AtEnd()) {
        const int key = keys.Word();
        if (key <= last) return false;
        last = key;
    }
    return true;
}

bool IsValidAlpnList(std::span<const std::uint8_t> value) {
    if (value.empty()) return false;
    TWireCursor ids(value);
    while (!ids.AtEnd()) {
        const std::uint8_t length = ids.Byte();
        if (length == 0 || length > ids.Remaining()) return false;
        ids.Bytes(length);
    }
    return true;
}

bool IsValidValue(std::uint16_t key, std::span<const std::uint8_t> value) {
    switch (key) {
        case SvcMandatory: return IsValidMandatoryList(value);
        case SvcAlpn: return IsValidAlpnList(value);
        case SvcNoDefaultAlpn: return value.empty();
        case SvcPort: return value.size() == 2;
        case SvcIPv4Hint: return !value.empty() && value.size() % 4 == 0;
        case SvcIPv6Hint: return !value.empty() && value.size() % 16 == 0;
        // ech, dohpath and keys without a name pass with any bytes, even none.
        default: return true;
    }
}

}  // namespace

bool AreValidSvcParams(std::span<const std::uint8_t> params) {
    TWireCursor cursor(params);
    // Below every key, so that key 0 may come first.
    int lastKey = -1;
    while (!cursor.AtEnd()) {
        if (cursor.Remaining() < 4) return false;
        const std::uint16_t key = cursor.Word();
        const std::uint16_t length = cursor.Word();
        // The length is tested before Bytes takes the value and moves on to the next key.
        if (key <= lastKey || length > cursor.Remaining() || !IsValidValue(key, cursor.Bytes(length))) return false;
        lastKey = key;
    }
    return true;
}

std::string SvcParamKeyName(std::uint16_t key) {
    if (key < std::size(KeyNames)) return KeyNames[key];
    return "key" + std::to_string(key);
}

std::vector<TSvcParam> SplitSvcParams(std::span<const std::uint8_t> params) {
    std::vector<TSvcParam> split;
    TWireCursor cursor(params);
    while (!cursor.AtEnd()) {
        const std::uint16_t key = cursor.Word();
        const std::uint16_t length = cursor.Word();
        // Value is a span and owns nothing: the bytes behind params must outlive the entries.
        split.push_back({key, cursor.Bytes(length)});
    }
    return split;
}

}  // namespace quenvar
