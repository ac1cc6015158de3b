/*
 * Checks and decodes APL items through one shared reader, so both functions agree on what an item
 * is. AreValidAddressPrefixes has to come first: AddressPrefixesOf lets the cursor's exception out
 * and skips a refused item silently.
 */
#include "AddressPrefixes.h"

#include <algorithm>
#include <optional>

#include "Exceptions.h"
#include "WireReader.h"

namespace quenvar {

namespace {

constexpr std::uint8_t NegationBit = 0x80;

std::size_t AddressSize(std::uint16_t family) { return family == 1 ? 4 : family == 2 ? 16 : 0; }

// Reads one item at the cursor; none for an item that is not well-formed.
std::optional<TAddressPrefix> ReadItem(TWireCursor& cursor) {
    TAddressPrefix item;
    item.Family = cursor.Word();
    item.Length = cursor.Byte();
    const std::uint8_t negationAndLength = cursor.Byte();
    item.Negated = (negationAndLength & NegationBit) != 0;
    const std::size_t partLength = negationAndLength & ~NegationBit;
    const std::size_t size = AddressSize(item.Family);
    // Must precede the copy: seven bits let partLength reach 127, but Address holds 16 bytes. In
    // family 1 a Length of 32 passes (4 * 8) and 33 does not.
    if (size == 0 || item.Length > size * 8 || partLength > size) return std::nullopt;
    const std::span<const std::uint8_t> part = cursor.Bytes(static_cast<std::int64_t>(partLength));
    if (!part.empty() && part.back() == 0) return std::nullopt;
    std::copy(part.begin(), part.end(), item.Address.begin());
    return item;
}

}  // namespace

bool AreValidAddressPrefixes(std::span<const std::uint8_t> items) {
    TWireCursor cursor(items);
    try {
        // No bytes at all are valid: the loop never runs.
        while (!cursor.AtEnd())
            if (!ReadItem(cursor)) return false;
    } catch (const EIdException&) {
        return false;  // an item that runs past the end
    }
    return true;
}

std::vector<TAddressPrefix> AddressPrefixesOf(std::span<const std::uint8_t> items) {
    std::vector<TAddressPrefix> prefixes;
    TWireCursor cursor(items);
    while (!cursor.AtEnd())
        if (const auto item = ReadItem(cursor)) prefixes.push_back(*item);
    return prefixes;
}

}  // namespace quenvar
