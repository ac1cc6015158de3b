#pragma once
// A trace as one JSON document: every step with every server asked and its
// reply's records, where the walk led, how it ended, and the problems found.

#include <string>

#include "Trace.h"

namespace quenvar::cli {

// The document on one line, without a line break:
//
//   {"question":{"name":"www.clean.test.","type":"A","class":"IN"},
//    "steps":[{"kind":"main","zone":".","question":{...},
//              "servers":[{"name":"a.root.test.","address":"127.0.0.2","port":53,
//                          "transport":"UDP","queryTimeMs":0.4,"replyGroup":0,
//                          "rcode":"NOERROR","flags":["qr"],"replyBytes":108,
//                          "answerRRs":[],"authorityRRs":[...],"additionalRRs":[...]}, ...],
//              "conclusion":"referral","referral":{"zone":"test.","nameServers":[...]}}, ...],
//    "status":"NOERROR","rcode":"NOERROR","queriesSent":9,"problems":[...]}
//
// A server without a usable reply has "timedOut" and "error" instead of the
// reply's members. The records are those of a lookup's document (RecordAsJson).
std::string TraceJsonText(const TTraceResult& trace);

// The status member's word: "NOERROR", "NODATA", "NXDOMAIN", "no reply" or "failed".
const char* TraceStatusWord(TTraceStatus status);

}  // namespace quenvar::cli
