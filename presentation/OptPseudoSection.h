#pragma once
// A reply's OPT record for people: the lines of dig's OPT pseudo-section, and
// the same data as a JSON object of their own. Every text is ASCII: option
// bytes that are text are escaped as in a zone file's quoted strings.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "Edns.h"
#include "Records.h"

namespace quenvar {

// The reply's RCODE: the header's four bits, with the OPT record's upper
// bits above them when replyEdns holds them.
int ReplyRCode(std::uint16_t headerRCode, const std::optional<TEdnsData>& replyEdns);

// Whether record is the reply's OPT record, whose data replyEdns holds: shown
// as the pseudo-section, never as a record. With no replyEdns (EDNS off) an
// OPT record is an ordinary one.
bool IsShownAsPseudoSection(const TResultRecord& record, const std::optional<TEdnsData>& replyEdns);

// ";; OPT PSEUDOSECTION:" and a line for the EDNS header and for each
// option, each line ending in a line break:
//   ; EDNS: version: 0, flags: do; udp: 1232
//   ; NSID: 6e 73 31 ("ns1")
//   ; COOKIE: 0102030405060708a0a1a2a3a4a5a6a7 (good)
//   ; EDE: 18 (Prohibited): (Not allowed.)
std::string OptPseudoSection(const TEdnsData& opt);

// The "; EDE: ..." lines alone: what a server says about its error.
std::string ExtendedErrorLines(const TEdnsData& opt);

// The line of one option, without its line break.
std::string OptionLine(const TEdnsOption& option);

// {"version", "DO", "MBZ", "udpPayloadSize", "extendedRCODE", "options": [...]},
// each option with its "code", its "name" and what it decodes to.
nlohmann::ordered_json OptAsJson(const TEdnsData& opt);

}  // namespace quenvar
