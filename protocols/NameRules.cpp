// The rules a name must meet before it may go into a question: labels of 1 to
// 63 bytes and at most 255 bytes on the wire (RFC 1035, 2.3.4). The encoder
// itself writes whatever it is given; these rules keep a lookup from sending a
// query that no server can read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "IdQuenvar.h"

namespace quenvar {

namespace {

constexpr std::size_t MaxLabelBytes = 63;
constexpr std::size_t MaxNameBytes = 255;  // length bytes and the closing zero byte included
constexpr std::size_t ShownBytes = 40;     // of a name or label quoted in a message

// A name or label for a message: control and non-ASCII bytes as \DDD, long
// texts cut, so that a hostile input cannot flood or garble the message.
std::string Quoted(const std::string& text) {
    std::string shown = "\"";
    for (std::size_t i = 0; i < text.size() && i < ShownBytes; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            shown += text[i];
        } else {
            const std::string digits = std::to_string(byte);
            shown += "\\" + std::string(3 - digits.size(), '0') + digits;
        }
    }
    if (text.size() > ShownBytes) shown += "...";
    return shown + "\"";
}

[[noreturn]] void RaiseInvalid(const std::string& rule) { throw EIdInputRefused("Invalid host name: " + rule); }

}  // namespace

void CheckHostName(const std::string& name) {
    // A single trailing dot marks the name as absolute and adds no label.
    const std::string body = !name.empty() && name.back() == '.' ? name.substr(0, name.size() - 1) : name;
    if (body.empty()) {
        if (!name.empty()) RaiseInvalid(Quoted(name) + " has an empty label; the root is the empty name");
        return;  // the root
    }

    std::size_t encoded = 1;  // the closing zero byte
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = body.find('.', start);
        const std::size_t end = dot == std::string::npos ? body.size() : dot;
        const std::size_t length = end - start;
        if (length == 0)
            RaiseInvalid(Quoted(name) + " has an empty label (a leading dot or two dots in a row)");
        if (length > MaxLabelBytes)
            RaiseInvalid("the label " + Quoted(body.substr(start, length)) + " is " + std::to_string(length) +
                         " bytes long, at most " + std::to_string(MaxLabelBytes) + " are allowed");
        encoded += 1 + length;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (encoded > MaxNameBytes)
        RaiseInvalid(Quoted(name) + " takes " + std::to_string(encoded) + " bytes encoded, at most " +
                     std::to_string(MaxNameBytes) + " are allowed");
}

}  // namespace quenvar
