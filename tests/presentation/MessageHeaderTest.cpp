// dig's words around a reply: status and opcode names, the flags, the
// question's tabbed columns, and the footer's date.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "MessageHeader.h"

namespace quenvar {
namespace {

// Pins the lines printed around a DNS reply, character by character: the names of status and
// operation codes, the header with its flags and counts, the question section and the footer. Each
// test fills a small structure or passes a code, calls one formatter and compares the whole
// string, so a tab in place of a space fails. The formatters are tested apart from each other and
// need no network; only the footer depends on the process, through its time zone.
TEST(MessageHeader, StatusAndOpcodeNames) {
    const std::pair<int, const char*> statuses[] = {{0, "NOERROR"},  {1, "FORMERR"}, {2, "SERVFAIL"}, {3, "NXDOMAIN"},
                                                    {4, "NOTIMP"},   {5, "REFUSED"}, {6, "YXDOMAIN"}, {7, "YXRRSET"},
                                                    {8, "NXRRSET"},  {9, "NOTAUTH"}, {10, "NOTZONE"}, {11, "RESERVED11"},
                                                    {15, "RESERVED15"}};
    // Codes without a name here come out as RESERVED and the number, as 11 and 15 do, and as 3
    // does among the opcodes.
    for (const auto& [code, name] : statuses) EXPECT_EQ(RCodeName(code), name) << code;
    const std::pair<int, const char*> opcodes[] = {{0, "QUERY"},  {1, "IQUERY"}, {2, "STATUS"}, {3, "RESERVED3"},
                                                   {4, "NOTIFY"}, {5, "UPDATE"}, {15, "RESERVED15"}};
    for (const auto& [code, name] : opcodes) EXPECT_EQ(OpcodeName(code), name) << code;
}

TEST(MessageHeader, HeaderFlagsAndTheRecursionWarning) {
    const struct {
        // The whole 16-bit flags word, from which opcode and status are read too. 0x2805 has
        // opcode 5 in bits 11 to 14 (UPDATE), status 5 in the low four bits (REFUSED) and no flag
        // set, hence "flags:;" without a space. 0x8503 is qr, aa and rd with status 3; rd without
        // ra in a reply brings the warning.
        std::uint16_t Flags;
        const char* Lines;
    } cases[] = {
        {0x8180, ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 4711\n"
                 ";; flags: qr rd ra; QUERY: 1, ANSWER: 2, AUTHORITY: 3, ADDITIONAL: 4\n"},
        {0x8503, ";; ->>HEADER<<- opcode: QUERY, status: NXDOMAIN, id: 4711\n"
                 ";; flags: qr aa rd; QUERY: 1, ANSWER: 2, AUTHORITY: 3, ADDITIONAL: 4\n"
                 ";; WARNING: recursion requested but not available\n"},
        {0x87B0, ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 4711\n"
                 ";; flags: qr aa tc rd ra ad cd; QUERY: 1, ANSWER: 2, AUTHORITY: 3, ADDITIONAL: 4\n"},
        {0x2805, ";; ->>HEADER<<- opcode: UPDATE, status: REFUSED, id: 4711\n"
                 ";; flags:; QUERY: 1, ANSWER: 2, AUTHORITY: 3, ADDITIONAL: 4\n"},
        // A query (+qr shows it) asks for recursion without the warning.
        {0x0120, ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 4711\n"
                 ";; flags: rd ad; QUERY: 1, ANSWER: 2, AUTHORITY: 3, ADDITIONAL: 4\n"},
    };
    for (const auto& c : cases) {
        TDNSHeader header;
        header.ID = 4711;
        header.Flags = c.Flags;
        // Four different counts, so that two sections swapped in the output would show.
        header.QDCount = 1;
        header.ANCount = 2;
        header.NSCount = 3;
        header.ARCount = 4;
        EXPECT_EQ(HeaderLines(header), c.Lines) << std::hex << c.Flags;
    }
}

// Tabs to dig's columns (class at 32, type at 40, counted from the name), a
// single space where the name already reaches past them, and a tab where it
// ends just before a tab stop; the columns move as the records' do.
TEST(MessageHeader, QuestionLinesInDigsColumns) {
    const struct {
        TQuestionEntry Question;
        const char* Line;
    } cases[] = {
        {{"a.test", 1, 1}, ";a.test.\t\t\t\tIN\tA\n"},
        {{"x.example.test", 1, 1}, ";x.example.test.\t\t\tIN\tA\n"},
        {{"www.example.test", 28, 1}, ";www.example.test.\t\tIN\tAAAA\n"},
        {{"averyveryverylongname.example.test", 1, 1}, ";averyveryverylongname.example.test. IN\tA\n"},
        {{"averyveryverylongnamethatgoesfurther.example.test", 1, 1},
         ";averyveryverylongnamethatgoesfurther.example.test. IN A\n"},
        {{"", 2, 3}, ";.\t\t\t\tCH\tNS\n"},
        // Names of 31 and 32 bytes, as dig writes them.
        {{"nnnnnnnnnnnnnnnnn.quenvar.test", 1, 1}, ";nnnnnnnnnnnnnnnnn.quenvar.test.\tIN\tA\n"},
        {{"nnnnnnnnnnnnnnnnnn.quenvar.test", 1, 1}, ";nnnnnnnnnnnnnnnnnn.quenvar.test. IN\tA\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuestionSection({c.Question}), std::string(";; QUESTION SECTION:\n") + c.Line) << c.Line;
    // Leaving out the TTL or the class moves the columns 8 to the left, so a name of 23 characters
    // takes a tab to 24 and one of 24 a space. The class is still printed in a question when the
    // form turns it off for records.
    const struct {
        const char* Name;
        TRecordLineForm Form;
        const char* Line;
    } moved[] = {
        {"a.quenvar.test", {.Ttl = false}, ";a.quenvar.test.\t\tIN\tA\n"},
        {"nnnnnnnnn.quenvar.test", {.Ttl = false}, ";nnnnnnnnn.quenvar.test.\tIN\tA\n"},
        {"nnnnnnnnnn.quenvar.test", {.Class = false}, ";nnnnnnnnnn.quenvar.test. IN\tA\n"},
        {"quenvar.test", {.Ttl = false, .Class = false}, ";quenvar.test.\t\tIN A\n"},
        {"quenvar.test", {.Multiline = true}, ";quenvar.test.\t\tIN A\n"},
    };
    for (const auto& c : moved) EXPECT_EQ(QuestionLines({{c.Name, 1, 1}}, c.Form), c.Line) << c.Line;
    // Without a question the heading is left out too.
    EXPECT_EQ(QuestionSection({}), "");
}

// The time is written in the local zone, so TZ is set to UTC and tzset makes the C library read it
// before anything is formatted. Otherwise the hour and the zone's name would depend on the
// machine. The setting stays for the rest of the process.
TEST(MessageHeader, FooterInDigsWords) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    TExchangeFacts facts;
    facts.QueryTimeMs = 3;
    facts.Server = "127.0.0.1";
    facts.Port = 5353;
    facts.Transport = "TCP";
    facts.When = 1797409770;  // 2026-12-16 08:29:30 UTC
    facts.ReplySize = 61;
    EXPECT_EQ(FooterLines(facts), ";; Query time: 3 msec\n"
                                  ";; SERVER: 127.0.0.1#5353(127.0.0.1) (TCP)\n"
                                  ";; WHEN: Wed Dec 16 08:29:30 UTC 2026\n"
                                  ";; MSG SIZE  rcvd: 61\n");
    facts.When = 1780300800;  // 2026-06-01 08:00:00: the day of the month two digits wide
    EXPECT_EQ(WhenText(facts.When), "Mon Jun 01 08:00:00 UTC 2026");
}

}  // namespace
}  // namespace quenvar
