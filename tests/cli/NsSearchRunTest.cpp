// --nssearch against scripted name servers on 127.0.0.x and one port: the
// NS answer from 127.0.0.1 names ns0.example.test, ns1.example.test, ...,
// whose only address is 127.0.0.2 (as glue, or from 127.0.0.1's answers to
// their A queries), so that no query leaves loopback and each server counts
// what it was asked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "CliRun.h"
#include "ScriptedServer.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::Framed;
using quenvar::testing::ScriptedServer;
using quenvar::testing::TcpStep;
using quenvar::testing::UdpStep;
using testing::RunAgainst;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::uint16_t TypeA = 1;
constexpr std::uint16_t TypeNS = 2;
constexpr std::uint16_t TypeSOA = 6;

// The type of a query sent without EDNS (--noedns): the question is last.
std::uint16_t QueryTypeOf(const TBytes& query) {
    return static_cast<std::uint16_t>(query[query.size() - 4] << 8 | query[query.size() - 3]);
}

std::size_t CountOfType(const std::vector<TBytes>& queries, std::uint16_t type) {
    std::size_t count = 0;
    for (const TBytes& query : queries) count += query.size() >= 16 && QueryTypeOf(query) == type;
    return count;
}

// A label in hex: its length byte, then its bytes.
std::string Label(const std::string& text) {
    return ToHex(TBytes{static_cast<std::uint8_t>(text.size())}) + ToHex(TBytes(text.begin(), text.end()));
}

// The reply to a query sent without EDNS: its ID and question, the flags
// given (QR and AA; TC as well with 8600), the answer and additional records.
TBytes ReplyTo(const TBytes& query, const std::vector<std::string>& answers,
               const std::vector<std::string>& additional = {}, const std::string& flags = "8400") {
    TBytes reply = query;
    const TBytes flagBytes = FromHex(flags);
    reply[2] = flagBytes[0];
    reply[3] = flagBytes[1];
    reply[6] = static_cast<std::uint8_t>(answers.size() >> 8);
    reply[7] = static_cast<std::uint8_t>(answers.size() & 0xFF);
    reply[10] = static_cast<std::uint8_t>(additional.size() >> 8);
    reply[11] = static_cast<std::uint8_t>(additional.size() & 0xFF);
    for (const std::string& record : answers) {
        const TBytes bytes = FromHex(record);
        reply.insert(reply.end(), bytes.begin(), bytes.end());
    }
    for (const std::string& record : additional) {
        const TBytes bytes = FromHex(record);
        reply.insert(reply.end(), bytes.begin(), bytes.end());
    }
    return reply;
}

// c00c is example.test., the question's name of the NS and SOA queries.
std::string NsRecord(int index) {
    const std::string target = Label("ns" + std::to_string(index)) + "c00c";
    return "c00c 0002 0001 00000e10 " + ToHex(TBytes{0, static_cast<std::uint8_t>(target.size() / 2)}) + target;
}

std::string GlueRecord(int index) { return Label("ns" + std::to_string(index)) + "c00c 0001 0001 00000e10 0004 7f000002"; }

// The zone's SOA, under the owner given in hex (c00c: the zone itself).
std::string SoaRecord(const std::string& owner) {
    const std::string data = Label("ns0") + "c00c" + Label("hostmaster") + "c00c" + "78a0c6a5" "00001c20" "00000384" "00127500" "0000012c";
    return owner + " 0006 0001 00000e10 " + ToHex(TBytes{0, static_cast<std::uint8_t>(data.size() / 2)}) + data;
}

// What 127.0.0.1 says of example.test and its name servers.
struct TZone {
    int NameServers = 1;
    bool Glue = true;             // their address in the NS answer's additional section
    bool AddressAnswered = true;  // otherwise their A and AAAA queries get empty answers
};

// The NS answer, over TCP (a thousand names do not fit a datagram).
TBytes NsAnswer(const TZone& zone, const TBytes& query) {
    std::vector<std::string> answers;
    std::vector<std::string> additional;
    for (int i = 0; i < zone.NameServers; ++i) {
        answers.push_back(NsRecord(i));
        if (zone.Glue) additional.push_back(GlueRecord(i));
    }
    return ReplyTo(query, answers, additional);
}

// 127.0.0.1 over UDP: the NS query sent on to TCP (TC), an A query answered
// with 127.0.0.2 or with no record, an AAAA query with no record.
TBytes UdpAnswer(const TZone& zone, const TBytes& query) {
    const std::uint16_t type = QueryTypeOf(query);
    if (type == TypeNS) return ReplyTo(query, {}, {}, "8600");
    if (type == TypeA && zone.AddressAnswered) return ReplyTo(query, {"c00c 0001 0001 00000e10 0004 7f000002"});
    return ReplyTo(query, {});
}

void Script(ScriptedServer& server, const TZone& zone, std::size_t udpSteps = 200) {
    server.ScriptUdp(std::vector<UdpStep>(udpSteps, UdpStep::MadeFrom([zone](const TBytes& query) {
                                              return UdpAnswer(zone, query);
                                          })));
    TcpStep tcp;
    tcp.Make = [zone](const TBytes& query) { return Framed(NsAnswer(zone, query)); };
    server.ScriptTcp({tcp});
}

void ScriptSoa(ScriptedServer& server, const std::string& owner) {
    server.ScriptUdp({UdpStep::MadeFrom([owner](const TBytes& query) { return ReplyTo(query, {SoaRecord(owner)}); })});
}

TEST(NsSearchRun, AsksABoundedSetOfNameServersEachAddressOnceAndFlagsWhatIsNotTheZones) {
    const std::string otherOwner = Label("other") + Label("test") + "00";
    const struct {
        const char* Label;
        TZone Zone;
        std::string SoaOwner;
        int Status;
        std::size_t AddressQueries;  // A queries that 127.0.0.1 gets
        std::size_t SoaQueries;      // SOA queries that 127.0.0.2 gets
        std::vector<std::string> ErrHas;
        std::string OutHas;
        std::string OutLacks;
    } cases[] = {
        {"a thousand name servers with glue: their one address asked once", {1000, true, true}, "c00c", ExitLookupRan,
         0, 1, {"example.test. has 1000 name servers; only the first 32 are asked"},
         ";; serials agree: 127.0.0.2 2023802533", ""},
        {"a thousand name servers without glue: the first 32 looked up", {1000, false, true}, "c00c", ExitLookupRan,
         32, 1, {"only the first 32 are asked"}, "from server 127.0.0.2", ""},
        {"five name servers without an address: an error each", {5, false, false}, "c00c", ExitLookupFailed, 5, 0,
         {"no address for the name server ns0.example.test.", "no address for the name server ns4.example.test."}, "",
         "SOA"},
        {"an SOA of another owner is not the zone's", {1, true, true}, otherOwner, ExitLookupFailed, 0, 1, {},
         ";; ns0.example.test. (127.0.0.2): the SOA in the answer is that of other.test., not of example.test.",
         "serials agree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        ScriptedServer nameServers("127.0.0.1");
        ScriptedServer zoneServer("127.0.0.2", nameServers.Port());
        Script(nameServers, c.Zone);
        ScriptSoa(zoneServer, c.SoaOwner);

        const auto run = RunAgainst(nameServers.Port(), {"-w", "2000", "--noedns", "@127.0.0.1", "--nssearch", "example.test"});
        EXPECT_EQ(run.Status, c.Status) << run.Out << run.Err;
        for (const std::string& part : c.ErrHas) EXPECT_THAT(run.Err, HasSubstr(part));
        EXPECT_THAT(run.Out, HasSubstr(c.OutHas));
        if (!c.OutLacks.empty()) {
            EXPECT_THAT(run.Out, Not(HasSubstr(c.OutLacks)));
        }
        // Every lookup got its answer before the run ended: the counts are whole.
        EXPECT_EQ(CountOfType(nameServers.UdpQueries(), TypeA), c.AddressQueries);
        EXPECT_EQ(CountOfType(zoneServer.UdpQueries(), TypeSOA), c.SoaQueries);
    }
}

// The same silence exits 3 in a lookup and in --nssearch, where the name
// server's address does not answer.
TEST(NsSearchRun, ASilentNameServerExitsAsALookupOfItWould) {
    ScriptedServer nameServers("127.0.0.1");
    ScriptedServer silent("127.0.0.2", nameServers.Port());
    Script(nameServers, {1, true, true});

    // A second of waiting: with less, a loaded machine can leave the name
    // server lookup itself unanswered in time, which exits 3 as well but
    // names no silent server.
    const auto lookup = RunAgainst(nameServers.Port(), {"-w", "1000", "@127.0.0.2", "example.test", "SOA"});
    const auto nsSearch = RunAgainst(nameServers.Port(), {"-w", "1000", "--noedns", "@127.0.0.1", "--nssearch", "example.test"});
    EXPECT_EQ(lookup.Status, ExitNoReply) << lookup.Err;
    EXPECT_EQ(nsSearch.Status, ExitNoReply) << nsSearch.Out << nsSearch.Err;
    EXPECT_THAT(nsSearch.Out, HasSubstr(";; ns0.example.test. (127.0.0.2): no reply within 1000 ms"));
}

// Sends one datagram to the port on 127.0.0.1, which releases the reply the
// scripted server holds back until its next query.
void Nudge(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const std::uint8_t byte = 0;
    ::sendto(fd, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
}

// Every query of a search carries the AD bit as a plain lookup's does, and
// +noadflag clears it in each of them.
TEST(NsSearchRun, EveryQueryTakesTheAdFlagOfTheCommandLine) {
    for (const bool adFlag : {true, false}) {
        SCOPED_TRACE(adFlag ? "default" : "+noadflag");
        ScriptedServer nameServers("127.0.0.1");
        ScriptedServer zoneServer("127.0.0.2", nameServers.Port());
        const TZone zone{1, false, true};
        Script(nameServers, zone);
        ScriptSoa(zoneServer, "c00c");
        std::vector<std::string> args = {"-w", "2000", "--noedns", "@127.0.0.1", "--nssearch", "example.test"};
        if (!adFlag) args.push_back("+noadflag");
        const auto run = RunAgainst(nameServers.Port(), args);
        ASSERT_EQ(run.Status, ExitLookupRan) << run.Out << run.Err;
        std::vector<TBytes> queries = nameServers.UdpQueries();
        const std::vector<TBytes> soaQueries = zoneServer.UdpQueries();
        queries.insert(queries.end(), soaQueries.begin(), soaQueries.end());
        ASSERT_GE(queries.size(), 3u);  // NS, the name server's A and AAAA, SOA
        for (const TBytes& query : queries) EXPECT_EQ((query.at(3) & 0x20) != 0, adFlag);
    }
}

// The A and AAAA lookups of name servers without glue go out together: each
// answer is held back until the next query comes, which only a lookup under
// way at the same time sends (one send each, +tries=1). Lookups one after
// the other would each see their answer only after they gave up.
TEST(NsSearchRun, LooksUpTheAddressesOfNameServersAtOnce) {
    ScriptedServer nameServers("127.0.0.1");
    ScriptedServer zoneServer("127.0.0.2", nameServers.Port());
    const TZone zone{2, false, true};
    std::vector<UdpStep> steps = {UdpStep::MadeFrom([zone](const TBytes& query) { return UdpAnswer(zone, query); })};
    for (int i = 0; i < 4; ++i) {
        UdpStep held = UdpStep::MadeFrom([zone](const TBytes& query) { return UdpAnswer(zone, query); });
        held.What = UdpStep::Kind::HeldUntilNextQuery;
        steps.push_back(held);
    }
    nameServers.ScriptUdp(steps);
    TcpStep tcp;
    tcp.Make = [zone](const TBytes& query) { return Framed(NsAnswer(zone, query)); };
    nameServers.ScriptTcp({tcp});
    ScriptSoa(zoneServer, "c00c");

    auto running = std::async(std::launch::async, [&] {
        return RunAgainst(nameServers.Port(), {"-w", "5000", "+tries=1", "--noedns", "@127.0.0.1", "--nssearch", "example.test"});
    });
    // The NS query and the four address queries; the last one's answer is
    // held until one more datagram comes.
    nameServers.AwaitUdpQueries(5);
    Nudge(nameServers.Port());
    const auto run = running.get();
    EXPECT_EQ(run.Status, ExitLookupRan) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(CountOfType(zoneServer.UdpQueries(), TypeSOA), 1u);
}

}  // namespace
}  // namespace quenvar::cli
