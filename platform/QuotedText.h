#pragma once
// A user's text inside a one-line message (a usage error, the server of a
// failed lookup). Whatever the text holds, the line stays one short line that
// shows its bytes unambiguously. On the lowest floor, so that the messages
// of the platform itself and of its crypto module (the CA file a TLS session
// could not read) quote a user's text as every other message does.

#include <string>
#include <string_view>

namespace quenvar {

// About this many characters of a text are shown; the rest is cut.
inline constexpr std::size_t ShownTextLength = 60;

// The text with every byte outside printable ASCII as \DDD (as zone-file
// output writes it) and a backslash or single quote behind a backslash, cut
// after about ShownTextLength characters; a cut text ends in "... (N bytes)".
std::string ShownText(std::string_view text);

// The same between single quotes: 'abc', or 'abc'... (64000 bytes).
std::string QuotedText(std::string_view text);

}  // namespace quenvar
