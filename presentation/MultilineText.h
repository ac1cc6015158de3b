#pragma once
// Record data broken across lines as dig's +multiline writes them: the long
// parts (keys, signatures, digests) in chunks between "(" and ")", one chunk a
// line, an NSEC3's next owner and types on lines of their own, and comments
// that say what the numbers mean (the SOA's times in
// words, a DNSKEY's role, algorithm and key tag).

#include <cstdint>
#include <optional>
#include <string>

#include "FieldText.h"
#include "IdQuenvar.h"

namespace quenvar {

// The data of record in their multi-line form, each continuation line
// indented by four tabs; none when the type is written on one line anyway
// (A, MX, TXT, ...) or its data have no typed form.
std::optional<std::string> MultilineData(const TResultRecord& record, const TNameForm& names = {});

// A number of seconds in words, as the SOA's comments give it: "2 hours",
// "1 day 2 hours 3 minutes 4 seconds", "0 seconds".
std::string DurationWords(std::uint32_t seconds);

// A DNSSEC algorithm number's mnemonic (RFC 8624): "RSASHA256", "ED25519";
// the number itself for one without a mnemonic.
std::string AlgorithmMnemonic(std::uint8_t algorithm);

}  // namespace quenvar
