/*
 * Turns the numeric codes of closed connections and reset streams into text for messages. Each
 * code is looked up in a small constant table and shown in hex beside its name, so that a code
 * without a name still tells its value.
 */
#include "QuicErrors.h"

#include <array>
#include <cstdio>

namespace quenvar {

namespace {

// The largest 64-bit code takes 2 + 16 characters and the closing zero, 19 of the 24, so nothing
// is cut.
std::string Hex(std::uint64_t code) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%llx", static_cast<unsigned long long>(code));
    return text.data();
}

struct TNamedCode {
    std::uint64_t Code;
    const char* Name;
};

constexpr std::array<TNamedCode, 7> DoqCodes{{
    {0x0, "DOQ_NO_ERROR"},
    {0x1, "DOQ_INTERNAL_ERROR"},
    {0x2, "DOQ_PROTOCOL_ERROR"},
    {0x3, "DOQ_REQUEST_CANCELLED"},
    {0x4, "DOQ_EXCESSIVE_LOAD"},
    {0x5, "DOQ_UNSPECIFIED_ERROR"},
    {0xd098ea5e, "DOQ_ERROR_RESERVED"},
}};

constexpr std::array<TNamedCode, 17> TransportCodes{{
    {0x0, "NO_ERROR"},
    {0x1, "INTERNAL_ERROR"},
    {0x2, "CONNECTION_REFUSED"},
    {0x3, "FLOW_CONTROL_ERROR"},
    {0x4, "STREAM_LIMIT_ERROR"},
    {0x5, "STREAM_STATE_ERROR"},
    {0x6, "FINAL_SIZE_ERROR"},
    {0x7, "FRAME_ENCODING_ERROR"},
    {0x8, "TRANSPORT_PARAMETER_ERROR"},
    {0x9, "CONNECTION_ID_LIMIT_ERROR"},
    {0xa, "PROTOCOL_VIOLATION"},
    {0xb, "INVALID_TOKEN"},
    {0xc, "APPLICATION_ERROR"},
    {0xd, "CRYPTO_BUFFER_EXCEEDED"},
    {0xe, "KEY_UPDATE_ERROR"},
    {0xf, "AEAD_LIMIT_REACHED"},
    {0x10, "NO_VIABLE_PATH"},
}};

// Null when the table lacks the code, which the callers turn into their "unknown" text. The search
// compares every entry in turn, so codes may lie far apart.
template <std::size_t N>
const char* NameOf(const std::array<TNamedCode, N>& codes, std::uint64_t code) {
    for (const TNamedCode& named : codes)
        if (named.Code == code) return named.Name;
    return nullptr;
}

}  // namespace

std::string DoqErrorText(std::uint64_t code) {
    const char* name = NameOf(DoqCodes, code);
    return name != nullptr ? std::string(name) + " (" + Hex(code) + ")" : "unknown DoQ error " + Hex(code);
}

// alertName counts only for codes in the CRYPTO_ERROR range and may be empty: 0x12a then gives
// "CRYPTO_ERROR (0x12a, TLS alert 0x2a)".
std::string QuicTransportErrorText(std::uint64_t code, const std::string& alertName) {
    // CRYPTO_ERROR: 0x100 and the TLS alert in the low byte (RFC 9001, 4.8).
    if (code >= 0x100 && code <= 0x1ff)
        return "CRYPTO_ERROR (" + Hex(code) + ", TLS alert " + (alertName.empty() ? Hex(code & 0xff) : alertName) +
               ")";
    const char* name = NameOf(TransportCodes, code);
    return name != nullptr ? std::string(name) + " (" + Hex(code) + ")" : "unknown QUIC error " + Hex(code);
}

}  // namespace quenvar
