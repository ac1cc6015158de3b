#pragma once
// The DoQ server's way to its upstream DNS server on 127.0.0.1, many queries
// at once from the server's own event loop, so that queries that come
// together are answered together. A query goes over UDP, on one non-blocking
// socket, and its answer is known by an ID of the upstream's own and by its
// question; a zone transfer (AXFR, IXFR), and a query whose UDP answer came
// truncated, go over a TCP connection of their own, asked with the sending
// side shut so that the upstream closes once it has said all. A query that
// the upstream refuses, or leaves unanswered past its time limit, ends
// without an answer.
//
//   DoqUpstream upstream(port);
//   const auto ticket = upstream.Ask(query, [](DoqUpstream::TAnswers answers) { ... });
//   // each round of the loop: poll on upstream.PollEntries() too, for at
//   // most upstream.MillisecondsToNextDeadline(), then
//   upstream.Serve();           // reads what came, calls back what ended
//   upstream.Cancel(ticket);    // no answer wanted any more: no call back

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Bytes.h"
#include "Socket.h"

namespace quenvar::testing {

class DoqUpstream {
public:
    // Every message of the answer, in order (one, or a zone transfer's
    // many); none when no whole answer came.
    using TAnswers = std::optional<std::vector<TBytes>>;
    using TDone = std::function<void(TAnswers)>;
    using TTicket = std::uint64_t;

    // A UDP query unanswered for this long goes again, with the same ID.
    static constexpr std::chrono::milliseconds UdpResendAfter{500};
    // A UDP query ends without an answer this long after it was asked.
    static constexpr std::chrono::milliseconds UdpTimeLimit{3000};
    // A TCP exchange ends without an answer once the upstream has said
    // nothing for this long.
    static constexpr std::chrono::milliseconds TcpSilenceLimit{5000};
    // What is read of one answer over TCP: any zone the tests transfer.
    static constexpr std::size_t LargestTcpAnswer = 16 * 1024 * 1024;

    // Throws std::runtime_error when it cannot open its UDP socket.
    explicit DoqUpstream(int port);
    DoqUpstream(const DoqUpstream&) = delete;
    DoqUpstream& operator=(const DoqUpstream&) = delete;

    // Asks the query (a DNS message, whatever its ID); done is called from
    // Serve once it has ended, never from here. Throws std::invalid_argument
    // for one shorter than a DNS header.
    TTicket Ask(const TBytes& query, TDone done);
    // Forgets a query: done is not called.
    void Cancel(TTicket ticket);
    // Queries asked and not yet ended or cancelled.
    std::size_t InFlight() const { return udp_.size() + tcp_.size(); }

    // The sockets to wait on beside the caller's own.
    std::vector<pollfd> PollEntries() const;
    // How long the caller may wait before a resend or a time limit is due;
    // -1 when nothing is in flight.
    int MillisecondsToNextDeadline() const;
    // Reads what the upstream has sent, sends again, gives up on what is
    // due, and then calls back every query that ended.
    void Serve();

private:
    using TClock = std::chrono::steady_clock;

    struct TUdpQuery {
        TBytes Query;                  // with the upstream ID in place
        std::uint16_t Id = 0;          // that ID
        std::size_t QuestionEnd = 12;  // of Query: its header and question
        TDone Done;
        TClock::time_point ResendAt;
        TClock::time_point GiveUpAt;
    };
    struct TTcpQuery {
        SocketHandle Socket;
        TBytes Out;  // the query, length-prefixed
        std::size_t Sent = 0;
        TBytes In;   // every framed message so far
        TDone Done;
        TClock::time_point GiveUpAt;
    };
    using TEnded = std::vector<std::pair<TDone, TAnswers>>;

    std::uint16_t UnusedId();
    void StartTcp(TTicket ticket, TBytes query, TDone done);
    void SendUdp(TUdpQuery& query);
    void ReadUdp(TEnded& ended);
    void OnUdpAnswer(const std::uint8_t* data, std::size_t size, TEnded& ended);
    // Writes and reads what the connection lets through; true once it ended.
    bool ServeTcp(TTcpQuery& query, TEnded& ended);
    void GiveUpDue(TEnded& ended);

    int port_;
    SocketHandle udpSocket_;
    TTicket nextTicket_ = 1;
    std::map<TTicket, TUdpQuery> udp_;
    std::map<std::uint16_t, TTicket> udpById_;
    std::map<TTicket, TTcpQuery> tcp_;
};

}  // namespace quenvar::testing
