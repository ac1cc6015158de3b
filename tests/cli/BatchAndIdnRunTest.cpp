// Batches (-f) and internationalized names against the scripted server: the
// lookups of a batch in the order of its lines, and what a name in Unicode
// puts on the wire.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "Batch.h"
#include "CliRun.h"
#include "ScriptedServer.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::UdpStep;
using testing::RunAgainst;
using testing::SendsToASilentServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// host.example A with one address, and host.example MX (IDs set by the server).
constexpr const char* OneAddress =
    "0000 8180 0001 0001 0000 0000 04686f7374 076578616d706c65 00 0001 0001 c00c 0001 0001 00000e10 0004 c0000201";
constexpr const char* OneMx =
    "0000 8180 0001 0001 0000 0000 04686f7374 076578616d706c65 00 000f 0001 c00c 000f 0001 0000012c 0004 000a c00c";

TEST(BatchLineWords, BlanksPartWordsAndCommentsAreSkipped) {
    EXPECT_THAT(BatchLineWords("  host.example\tMX  -p 53 "), ElementsAre("host.example", "MX", "-p", "53"));
    EXPECT_TRUE(BatchLineWords("").empty());
    EXPECT_TRUE(BatchLineWords("   # a comment").empty());
    EXPECT_TRUE(BatchLineWords("; another").empty());
    // Shell syntax means nothing here: the words are arguments as they stand.
    EXPECT_THAT(BatchLineWords("$(reboot) `x` ;"), ElementsAre("$(reboot)", "`x`", ";"));
}

TEST(BatchRun, OneJsonLinePerLookupInTheOrderOfTheLines) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(OneMx)), UdpStep::Answer(FromHex(OneAddress))});
    const std::string batch = "# lookups\nhost.example MX\n\nhost.example\n";

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "--json", "-f", "-"}, batch);

    EXPECT_EQ(run.Status, ExitLookupRan) << run.Err;
    std::istringstream lines(run.Out);
    std::vector<nlohmann::json> documents;
    for (std::string line; std::getline(lines, line);) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 2u) << run.Out;
    EXPECT_EQ(documents[0]["QTYPEname"], "MX");
    EXPECT_EQ(documents[1]["QTYPEname"], "A");
    EXPECT_EQ(documents[1]["answerRRs"][0]["IPAddress"], "192.0.2.1");
}

// A line that does not parse is reported with its number and the others run;
// the exit status is the worst of the lines'.
TEST(BatchRun, ABadLineIsReportedAndTheRestRuns) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(OneAddress)), UdpStep::Answer(FromHex(OneMx))});
    const quenvar::testing::TempFile batch("host.example --short\nhost.example -t BOGUS\nhost.example MX --short\n");

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-f", batch.Path()});

    EXPECT_EQ(run.Status, ExitBadUsage);
    EXPECT_EQ(run.Out, "192.0.2.1\n10 host.example.\n");
    EXPECT_EQ(run.Err, "quenvar-cli: " + batch.Path() + ":2: 'BOGUS' is not a query type\n");
    EXPECT_EQ(server.UdpQueries().size(), 2u);
}

// In zone-file form one blank line parts two lookups' outputs; a line that
// writes nothing (here: a name no query can carry) leaves none behind.
TEST(BatchRun, ABlankLineBetweenOutputsOnly) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(OneAddress)), UdpStep::Answer(FromHex(OneMx))});

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-f", "-"}, "host.example\nbad..name\nhost.example MX\n");

    EXPECT_EQ(run.Status, ExitBadUsage);
    const std::string out = testing::Masked(run.Out);
    EXPECT_THAT(out, HasSubstr(";; MSG SIZE  rcvd: 46\n\n;; ->>HEADER<<-"));
    EXPECT_EQ(out.find("\n\n\n"), std::string::npos);
    EXPECT_FALSE(out.starts_with("\n"));
}

TEST(BatchRun, AFileThatCannotBeReadIsAClearError) {
    const auto run = RunAgainst(53, {"@127.0.0.1", "-f", "/nonexistent/quenvar/batch"});
    EXPECT_EQ(run.Status, ExitBadUsage);
    EXPECT_EQ(run.Err, "quenvar-cli: cannot read the batch file /nonexistent/quenvar/batch: No such file or directory\n");
    EXPECT_EQ(run.Out, "");
}

// Lines that are no lookup whatever their words: too long to be read whole,
// or holding a NUL. Each is reported once with its number, the lines around
// it run, and the status is a bad line's.
TEST(BatchRun, ALineTooLongOrHoldingANulIsSkippedWithItsNumber) {
    struct Case {
        const char* Name;
        std::string Batch;
        std::string Error;  // behind "quenvar-cli: PATH:"
    };
    const std::string limit = std::to_string(BatchLineLimit);
    const Case cases[] = {
        {"a line of 3 MB between two lookups",
         "host.example --short\n" + std::string(3'000'000, 'a') + "\nhost.example MX --short\n",
         "2: longer than " + limit + " bytes, skipped\n"},
        {"one byte over the limit, in a comment",
         "host.example --short\n#" + std::string(BatchLineLimit, 'a') + "\nhost.example MX --short\n",
         "2: longer than " + limit + " bytes, skipped\n"},
        {"a NUL inside the name", "host.example --short\nx.test" + std::string(1, '\0') +
                                      "junk\nhost.example MX --short\n",
         "2: holds a NUL byte, skipped\n"},
        {"a NUL behind the words", "host.example --short\nhost.example MX --short\n" + std::string(1, '\0') + "\n",
         "3: holds a NUL byte, skipped\n"},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(OneAddress)), UdpStep::Answer(FromHex(OneMx))});
        const quenvar::testing::TempFile batch(c.Batch);

        const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-f", batch.Path()});

        EXPECT_EQ(run.Status, ExitBadUsage) << c.Name;
        EXPECT_EQ(run.Out, "192.0.2.1\n10 host.example.\n") << c.Name;
        EXPECT_EQ(run.Err, "quenvar-cli: " + batch.Path() + ":" + c.Error) << c.Name;
        EXPECT_EQ(server.UdpQueries().size(), 2u) << c.Name;
    }
}

// A line of exactly the limit is read (a comment, so nothing is asked); a last
// line without '\n' over the limit is skipped like any other.
TEST(BatchRun, ALineOfTheLimitIsReadAndALongLastLineSkipped) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(OneAddress))});
    const std::string comment = "#" + std::string(BatchLineLimit - 1, 'a');

    const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-f", "-"},
                                comment + "\nhost.example --short\n" + std::string(2 * BatchLineLimit, 'x'));

    EXPECT_EQ(run.Status, ExitBadUsage);
    EXPECT_EQ(run.Out, "192.0.2.1\n");
    EXPECT_EQ(run.Err, "quenvar-cli: -:3: longer than " + std::to_string(BatchLineLimit) + " bytes, skipped\n");
}

// The question's name bytes of a query: the labels after the 12-byte header.
std::string QuestionName(const TBytes& query) {
    std::string name;
    for (std::size_t at = 12; at < query.size() && query[at] != 0; at += query[at] + 1u) {
        name.append(reinterpret_cast<const char*>(&query[at + 1]), query[at]);
        name += '.';
    }
    return name;
}

TEST(IdnRun, ANameInUnicodeGoesOutInALabels) {
    const struct {
        std::string Typed;
        std::string OnTheWire;
    } cases[] = {
        {"b\xc3\xbc" "cher.example", "xn--bcher-kva.example."},
        {"B\xc3\x9c" "CHER.example.", "xn--bcher-kva.example."},  // mapped to lower case (UTS 46)
        {"\xe4\xbe\x8b\xe5\xad\x90.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", "xn--fsqu00a.xn--zckzah."},
        {"host.example", "host.example."},  // ASCII as it is
        {"xn--caf-dma.example", "xn--caf-dma.example."},  // valid A-labels as they are
        {"XN--CAF-DMA.Example", "XN--CAF-DMA.Example."},
        {"xn--n3h.example", "xn--n3h.example."},  // U+2603, which dig sends too
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        RunAgainst(server.Port(), {"@127.0.0.1", "-w", "50", c.Typed});
        ASSERT_EQ(server.AwaitUdpQueries(SendsToASilentServer).size(), SendsToASilentServer) << c.OnTheWire;
        EXPECT_EQ(QuestionName(server.UdpQueries()[0]), c.OnTheWire);
    }
}

TEST(IdnRun, NamesThatIdnaRefusesAreUsageErrors) {
    const struct {
        std::string Typed;
        const char* Why;
    } cases[] = {
        {"\xff.example", "string encoding error"},                  // not UTF-8
        {"\xe2\x98\x83.example", "disallowed"},                     // a snowman: a symbol
        {"b\xc3\xbc" "cher-.example", "hyphen"},                    // a hyphen at a label's end
        {"xn--zz.example", "invalid punycode"},                     // A-labels that do not decode
        {"www.XN--ZZ.example", "invalid punycode"},
        {"xn--.example", "invalid punycode"},
        {"xn--a.example", "forbidden"},                             // decodes to U+0080, a control
        {"xn--31mred-ofa.example", "forbidden"},                    // holds U+009B, a terminal's CSI
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "-w", "50", c.Typed});
        EXPECT_EQ(run.Status, ExitBadUsage) << c.Why;
        EXPECT_THAT(run.Err, HasSubstr("is not a valid internationalized name")) << c.Why;
        EXPECT_THAT(run.Err, HasSubstr(c.Why));
        EXPECT_TRUE(server.UdpQueries().empty()) << c.Why;
    }
}

// --idnout shows A-labels in Unicode, in the question and in the records.
TEST(IdnRun, IdnOutShowsNamesInUnicode) {
    const char* reply =
        "0000 8180 0001 0001 0000 0000 0d786e2d2d62636865722d6b7661 076578616d706c65 00 0005 0001 "
        "c00c 0005 0001 00000e10 0007 04777777 32 c00c";
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(reply)), UdpStep::Answer(FromHex(reply))});

    const auto shown = RunAgainst(server.Port(), {"@127.0.0.1", "--idnout", "b\xc3\xbc" "cher.example", "CNAME"});
    // The columns are those of the name on the wire.
    EXPECT_THAT(shown.Out, HasSubstr(";b\xc3\xbc" "cher.example.\t\tIN\tCNAME\n"));
    EXPECT_THAT(shown.Out, HasSubstr("b\xc3\xbc" "cher.example.\t3600\tIN\tCNAME\twww2.b\xc3\xbc" "cher.example.\n"));

    const auto plain = RunAgainst(server.Port(), {"@127.0.0.1", "b\xc3\xbc" "cher.example", "CNAME"});
    EXPECT_THAT(plain.Out, HasSubstr("xn--bcher-kva.example.\t3600\tIN\tCNAME\twww2.xn--bcher-kva.example.\n"));
}


// --idnout writes a label in Unicode only when IDNA 2008 takes it: a server's
// punycode that decodes to a control character or a bidi override stays an
// A-label, so that no such character reaches the output.
TEST(IdnRun, IdnOutKeepsALabelsThatIdnaRefuses) {
    const struct {
        const char* Name;
        const char* Label;   // the CNAME target's first label, length byte first, hex
        const char* Shown;   // how the target is written
    } cases[] = {
        {"8-bit CSI (U+009B)", "0e786e2d2d33316d7265642d6f6661", "xn--31mred-ofa.example."},
        {"next line (U+0085)", "09786e2d2d61622d7161", "xn--ab-qa.example."},
        {"right-to-left override (U+202E)", "0c786e2d2d6162632d37713061", "xn--abc-7q0a.example."},
        {"a label that does not decode", "09786e2d2d6162632d2d", "xn--abc--.example."},
        {"a valid one, in Unicode", "0d786e2d2d62636865722d6b7661", "b\xc3\xbc" "cher.example."},
    };
    for (const auto& c : cases) {
        char dataLength[24];
        std::snprintf(dataLength, sizeof dataLength, "%04zx", std::string(c.Label).size() / 2 + 2);
        const std::string reply = std::string("0000 8180 0001 0001 0000 0000 04686f7374 076578616d706c65 00 0005 0001 "
                                              "c00c 0005 0001 00000e10 ") +
                                  dataLength + " " + c.Label + " c011";
        ScriptedServer server;
        server.ScriptUdp({UdpStep::Answer(FromHex(reply))});
        const auto run = RunAgainst(server.Port(), {"@127.0.0.1", "--idnout", "+short", "host.example", "CNAME"});
        EXPECT_EQ(run.Out, std::string(c.Shown) + "\n") << c.Name;
        for (const char* control : {"\xc2\x9b", "\xc2\x85", "\xe2\x80\xae"})
            EXPECT_THAT(run.Out, Not(HasSubstr(control))) << c.Name;
    }
}

// --idnout turns names into Unicode, never the words of strings: a TXT
// string or a CAA value that holds an A-label is written as it came.
TEST(IdnRun, IdnOutLeavesStringsAlone) {
    const struct {
        const char* Name;
        const char* Answer;  // the answer record after its owner (c00c), hex
        const char* Data;    // the record's data as written
    } cases[] = {
        // TXT "pay xn--ls8h now"
        {"TXT", "0010 0001 00000e10 0011 10 7061792078 6e2d2d6c733868206e6f77", "\"pay xn--ls8h now\""},
        // CAA 0 issue "xn--ls8h"
        {"CAA", "0101 0001 00000e10 000f 00 05 6973737565 786e2d2d6c733868", "0 issue \"xn--ls8h\""},
        // MX 10 xn--bcher-kva.example.: a name field, in Unicode
        {"MX", "000f 0001 00000e10 0012 000a 0d786e2d2d62636865722d6b7661 c011", "10 b\xc3\xbc" "cher.example."},
    };
    for (const auto& c : cases) {
        const std::string reply =
            std::string("0000 8180 0001 0001 0000 0000 04686f7374 076578616d706c65 00 00ff 0001 c00c ") + c.Answer;
        for (const bool shortForm : {false, true}) {
            ScriptedServer server;
            server.ScriptUdp({UdpStep::Answer(FromHex(reply))});
            std::vector<std::string> words = {"@127.0.0.1", "--idnout", "host.example", "ANY"};
            if (shortForm) words.push_back("+short");
            const auto run = RunAgainst(server.Port(), words);
            EXPECT_THAT(run.Out, HasSubstr(std::string(shortForm ? "" : "\t") + c.Data + "\n"))
                << c.Name << (shortForm ? " +short" : "") << "\n" << run.Out << run.Err;
        }
    }
}

}  // namespace
}  // namespace quenvar::cli
