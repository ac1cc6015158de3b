// Zone transfers through quenvar-cli against the scripted server on
// 127.0.0.1: records written as they arrive, the summary, the progress line,
// JSON that stays a whole document, and what a failed transfer leaves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "Transfer.h"
#include "LookupText.h"
#include "RecordColumns.h"
#include "RecordText.h"
#include "LanZone.h"
#include "ReplyBuilders.h"
#include "ScriptedServer.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::Framed;
using quenvar::testing::kAxfrQuestion;
using quenvar::testing::kIxfrQuestion;
using quenvar::testing::kLan;
using quenvar::testing::kMail;
using quenvar::testing::kSoa5;
using quenvar::testing::kWww;
using quenvar::testing::Message;
using quenvar::testing::ScriptedServer;
using quenvar::testing::TcpStep;
using ::testing::MatchesRegex;

// Runs complete AXFR and IXFR transfers over TCP and checks what reaches each output. A test
// scripts the server with length-framed DNS messages, runs the command and compares its status,
// records, error text and progress line, the last through a stream of its own. The server must be
// scripted before the command runs, because the reply is consumed during that run. The expected
// record lines come from the program's own parser and presentation, so order and selection are
// what those comparisons test.
struct CliRun {
    int Status;
    std::string Out;
    std::string Err;
    std::string Progress;
};

// Puts the server, port and waiting time in front of the test's own arguments. A later -w replaces
// the 2000 given here: the table of failures passes 1000, and its messages say 1000 ms.
CliRun RunAgainst(int port, std::vector<std::string> arguments) {
    const quenvar::testing::TempFile resolvConf("nameserver 127.0.0.1\n");
    arguments.insert(arguments.begin(), {"@127.0.0.1", "-p", std::to_string(port), "-w", "2000"});
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream progress;
    const int status = RunCommandLine(arguments, out, err, resolvConf.Path(), &progress);
    return {status, out.str(), err.str(), progress.str()};
}

// The small zone used throughout, split over three messages: SOA and www, then mail, then the
// closing SOA, four records in all. Only the first message repeats the question.
const TBytes kFirst = Message(kAxfrQuestion, {kSoa5, kWww});
const TBytes kSecond = Message("", {kMail});
const TBytes kThird = Message("", {kSoa5});

// Frames each message separately and joins the results, so one scripted step can send several DNS
// messages as a single run of bytes.
TBytes Stream(const std::vector<TBytes>& messages) {
    TBytes stream;
    for (const TBytes& message : messages) {
        const TBytes framed = Framed(message);
        stream.insert(stream.end(), framed.begin(), framed.end());
    }
    return stream;
}

// The zone-file lines of the given records, as the presentation writes them.
std::string ZoneLines(const std::vector<std::string>& records) {
    // The records are wrapped in a message and parsed as a reply, so the hex constants that were
    // sent also produce the expected lines.
    TIdQuenvar parser;
    parser.ProcessReply(Message("", records), false, true);
    std::string lines;
    for (const auto& record : parser.Results) lines += TabbedRecordLine(RecordFields(*record)) + "\n";
    return lines;
}

std::string Bytes(std::size_t count) { return std::to_string(count); }

TEST(TransferRun, WritesEveryRecordOfEveryMessageAndTheSummary) {
    ScriptedServer server;
    server.ScriptTcp({TcpStep{Stream({kFirst, kSecond, kThird}), true, {}, false}});

    const CliRun run = RunAgainst(server.Port(), {"lan", "AXFR"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::string records = ";; ANSWER SECTION:\n" + ZoneLines({kSoa5, kWww, kMail, kSoa5});
    // The check also guards the next one: substr throws if the output is shorter than the records.
    ASSERT_EQ(run.Out.substr(0, records.size()), records);
    // Counts the DNS messages alone, without the length prefix that framing puts before each of
    // them.
    const std::string total = Bytes(kFirst.size() + kSecond.size() + kThird.size());
    // The pattern has to match all of the remaining text, so an extra line after the summary fails
    // the test. Elapsed time and date vary, and only their form is checked.
    EXPECT_THAT(run.Out.substr(records.size()),
                MatchesRegex(";; Query time: [0-9]+ msec\n"
                             ";; SERVER: 127.0.0.1#" + std::to_string(server.Port()) + "\\(127.0.0.1\\) \\(TCP\\)\n"
                             ";; WHEN: [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9:]{8} [A-Z]+ [0-9]{4}\n"
                             ";; XFR size: 4 records \\(messages 3, bytes " + total + "\\)\n"));
    // Shown while messages are missing, and erased before records are written.
    EXPECT_EQ(run.Progress, ";; 2 records, 1 messages, " + Bytes(kFirst.size()) + " bytes\r\x1b[K" +
                                ";; 3 records, 2 messages, " + Bytes(kFirst.size() + kSecond.size()) + " bytes" +
                                "\r\x1b[K");
}

// The zone typed with escapes ("\108" is "l") is the zone its SOA records
// name: the transfer ends at the closing SOA as for "lan".
TEST(TransferRun, AZoneNameTypedWithEscapesEndsAtItsClosingSoa) {
    ScriptedServer server;
    server.ScriptTcp({TcpStep{Stream({kFirst, kSecond, kThird}), true, {}, false}});

    const CliRun run = RunAgainst(server.Port(), {"\\108a\\n.", "AXFR"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<TBytes> queries = server.TcpQueries();
    // Indexing the list below needs an element, and a second query would mean that the transfer
    // was started again.
    ASSERT_EQ(queries.size(), 1u);
    // The name follows the 12-byte header: length 3, the letters l, a and n, then the zero of the
    // root, 5 bytes in all. Both escapes must be resolved before the query is built.
    EXPECT_EQ(ToHex(TBytes(queries[0].begin() + 12, queries[0].begin() + 17)), "036c616e00");
    // The heading is 19 characters long, line break included.
    EXPECT_EQ(run.Out.substr(0, 19), ";; ANSWER SECTION:\n");
}

// As dig +noall +answer AXFR: the records alone; +nostats keeps the heading
// and leaves the summary out; +nottlid +noclass leave their columns out.
TEST(TransferRun, TheLayoutsSwitchesLeaveOutWhatDigsLeaveOut) {
    // Calls RunTransfer directly, so a layout can be set without going through command-line
    // switches. Every call has its own server and resolver, because a scripted transfer is used up
    // by the run.
    const auto transfer = [](const TLayoutChoices& layout) {
        ScriptedServer server;
        server.ScriptTcp({TcpStep{Stream({kFirst, kSecond, kThird}), true, {}, false}});
        TIdQuenvar resolver;
        resolver.Host = "127.0.0.1";
        resolver.Port = server.Port();
        resolver.QueryTypeCodes = {QueryTypeCode(qtAXFR)};
        TCliOptions options;
        options.Name = "lan";
        options.Layout = layout;
        std::ostringstream out, err;
        // The last argument runs the lookup it is handed and reports success. It catches nothing,
        // so an exception from the transfer would end the test. The null pointer means that no
        // progress line is wanted.
        const int status = RunTransfer(resolver, options, out, err, nullptr, [](const std::function<void()>& lookup) {
            lookup();
            return ExitLookupRan;
        });
        EXPECT_EQ(status, ExitLookupRan) << err.str();
        return out.str();
    };
    TLayoutChoices answerOnly;
    // Everything but the answer section is switched off, so neither the heading nor the summary
    // may appear.
    answerOnly.Comments = answerOnly.Question = answerOnly.Authority = answerOnly.Additional = answerOnly.Stats = false;
    EXPECT_EQ(transfer(answerOnly), ZoneLines({kSoa5, kWww, kMail, kSoa5}));
    TLayoutChoices noStats;
    noStats.Stats = false;
    EXPECT_EQ(transfer(noStats), ";; ANSWER SECTION:\n" + ZoneLines({kSoa5, kWww, kMail, kSoa5}));
    // The earlier switches stay off in this object, so the two columns go missing from output that
    // is already records alone.
    answerOnly.ShowTtl = answerOnly.ShowClass = false;
    // Written out literally, since ZoneLines would bring the TTL and class columns back.
    EXPECT_THAT(transfer(answerOnly), ::testing::StartsWith("lan.\t\t\tSOA\t. . 5 3600 900 604800 300\nwww.lan.\t\tA\t192.0.2.1\n"));
}

TEST(TransferRun, JsonIsOneDocumentWithEveryRecordAndTheSize) {
    ScriptedServer server;
    server.ScriptTcp({TcpStep{Stream({kFirst, kSecond, kThird}), true, {}, false}});

    const CliRun run = RunAgainst(server.Port(), {"lan", "AXFR", "--json"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    // Parsing throws on a broken or doubled document, so this line alone proves that three
    // messages gave one document.
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["server"], "127.0.0.1");
    EXPECT_EQ(json["complete"], true);
    // The next checks index into the array, so its size is settled first.
    ASSERT_EQ(json["answerRRs"].size(), 4u);
    EXPECT_EQ(json["answerRRs"][1]["NAME"], "www.lan.");
    EXPECT_EQ(json["answerRRs"][2]["NAME"], "mail.lan.");
    // This record came in the second message, which carries no question, and is still filed under
    // the answer section.
    EXPECT_EQ(json["answerRRs"][2]["section"], "answer");
    EXPECT_EQ(json["xfrSize"]["records"], 4);
    EXPECT_EQ(json["xfrSize"]["messages"], 3);
}

// A refusal in JSON: no records, not complete, and the status's code.
TEST(TransferRun, JsonOfARefusalHoldsItsStatus) {
    ScriptedServer server;
    // The low four bits of 8409 are the status, 9 for NOTAUTH. The connection is left open, so the
    // run has to end because of the status and not because the server closed.
    server.ScriptTcp({TcpStep{Stream({FromHex("0000 8409 0001 0000 0000 0000" + kAxfrQuestion)}), true, {}, true}});

    const CliRun run = RunAgainst(server.Port(), {"lan", "AXFR", "--json"});

    EXPECT_EQ(run.Status, ExitLookupFailed);
    EXPECT_EQ(run.Err, "Zone transfer failed: the server answered with status NOTAUTH.\n");
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["complete"], false);
    EXPECT_EQ(json["answerRRs"].size(), 0u);
    EXPECT_EQ(json["RCODE"], 9);
}

// A connection that ends before the closing SOA: the records that came are
// out, but no summary, the status says failure, and JSON still parses.
TEST(TransferRun, TransferCutShortFailsWithoutSummary) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "zone file");
        ScriptedServer server;
        // The final false makes the server close once its bytes are sent. Only the opening SOA and
        // www arrive, which explains the 2 records in the message.
        server.ScriptTcp({TcpStep{Stream({kFirst}), true, {}, false}});
        std::vector<std::string> arguments = {"lan", "AXFR"};
        if (json) arguments.push_back("--json");

        const CliRun run = RunAgainst(server.Port(), arguments);

        EXPECT_EQ(run.Status, ExitLookupFailed);
        EXPECT_EQ(run.Err,
                  "Zone transfer cut short after 2 records (no closing SOA): the server closed the connection.\n");
        // The progress line is erased on failure too, so the error text does not land behind it on
        // a terminal.
        EXPECT_EQ(run.Progress, ";; 2 records, 1 messages, " + Bytes(kFirst.size()) + " bytes\r\x1b[K");
        if (json) {
            const auto document = nlohmann::json::parse(run.Out);
            EXPECT_EQ(document["complete"], false);
            EXPECT_EQ(document["answerRRs"].size(), 2u);
            // A size would suggest a finished transfer, so the key is left out while the records
            // that came are kept.
            EXPECT_FALSE(document.contains("xfrSize"));
        } else {
            EXPECT_EQ(run.Out, ";; ANSWER SECTION:\n" + ZoneLines({kSoa5, kWww}));
        }
    }
}

TEST(TransferRun, IxfrSendsTheSerialHeld) {
    ScriptedServer server;
    // The lone SOA has serial 5, the serial the client says it holds, so there is nothing newer to
    // send and the transfer is complete. The connection stays open, so the client must see this by
    // itself.
    server.ScriptTcp({TcpStep{Stream({Message(kIxfrQuestion, {kSoa5})}), true, {}, true}});

    const CliRun run = RunAgainst(server.Port(), {"lan", "IXFR", "--serial", "5"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    ASSERT_EQ(server.TcpQueries().size(), 1u);
    const TBytes query = server.TcpQueries()[0];
    // The first two bytes are the random query ID and are skipped. The counts that follow mean one
    // question, no answer, one authority record and one additional record. The authority record is
    // an SOA carrying serial 5; its data length 0016 is 22 bytes, two root names of one byte and
    // five numbers of four.
    EXPECT_EQ(ToHex(TBytes(query.begin() + 2, query.end())),
              ToHex(FromHex("0120 0001 0000 0001 0001" + kIxfrQuestion + kLan +
                            "0006 0001 00000000 0016 00 00 00000005 00000000 00000000 00000000 00000000"
                            "00 0029 04D0 00 00 0000 0000")));  // EDNS, as every query of quenvar-cli
    EXPECT_THAT(run.Out, ::testing::StartsWith(";; ANSWER SECTION:\n" + ZoneLines({kSoa5}) + ";; Query time: "));
    EXPECT_EQ(run.Progress, "");  // complete with its first message
}

// One record per message, an OPT record beside the answers: every zone
// record is written and counted, the OPT record neither.
TEST(TransferRun, IxfrOneRecordPerMessageIsReadToTheEnd) {
    // The SOA of the older version, serial 1, which is the one the client holds in this test.
    const std::string soa1 = kLan + "0006 0001 00000E10 0016 00 00 00000001 00000E10 00000384 00093A80 0000012C";
    const std::string opt = "00 0029 04D0 00000000 0000";
    // Both records are counted as answers at first. Bytes 6 and 7 of the header hold ANCOUNT and
    // bytes 10 and 11 hold ARCOUNT, so setting the low bytes to 1 moves the OPT record into the
    // additional section without touching the records.
    TBytes first = Message(kIxfrQuestion, {kSoa5, opt});
    first[11] = 1;  // the OPT record is additional: ANCOUNT 1, ARCOUNT 1
    first[7] = 1;
    ScriptedServer server;
    // An incremental transfer: SOA 5 opens it, SOA 1 heads the deleted www, SOA 5 heads the added
    // mail, and the last SOA 5 closes. The second SOA 5 must not be taken for the end, or mail
    // would be lost. The connection stays open, so the end has to be recognized from the records.
    server.ScriptTcp({TcpStep{Stream({first, Message("", {soa1}), Message("", {kWww}), Message("", {kSoa5}),
                                      Message("", {kMail}), Message("", {kSoa5})}),
                              true, {}, true}});

    const CliRun run = RunAgainst(server.Port(), {"lan", "IXFR", "--serial", "1"});

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    const std::string records = ";; ANSWER SECTION:\n" + ZoneLines({kSoa5, soa1, kWww, kSoa5, kMail, kSoa5});
    ASSERT_EQ(run.Out.substr(0, records.size()), records);
    // Six zone records in six messages; counting the OPT record would give 7.
    EXPECT_THAT(run.Out, ::testing::HasSubstr(";; XFR size: 6 records (messages 6, "));
}

TEST(TransferRun, IxfrOfANewerLoneSoaThatEndsIsCutShort) {
    // The same lone SOA with serial 5 as in the test of the serial held, but the client now has
    // serial 1. The SOA announces a newer version whose records must still follow, so the closed
    // connection cuts the transfer short after one record.
    ScriptedServer server;
    server.ScriptTcp({TcpStep{Stream({Message(kIxfrQuestion, {kSoa5})}), true, {}, false}});

    const CliRun run = RunAgainst(server.Port(), {"lan", "IXFR", "--serial", "1"});

    EXPECT_EQ(run.Status, ExitLookupFailed);
    EXPECT_EQ(run.Err, "Zone transfer cut short after 1 records (no closing SOA): the server closed the connection.\n");
}

TEST(TransferRun, TableOfFailedTransfers) {
    // An A record whose RDLENGTH 4 runs past the end of its message.
    const TBytes cut = FromHex("0000 8400 0000 0001 0000 0000 03 777777" + kLan + "0001 0001 00000E10 0004 C000");
    // Each row scripts one bad transfer, with the exit status and both outputs expected. Silence
    // and slowness give ExitNoReply, the others ExitLookupFailed. In the slow row each pause of
    // 0.7 s is below the limit of 1 s, but together they take 1.4 s, so the limit covers the whole
    // message and not each read.
    const struct {
        const char* Label;
        TcpStep Step;
        int Status;
        std::string Err;  // PORT stands for the server's port
        std::string Out;
    } cases[] = {
        {"silence", TcpStep{{}, true, {}, true}, ExitNoReply,
         "quenvar-cli: no complete reply from 127.0.0.1 port PORT within 1000 ms (Read Timeout)\n", ""},
        {"a record cut short", TcpStep{Stream({kFirst, cut}), true, {}, true}, ExitLookupFailed,
         "quenvar-cli: malformed reply from 127.0.0.1 port PORT: the data of the A record of www.lan. run past the "
         "end of its message (RDLENGTH 4, 2 bytes present)\n",
         ";; ANSWER SECTION:\n" + ZoneLines({kSoa5, kWww})},
        // The status by its name, as a lookup's header line names it.
        {"refused", TcpStep{Stream({FromHex("0000 8405 0001 0000 0000 0000" + kAxfrQuestion)}), true, {}, true},
         ExitLookupFailed, "Zone transfer failed: the server answered with status REFUSED.\n", ""},
        {"not authoritative", TcpStep{Stream({FromHex("0000 8409 0001 0000 0000 0000" + kAxfrQuestion)}), true, {}, true},
         ExitLookupFailed, "Zone transfer failed: the server answered with status NOTAUTH.\n", ""},
        // An OPT record's upper bits make the status BADVERS (16).
        {"bad version",
         TcpStep{Stream({FromHex("0000 8400 0001 0000 0000 0001" + kAxfrQuestion + "00 0029 04D0 01000000 0000")}), true,
                 {}, true},
         ExitLookupFailed, "Zone transfer failed: the server answered with status BADVERS.\n", ""},
        {"no records", TcpStep{Stream({Message(kAxfrQuestion, {})}), true, {}, true}, ExitLookupFailed,
         "Zone transfer of lan. is malformed: its first message holds no records, not even the zone's SOA.\n", ""},
        {"an A record first", TcpStep{Stream({Message(kAxfrQuestion, {kWww, kSoa5, kSoa5})}), true, {}, true},
         ExitLookupFailed,
         "Zone transfer of lan. is malformed: it must begin with the zone's SOA, and begins with www.lan. A.\n", ""},
        {"a record after the closing SOA",
         TcpStep{Stream({Message(kAxfrQuestion, {kSoa5, kWww, kSoa5, kMail})}), true, {}, true}, ExitLookupFailed,
         "Zone transfer of lan. is malformed: a record follows the closing SOA: mail.lan. A.\n", ""},
        {"first message with another ID", TcpStep{Stream({kFirst}), false, {}, true}, ExitLookupFailed,
         "Invalid Header Id ", ""},
        // The length prefix after 0.7 s, the body 0.7 s later, -w 1000.
        {"a message slower than the waiting time", TcpStep{Stream({kFirst, kSecond, kThird}), true, {0, 2}, true, 700},
         ExitNoReply, "quenvar-cli: no complete reply from 127.0.0.1 port PORT within 1000 ms (Read Timeout)\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // A new server for each row keeps one row's connection and queries away from the next.
        ScriptedServer server;
        server.ScriptTcp({c.Step});
        const CliRun run = RunAgainst(server.Port(), {"lan", "AXFR", "-w", "1000"});
        std::string err = c.Err;
        // The port is known only once the server exists, so the placeholder is filled in here.
        // Only the first PORT in a text is replaced, and rows without one are left unchanged.
        if (const auto at = err.find("PORT"); at != std::string::npos) err.replace(at, 4, std::to_string(server.Port()));
        EXPECT_EQ(run.Status, c.Status);
        // An error that names the random query ID is compared up to it.
        if (err.ends_with(" ")) EXPECT_THAT(run.Err, ::testing::StartsWith(err));
        else EXPECT_EQ(run.Err, err);
        // A message found malformed writes none of its records: the row with a record after the
        // closing SOA expects no output, although three good records come before it. Records of
        // earlier messages stay, as in the row with the record cut short.
        EXPECT_EQ(run.Out, c.Out);
    }
}

}  // namespace
}  // namespace quenvar::cli
