// The rules a name must meet before it may go into a question: labels of 1 to
// 63 bytes and at most 255 bytes on the wire (RFC 1035, 2.3.4). The encoder
// itself writes whatever it is given; these rules keep a lookup from sending a
// query that no server can read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The rules for the labels of name, the text shown in the messages.
void CheckLabels(const std::vector<std::string_view>& labels, const std::string& name) {
    std::size_t encoded = 1;  // the closing zero byte
    for (const std::string_view label : labels) {
        if (label.empty())
            RaiseInvalid(Quoted(name) + " has an empty label (a leading dot or two dots in a row)");
        if (label.size() > MaxLabelBytes)
            RaiseInvalid("the label " + Quoted(std::string(label)) + " is " + std::to_string(label.size()) +
                         " bytes long, at most " + std::to_string(MaxLabelBytes) + " are allowed");
        encoded += 1 + label.size();
    }
    if (encoded > MaxNameBytes)
        RaiseInvalid(Quoted(name) + " takes " + std::to_string(encoded) + " bytes encoded, at most " +
                     std::to_string(MaxNameBytes) + " are allowed");
}

}  // namespace

void CheckHostName(const std::string& name) {
    // A single trailing dot marks the name as absolute and adds no label.
    const std::string_view body =
        !name.empty() && name.back() == '.' ? std::string_view(name).substr(0, name.size() - 1) : name;
    if (body.empty()) {
        if (!name.empty()) RaiseInvalid(Quoted(name) + " has an empty label; the root is the empty name");
        return;  // the root
    }
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const std::size_t dot = body.find('.', start);
        labels.push_back(body.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    CheckLabels(labels, name);
}

void CheckNameText(const std::string& text) {
    // The labels as they go on the wire: an escape is one byte of its label.
    const std::vector<std::string> labels = NameTextLabels(text);
    CheckLabels(std::vector<std::string_view>(labels.begin(), labels.end()), text);
}

}  // namespace quenvar
