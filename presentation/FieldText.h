#pragma once
// One decoded field of a record in its zone-file form.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "RecordFields.h"

namespace quenvar {

// The field as the zone file of its type writes it: names with their
// trailing dot, numbers in decimal, strings quoted, binary data in hex,
// base64 or base32hex, times as YYYYMMDDHHmmSS, types by their mnemonics.
// Empty for a field that adds nothing to the text (no ports, no types, no
// key); none for one that cannot be written (an address without its bytes,
// a TXT record without strings, a digest of no bytes).
std::optional<std::string> FieldText(const TRecordField& field);

// How a front end writes the names of a record (its owner and the fields of
// the name kinds), given each name's presentation text: --idnout turns
// A-labels into Unicode there and nowhere else, so that no string is touched.
// Empty: names as they are.
using TNameForm = std::function<std::string(const std::string& presentedName)>;

// FieldText with the names of the field written by names.
std::optional<std::string> FieldText(const TRecordField& field, const TNameForm& names);

// A time field's text: "20030322173103" for 1048354263. The 32 bits wrap
// (RFC 4034, 3.1.5): they stand for the time nearest to now, up to 2^31
// seconds before or after it, as dig and kdig read them; so 0xFFFFFFFF,
// read in 2027, is one second before 1970 ("19691231235959"). now is in
// seconds since 1970; without it, the system clock's.
std::string TimeText(std::uint32_t seconds);
std::string TimeText(std::uint32_t seconds, std::int64_t now);

// An EUI48 or EUI64 address: "00-00-5e-00-53-2a".
std::string EuiText(std::span<const std::uint8_t> bytes);

// A 64-bit locator or node ID (RFC 6742): "0014:4fff:ff20:ee64".
std::string Locator64Text(std::span<const std::uint8_t> bytes);

// The items of an APL record (RFC 3123), each "[!]FAMILY:ADDRESS/LENGTH".
std::vector<std::string> AddressPrefixTexts(std::span<const std::uint8_t> items);

// The ports of a WKS bit map: "25 80".
std::string ServicePortsText(std::span<const std::uint8_t> bitMap);

// The types of NSEC, NSEC3 and CSYNC bit maps: "A MX RRSIG NSEC TYPE1234".
std::string TypeBitMapsText(std::span<const std::uint8_t> bitMaps);

}  // namespace quenvar
