#pragma once
// Domain names as DNSSEC handles them: in wire form, written out in full
// (length-prefixed labels and the closing zero byte, no compression), so that
// they can be lower-cased, ordered (RFC 4034, 6.1) and signed byte for byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Bytes.h"

namespace quenvar {

using TWireName = TBytes;

// The name written out in full at data[at], moving at past it; none for a
// name that runs past the data, holds a compression pointer or an extended
// label type, or is longer than 255 bytes.
std::optional<TWireName> ReadWireName(std::span<const std::uint8_t> data, std::size_t& at);

// Whether bytes are exactly one name written out in full.
bool IsWireName(std::span<const std::uint8_t> bytes);

// The name from zone-file text ("www.example.test.", escapes as RFC 1035,
// 5.1 reads them); none for text that is no name.
std::optional<TWireName> WireNameFromText(const std::string& text);

// The name's labels, the root not counted ("www.example.test." has 3).
std::size_t LabelCount(std::span<const std::uint8_t> name);

// Whether the first label is "*".
bool IsWildcardName(std::span<const std::uint8_t> name);

// The name with ASCII letters in lower case (RFC 4034, 6.2).
TWireName LowerCaseName(std::span<const std::uint8_t> name);

// The last count labels of name (the root for 0).
TWireName LastLabels(std::span<const std::uint8_t> name, std::size_t count);

// Whether name is zone or lies below it, letters compared in any case.
bool IsAtOrBelow(std::span<const std::uint8_t> name, std::span<const std::uint8_t> zone);

// Whether two names are the same, letters compared in any case.
bool SameName(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The canonical order of names (RFC 4034, 6.1): below zero when a sorts
// before b, zero when they are the same name.
int CompareNames(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The name as absolute zone-file text, for messages: "www.example.test.",
// "." for the root; dots and backslashes inside labels escaped, and every
// byte that is not printable ASCII as \DDD.
std::string WireNameText(std::span<const std::uint8_t> name);

}  // namespace quenvar
