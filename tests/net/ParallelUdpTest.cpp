// --parallel N over UDP: a batch's lookups of one server go out N at a time,
// each on a socket of its own, and are printed in the order of the lines.
// The server here holds its replies until N queries wait, then answers them
// last first; it notes the most that ever waited at once. Another, scripted,
// sends strays on each lookup's socket before its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "ChildProcess.h"
#include "CliBinary.h"
#include "ScriptedServer.h"
#include "Socket.h"
#include "TempFile.h"

namespace quenvar {
namespace {

using testing::RunCli;
using testing::ScriptedServer;
using testing::TempFile;
using testing::UdpStep;

constexpr int Lookups = 100;

// The reply to a query for nN.test A: the question, and the address 192.0.2.N.
TBytes AnswerFor(const TBytes& query) {
    std::size_t end = 12;
    while (end < query.size() && query[end] != 0) end += 1 + query[end];
    end += 5;  // the root label, type and class
    TBytes reply(query.begin(), query.begin() + static_cast<std::ptrdiff_t>(std::min(end, query.size())));
    reply[2] = 0x81;  // QR, RD
    reply[3] = 0x80;  // RA
    reply[6] = 0;
    reply[7] = 1;                            // one answer
    reply[8] = reply[9] = reply[10] = reply[11] = 0;  // no authority, no additional
    const std::string label(query.begin() + 14, query.begin() + 13 + query[12]);
    const auto number = static_cast<std::uint8_t>(std::stoi(label));
    const TBytes answer{0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4, 192, 0, 2, number};
    reply.insert(reply.end(), answer.begin(), answer.end());
    return reply;
}

class HoldingUdpServer {
public:
    HoldingUdpServer(std::size_t hold, std::size_t total) : hold_(hold), total_(total) {
        socket_ = SocketHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
    }

    int Port() const { return port_; }
    std::size_t MostWaiting() const { return mostWaiting_; }
    std::size_t Answered() const { return answered_; }

private:
    struct TWaiting {
        TBytes Query;
        sockaddr_in From;
    };

    // Whether a datagram comes within ms.
    bool Readable(int ms) const {
        pollfd ready{socket_.Get(), POLLIN, 0};
        return ::poll(&ready, 1, ms) > 0;
    }

    void Receive(std::vector<TWaiting>& waiting) {
        TWaiting one{TBytes(4096), {}};
        socklen_t length = sizeof one.From;
        const ssize_t got = ::recvfrom(socket_.Get(), one.Query.data(), one.Query.size(), 0,
                                       reinterpret_cast<sockaddr*>(&one.From), &length);
        if (got < 12) return;
        one.Query.resize(static_cast<std::size_t>(got));
        waiting.push_back(std::move(one));
        mostWaiting_ = std::max<std::size_t>(mostWaiting_, waiting.size());
    }

    void Serve(const std::stop_token& stop) {
        std::vector<TWaiting> waiting;
        while (!stop.stop_requested()) {
            if (!Readable(50)) continue;
            Receive(waiting);
            const std::size_t due = std::min(hold_, total_ - answered_);
            if (waiting.size() < due) continue;
            // A client that sends more than it may would show it now.
            while (Readable(100)) Receive(waiting);
            // Counted before it goes, so that a client that has all its
            // replies never finds the count behind.
            for (auto one = waiting.rbegin(); one != waiting.rend(); ++one) {
                const TBytes reply = AnswerFor(one->Query);
                ++answered_;
                ::sendto(socket_.Get(), reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&one->From),
                         sizeof one->From);
            }
            waiting.clear();
        }
    }

    std::size_t hold_;
    std::size_t total_;
    SocketHandle socket_;
    int port_ = 0;
    std::atomic<std::size_t> mostWaiting_{0};
    std::atomic<std::size_t> answered_{0};
    std::jthread thread_;
};

TEST(ParallelUdpTest, SixteenAtOnceAllAnsweredAndPrintedInTheOrderOfTheLines) {
    std::string lines;
    std::string expected;
    for (int i = 1; i <= Lookups; ++i) {
        lines += "n" + std::to_string(i) + ".test\n";
        expected += "192.0.2." + std::to_string(i) + "\n";
    }
    const TempFile batch(lines);
    const HoldingUdpServer server(16, Lookups);

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server.Port()), "--short", "--parallel", "16", "-w",
                             "5000", "-f", batch.Path()});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(server.Answered(), static_cast<std::size_t>(Lookups));
    EXPECT_EQ(server.MostWaiting(), 16u);
}

// Before each answer, datagrams on its socket that answer nothing asked there:
// the very answer with another ID, the query echoed, and an empty one. Each
// lookup in flight waits past its own until its answer comes.
TEST(ParallelUdpTest, EachLookupInFlightWaitsPastItsStrays) {
    constexpr int Lines = 8;
    std::string lines;
    std::string expected;
    std::vector<UdpStep> steps;
    const auto stray = [](const TBytes& query, std::size_t index) {
        switch (index % 3) {
        case 0: {
            TBytes spoofed = AnswerFor(query);
            spoofed[1] ^= 0x01;
            return spoofed;
        }
        case 1:
            return query;
        default:
            return TBytes{};
        }
    };
    for (int i = 1; i <= Lines; ++i) {
        lines += "n" + std::to_string(i) + ".test\n";
        expected += "192.0.2." + std::to_string(i) + "\n";
        steps.push_back(UdpStep::AfterStrays(300, stray, UdpStep::MadeFrom(AnswerFor)));
    }
    const TempFile batch(lines);
    ScriptedServer server;
    server.ScriptUdp(steps);

    const auto run = RunCli({"@127.0.0.1", "-p", std::to_string(server.Port()), "--short", "--parallel", "4", "-w",
                             "30000", "+tries=1", "-f", batch.Path()});

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(server.UdpQueries().size(), static_cast<std::size_t>(Lines));
}

}  // namespace
}  // namespace quenvar
