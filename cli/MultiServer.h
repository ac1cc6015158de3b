#pragma once
// One question to several servers at once, each answer under its server's
// name, then a comparison of what they said.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Colour.h"
#include "LookupReport.h"
#include "Options.h"

namespace quenvar::cli {

// Runs one lookup against server, writing as a single lookup does, and fills
// report when a reply came; returns the lookup's exit status.
using TLookupOne = std::function<int(const std::string& server, std::ostream& out, std::ostream& err,
                                     TLookupReport& report)>;

// Asks every server at the same time (one thread each, each with the same
// waiting time, so that the whole takes one waiting time), then writes each
// server's output in the order named: in zone-file form under a line naming
// the server and followed by the comparison; in JSON one document per server
// (for one that gave no reply: the server, the error and the exit status),
// then one with the comparison (ComparisonJsonText);
// --short and --window under the server's line too. The exit status:
// ExitServersDiffer when the servers that replied differ (records compared as
// sets, TTLs aside, or SOA serials); otherwise the worst status of the
// lookups (0 when all replied and agree).
int LookupOnEachServer(const std::vector<std::string>& servers, int port, TOutputFormat format,
                       const TLookupOne& lookup, std::ostream& out, std::ostream& err, const TTerminalStyle& style);

// "127.0.0.1#53", "[::1]#53" for an IPv6 address: how the comparison names a server.
std::string ServerLabel(const std::string& server, int port);

}  // namespace quenvar::cli
