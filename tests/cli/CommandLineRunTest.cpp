// Whole runs of quenvar-cli against the scripted server on 127.0.0.1: what
// reaches standard output and standard error, and the exit status.

#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "ScriptedServer.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::UdpStep;

struct CliRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Every run names its server through this file, so no run ever falls back to
// the system's own configuration.
CliRun RunAgainst(int port, std::vector<std::string> arguments) {
    const testing::TempFile resolvConf("nameserver 127.0.0.1\n");
    arguments.insert(arguments.begin(), {"-p", std::to_string(port)});
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLine(arguments, out, err, resolvConf.Path());
    return {status, out.str(), err.str()};
}

// host.example A IN with two A records (the ID is the query's, set by the server).
constexpr const char* TwoAddresses =
    "0000 8180 0001 0002 0000 0000 "
    "04686f7374 076578616d706c65 00 0001 0001 "
    "c00c 0001 0001 00000e10 0004 c0000201 "
    "c00c 0001 0001 00000e10 0004 c0000202";

TEST(CommandLineRun, ServerFromTheConfigurationAndRecordsInReplyOrder) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(TwoAddresses)), UdpStep::Answer(FromHex(TwoAddresses))});

    const CliRun lines = RunAgainst(server.Port(), {"host.example"});
    EXPECT_EQ(lines.Status, ExitLookupRan);
    EXPECT_EQ(lines.Out, "host.example. 3600 IN A 192.0.2.1\nhost.example. 3600 IN A 192.0.2.2\n");
    EXPECT_EQ(lines.Err, "");

    const CliRun window = RunAgainst(server.Port(), {"host.example", "--window"});
    EXPECT_EQ(window.Out,
              "TARecord: host.example resolves to IP address 192.0.2.1\n"
              "TARecord: host.example resolves to IP address 192.0.2.2\n");
    EXPECT_EQ(server.UdpQueries().size(), 2u);
}

// Waiting times (-w): a few seconds where a reply is expected, as a loaded
// machine may be slow; short only where the run sits out a silence.
constexpr const char* ReplyWait = "5000";
constexpr const char* SilenceWait = "200";

struct FailureCase {
    const char* Label;
    UdpStep Step;
    int Status;
    std::string Err;  // "PORT" stands for the server's port
    const char* Wait = ReplyWait;
};

std::string WithPort(std::string text, int port) {
    if (const auto at = text.find("PORT"); at != std::string::npos) text.replace(at, 4, std::to_string(port));
    return text;
}

TEST(CommandLineRun, TableOfFailedLookups) {
    const FailureCase cases[] = {
        {"silence", UdpStep::Silent(), ExitNoReply, "quenvar-cli: no reply from 127.0.0.1 port PORT within 200 ms\n",
         SilenceWait},
        {"a reply of 3 bytes", UdpStep::Answer(FromHex("0000 ff")), ExitLookupFailed,
         "quenvar-cli: the reply from 127.0.0.1 port PORT was too short to be a DNS message (3 bytes)\n"},
        {"a reply of 11 bytes", UdpStep::Answer(FromHex("0000 8180 0001 0000 0000 00")), ExitLookupFailed,
         "Received Packet is too small. Less than 12 bytes 29.\n"},
        {"name error", UdpStep::Answer(FromHex("0000 8183 0000 0000 0000 0000")), ExitLookupFailed,
         "DNS Server Reports Query Name Error.\n"},
        {"a record cut inside its fixed fields", UdpStep::Answer(FromHex("0000 8180 0000 0001 0000 0000 00 0001 00")),
         ExitLookupFailed, "Invalid Packet Size 3.\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        server.ScriptUdp({c.Step});
        const CliRun run = RunAgainst(server.Port(), {"-w", c.Wait, "host.example"});
        EXPECT_EQ(run.Status, c.Status) << c.Label;
        EXPECT_EQ(run.Err, WithPort(c.Err, server.Port())) << c.Label;
        EXPECT_EQ(run.Out, "") << c.Label;
    }
}

TEST(CommandLineRun, AnUnreachablePortShowsTheSocketErrorOnTwoLines) {
    const CliRun run = RunAgainst(quenvar::testing::UnusedUdpPort(), {"-w", ReplyWait, "host.example"});
    EXPECT_EQ(run.Status, ExitLookupFailed);
    EXPECT_EQ(run.Err, "Socket Error # 111\nConnection refused.\n");
}

TEST(CommandLineRun, OptionsShapeTheQueryAndEachTypeIsItsOwnLookup) {
    ScriptedServer server;  // silent: only the queries matter here
    const CliRun run = RunAgainst(server.Port(), {"--norecurse", "-c", "CH", "-w", SilenceWait, "host.example", "txt", "MX"});
    EXPECT_EQ(run.Status, ExitNoReply);

    const auto queries = server.UdpQueries();
    ASSERT_EQ(queries.size(), 2u);
    auto withoutId = [](const TBytes& query) { return ToHex(TBytes(query.begin() + 2, query.end())); };
    EXPECT_EQ(withoutId(queries[0]),
              "0000" "0001" "0000" "0000" "0000"                    // no RD; one question
              "04686f7374076578616d706c6500" "000f" "0003");        // MX CH first (type order)
    EXPECT_EQ(withoutId(queries[1]),
              "0000" "0001" "0000" "0000" "0000"
              "04686f7374076578616d706c6500" "0010" "0003");        // then TXT CH
}

TEST(CommandLineRun, SeveralTypesListTheRecordsOfEachLookupInTurn) {
    // The A lookup goes first (type order), then the MX one with its record in the generic form.
    const char* oneMx =
        "0000 8180 0001 0001 0000 0000 "
        "04686f7374 076578616d706c65 00 000f 0001 "
        "c00c 000f 0001 0000012c 0004 000a c00c";
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(TwoAddresses)), UdpStep::Answer(FromHex(oneMx))});
    const CliRun run = RunAgainst(server.Port(), {"host.example", "MX", "A"});
    EXPECT_EQ(run.Status, ExitLookupRan);
    EXPECT_EQ(run.Out,
              "host.example. 3600 IN A 192.0.2.1\n"
              "host.example. 3600 IN A 192.0.2.2\n"
              "host.example. 300 IN TYPE15 \\# 4 000ac00c\n");
}

}  // namespace
}  // namespace quenvar::cli
