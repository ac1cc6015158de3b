#pragma once
// What dig writes around a reply's records: the header and flags, the
// question section and the footer, line for line in dig's words, so that a
// reader's eyes and scripts find everything where they are used to it.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "IdDNSCommon.h"
#include "RecordColumns.h"
#include "ReplyQuestions.h"

namespace quenvar {

// "QUERY", "IQUERY", "STATUS", "NOTIFY", "UPDATE", or "RESERVEDn".
std::string OpcodeName(int opcode);

// "NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED",
// "YXDOMAIN", "YXRRSET", "NXRRSET", "NOTAUTH", "NOTZONE", the codes that only
// EDNS carries "BADVERS" (16) and "BADCOOKIE" (23), or "RESERVEDn".
std::string RCodeName(int rcode);

// ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 4711", the flags line
// (";; flags: qr aa rd; QUERY: 1, ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 0"),
// and, in a reply, dig's warning when recursion was asked for and is not
// available. Each
// line ends with a line break.
std::string HeaderLines(const TDNSHeader& header);

// The same with the status of rcode: the reply's RCODE of 12 bits, when its
// OPT record extends the header's four.
std::string HeaderLines(const TDNSHeader& header, int rcode);

// The flags that are set, lower case, in dig's order: "qr aa rd ra".
std::string FlagWords(const TDNSHeader& header);

// ";; QUESTION SECTION:" and a line per entry (";example.test.\t\t\tIN\tAAAA",
// the class and type at the columns of the records' class and type, as
// dig's +nottlid, +noclass and +multiline move them); nothing for a reply
// without a question.
std::string QuestionSection(const std::vector<TQuestionEntry>& questions, const TRecordLineForm& form = {});

// The question's lines alone, without the heading: dig's +nocomments.
std::string QuestionLines(const std::vector<TQuestionEntry>& questions, const TRecordLineForm& form = {});

// What the footer tells about one exchange.
struct TExchangeFacts {
    long long QueryTimeMs = 0;
    std::string Server;     // as the user named it
    int Port = 53;
    std::string Transport;  // "UDP", "TCP", ...
    std::time_t When = 0;
    std::size_t ReplySize = 0;
};

// ";; Query time: 3 msec", ";; SERVER: 127.0.0.1#53(127.0.0.1) (UDP)",
// ";; WHEN: Wed Dec 16 08:29:30 UTC 2026" (local time), ";; MSG SIZE  rcvd: 61".
std::string FooterLines(const TExchangeFacts& facts);

// The footer's first three lines, without the message's size: a zone
// transfer writes its own size line after them (";; XFR size: ..."), as dig does.
std::string ExchangeLines(const TExchangeFacts& facts);

// "Wed Dec 16 08:29:30 UTC 2026": the moment in local time, as dig's WHEN line writes it.
std::string WhenText(std::time_t when);

}  // namespace quenvar
