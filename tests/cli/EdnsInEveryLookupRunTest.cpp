// The EDNS options given on the command line reach every query of every kind
// of run: one server, several servers, --repeat, a batch line and both steps
// of --nssearch. Scripted servers on 127.0.0.1 and 127.0.0.2 share one port.

#include <gtest/gtest.h>

#include <memory>

#include "CliRun.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ScriptedServer;
using quenvar::testing::UdpStep;
using testing::RunAgainst;
using testing::SendsToASilentServer;

// example.test NS: ns1.example.test, with its address 127.0.0.2 as glue.
constexpr const char* NameServerReply =
    "0000 8400 0001 0001 0000 0001 076578616d706c65 04 74657374 00 0002 0001 "
    "c00c 0002 0001 00000e10 0006 03 6e7331 c00c "
    "c02a 0001 0001 00000e10 0004 7f000002";

// The OPT record at the end of a query for --bufsize 4096 --nsid: payload
// 4096, version 0, no flags, and the empty NSID option.
constexpr const char* OptWithNsid = "00 0029 1000 00 00 0000 0004 0003 0000";

std::string Tail(const TBytes& query, std::size_t size) {
    return ToHex(TBytes(query.end() - static_cast<std::ptrdiff_t>(std::min(size, query.size())), query.end()));
}

TEST(EdnsInEveryLookupRun, EveryQueryCarriesTheChosenOptRecordOrNone) {
    const struct {
        const char* Label;
        std::vector<std::string> Arguments;
        std::string Input;     // standard input, for -f -
        // Each lookup's datagrams, sent again while the server stays silent;
        // --repeat sends each of its tries once.
        std::size_t FirstQueries;   // received by 127.0.0.1
        std::size_t SecondQueries;  // received by 127.0.0.2
        bool NameServers;      // 127.0.0.1 answers with the zone's name server
    } runs[] = {
        {"one server", {"@127.0.0.1", "host.example"}, "", SendsToASilentServer, 0, false},
        {"two servers", {"@127.0.0.1", "@127.0.0.2", "host.example"}, "", SendsToASilentServer, SendsToASilentServer,
         false},
        {"--repeat", {"@127.0.0.1", "--repeat", "2", "host.example"}, "", 2, 0, false},
        {"a batch line", {"@127.0.0.1", "-f", "-"}, "host.example\n", SendsToASilentServer, 0, false},
        {"--nssearch: the NS query, then the SOA query at the name server", {"@127.0.0.1", "--nssearch", "example.test"},
         "", 1, SendsToASilentServer, true},
    };
    const struct {
        const char* Label;
        std::vector<std::string> Options;
        int AdditionalCount;
        std::string Tail;
    } choices[] = {
        {"--bufsize 4096 --nsid", {"--bufsize", "4096", "--nsid"}, 1, OptWithNsid},
        {"--noedns", {"--noedns"}, 0, ""},
    };
    for (const auto& choice : choices) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(run.Label) + ", " + choice.Label);
            ScriptedServer first("127.0.0.1");
            ScriptedServer second("127.0.0.2", first.Port());
            // Only the queries matter: the servers stay silent, but for --nssearch's NS query.
            if (run.NameServers) first.ScriptUdp({UdpStep::Answer(FromHex(NameServerReply))});

            std::vector<std::string> arguments = {"-w", "100"};
            arguments.insert(arguments.end(), choice.Options.begin(), choice.Options.end());
            arguments.insert(arguments.end(), run.Arguments.begin(), run.Arguments.end());
            RunAgainst(first.Port(), arguments, run.Input);

            // Waited for on each server's thread: the client may give up on a
            // silent server before that thread has recorded its query.
            std::vector<TBytes> queries = first.AwaitUdpQueries(run.FirstQueries);
            for (const TBytes& query : second.AwaitUdpQueries(run.SecondQueries)) queries.push_back(query);
            ASSERT_EQ(first.UdpQueries().size(), run.FirstQueries);
            ASSERT_EQ(second.UdpQueries().size(), run.SecondQueries);
            for (const TBytes& query : queries) {
                ASSERT_GE(query.size(), 12u);
                EXPECT_EQ(query[11], choice.AdditionalCount) << ToHex(query);
                if (!choice.Tail.empty()) {
                    EXPECT_EQ(Tail(query, FromHex(choice.Tail).size()), ToHex(FromHex(choice.Tail)));
                }
            }
        }
    }
}

}  // namespace
}  // namespace quenvar::cli
