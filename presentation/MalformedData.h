#pragma once
// Record data that no output may show: data that the reply announced and did
// not hold, and data of a size that their type does not allow. The resolver
// keeps such records, with what it could read of them; the front ends report
// the reply as malformed instead of showing them (as dig and kdig do).

#include <string>

#include "IdQuenvar.h"

namespace quenvar {

// Whether the record's data are malformed: cut short by the end of the message
// they came in (RDLENGTH larger than the bytes present), or of a size their
// type does not allow: A exactly 4 bytes, AAAA exactly 16, WKS 5 to 8197 (an
// address, a protocol and a bit map of at most 8192 bytes, which reaches port
// 65535). The sizes hold in every class, as the resolver decodes these types
// in every class.
bool HasMalformedData(const TResultRecord& record);

// What is wrong with such a record's data, where naming the message it came
// in ("the reply", "its message"): "the data of the MX record of a.example.
// run past the end of the reply (RDLENGTH 100, 2 bytes present)", or "the
// data of the A record of a.example. in the reply are 5 bytes long, where A
// data are 4 bytes". Empty for data that are not malformed.
std::string MalformedDataText(const TResultRecord& record, const std::string& where);

// The first record of results whose data are malformed; none when all are whole.
const TResultRecord* FirstMalformedRecord(const TQueryResult& results);

}  // namespace quenvar
