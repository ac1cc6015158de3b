#pragma once
// A trace written for people, in the layout of dig +trace: a block per zone
// asked on the way down, with every server that was asked, then the
// warnings. --short keeps the answer's data and the warnings.

#include <string>

#include "DigLayout.h"
#include "Trace.h"

namespace quenvar::cli {

// Every step, each one block ending in a blank line:
//
//   ;; clean.test.: www.clean.test. A from 2 servers
//   ;; Received 59 bytes from 127.0.0.6#53(ns1.clean.test) in 0 ms
//   ;; Received 59 bytes from 127.0.0.7#53(ns2.clean.test) in 1 ms
//   www.clean.test.		3600	IN	A	192.0.2.1
//
// The servers that gave the same reply are listed above one copy of its
// answer and authority records (dig +trace's lines; the glue is in the JSON
// document); a reply with an error status, or a NOERROR one without the
// records asked for, says so on a ";; status:" line. The servers that gave no
// usable reply follow, each on a line saying why. Then a ";; WARNING:" line
// for each problem found.
std::string TraceText(const TTraceResult& trace, const TDisplay& display);

// The data of the answer's records, the aliases followed to it first, each
// once, a line each; then the warnings as TraceText writes them.
std::string TraceShortText(const TTraceResult& trace, const TDisplay& display);

// A name of the trace's results ("www.clean.test.", ".") in zone-file text,
// every byte outside printable ASCII escaped, with its trailing dot.
std::string TraceNameText(const std::string& name);

// ";; WARNING: " and the problem's words, a line for each problem.
std::string TraceWarningLines(const TTraceResult& trace, const TDisplay& display);

}  // namespace quenvar::cli
