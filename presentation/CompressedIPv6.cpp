/*
 * Turns sixteen address bytes into text. An IPv4-mapped address is recognised first and returns
 * early; any other is split into eight big-endian groups, and the longest zero run is found before
 * writing starts, because the writing loop must know where "::" goes.
 */
#include "CompressedIPv6.h"

#include <array>

#include "Bytes.h"

namespace quenvar {

namespace {

using TGroups = std::array<std::uint16_t, 8>;

// The defaults mean no run: Start and Start + Length are then both -1, which matches no group
// index in the writing loop.
struct TZeroRun {
    int Start = -1;
    int Length = 0;
};

// The longest run of zero groups; a single zero group is no run to shorten.
TZeroRun LongestZeroRun(const TGroups& groups) {
    TZeroRun best;
    for (int start = 0; start < 8;) {
        int end = start;
        while (end < 8 && groups[end] == 0) ++end;
        // Strictly greater, so the first of equal runs wins: 2001:db8:0:0:1:0:0:1 becomes
        // 2001:db8::1:0:0:1.
        if (end - start > best.Length) best = {start, end - start};
        start = end == start ? start + 1 : end;
    }
    if (best.Length < 2) return {};
    return best;
}

void AppendHexGroup(std::string& out, std::uint16_t group) {
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = group >> shift & 0xF;
        // The last digit is always written, so a zero group gives "0", while 0x0db8 gives "db8".
        if (digit == 0 && !started && shift > 0) continue;
        started = true;
        out += HexDigit(static_cast<unsigned>(digit));
    }
}

void AppendDottedQuad(std::string& out, std::span<const std::uint8_t, 4> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(bytes[i]);
    }
}

bool IsIPv4Mapped(std::span<const std::uint8_t, 16> address) {
    for (int i = 0; i < 10; ++i)
        if (address[i] != 0) return false;
    return address[10] == 0xFF && address[11] == 0xFF;
}

}  // namespace

std::string CompressedIPv6Text(std::span<const std::uint8_t, 16> address) {
    std::string text;
    if (IsIPv4Mapped(address)) {
        text = "::ffff:";
        AppendDottedQuad(text, address.last<4>());
        return text;
    }
    TGroups groups;
    for (int i = 0; i < 8; ++i) groups[i] = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);

    const TZeroRun run = LongestZeroRun(groups);
    for (int i = 0; i < 8; ++i) {
        if (i == run.Start) {
            text += "::";
            i += run.Length - 1;
            continue;
        }
        // No colon right after the run, since "::" already supplies it.
        if (i > 0 && i != run.Start + run.Length) text += ':';
        AppendHexGroup(text, groups[i]);
    }
    return text;
}

}  // namespace quenvar
