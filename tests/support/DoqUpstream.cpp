#include "DoqUpstream.h"

#include <gnutls/crypto.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

namespace quenvar::testing {

namespace {

constexpr std::size_t HeaderSize = 12;
constexpr std::uint16_t TypeIxfr = 251;
constexpr std::uint16_t TypeAxfr = 252;

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Where the question section of a message ends; none when its names run
// past the end or use compression, which no query needs.
std::optional<std::size_t> QuestionEnd(const TBytes& message) {
    if (message.size() < HeaderSize) return std::nullopt;
    const std::size_t questions = message[4] << 8 | message[5];
    std::size_t at = HeaderSize;
    for (std::size_t i = 0; i < questions; ++i) {
        while (at < message.size() && message[at] != 0) {
            if ((message[at] & 0xc0) != 0) return std::nullopt;
            at += 1 + message[at];
        }
        at += 1 + 4;  // the root label, the type and the class
        if (at > message.size()) return std::nullopt;
    }
    return at;
}

// A zone transfer asks for a stream of messages, which only TCP carries.
bool AsksForTransfer(const TBytes& message, std::size_t questionEnd) {
    if (questionEnd < HeaderSize + 5) return false;
    const std::uint16_t type = message[questionEnd - 4] << 8 | message[questionEnd - 3];
    return type == TypeAxfr || type == TypeIxfr;
}

bool Truncated(const std::uint8_t* message) { return (message[2] & 0x02) != 0; }

// The framed messages of a TCP answer, all whole; none when one is cut short
// or there are none.
DoqUpstream::TAnswers SplitFramed(const TBytes& received) {
    std::vector<TBytes> messages;
    std::size_t at = 0;
    while (at + 2 <= received.size()) {
        const std::size_t length = received[at] << 8 | received[at + 1];
        if (at + 2 + length > received.size()) return std::nullopt;
        messages.emplace_back(received.begin() + static_cast<std::ptrdiff_t>(at + 2),
                              received.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    if (at != received.size() || messages.empty()) return std::nullopt;
    return messages;
}

}  // namespace

DoqUpstream::DoqUpstream(int port) : port_(port) {
    udpSocket_ = SocketHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_in address = LoopbackAddress(port);
    // Connected, so that only the upstream's datagrams come in, and a port
    // where nothing listens shows as ECONNREFUSED.
    if (!udpSocket_.IsOpen() ||
        ::connect(udpSocket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("DoqUpstream: cannot open a UDP socket to 127.0.0.1");
    // Room for the answers to a burst of queries that came at once.
    const int bufferSize = 1 << 20;
    ::setsockopt(udpSocket_.Get(), SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
}

std::uint16_t DoqUpstream::UnusedId() {
    // At most a few thousand queries are in flight, so a free ID is found at once.
    for (;;) {
        std::uint16_t id = 0;
        gnutls_rnd(GNUTLS_RND_NONCE, &id, sizeof id);
        if (!udpById_.contains(id)) return id;
    }
}

DoqUpstream::TTicket DoqUpstream::Ask(const TBytes& query, TDone done) {
    if (query.size() < HeaderSize) throw std::invalid_argument("DoqUpstream: a query shorter than a DNS header");
    const TTicket ticket = nextTicket_++;
    const auto questionEnd = QuestionEnd(query);
    if (questionEnd && AsksForTransfer(query, *questionEnd)) {
        StartTcp(ticket, query, std::move(done));
        return ticket;
    }
    TUdpQuery& asked = udp_[ticket];
    asked.Query = query;
    // A query whose question cannot be read is still asked; its answer is then known by the ID alone.
    asked.QuestionEnd = questionEnd.value_or(HeaderSize);
    asked.Done = std::move(done);
    asked.GiveUpAt = TClock::now() + UdpTimeLimit;
    asked.Id = UnusedId();
    asked.Query[0] = static_cast<std::uint8_t>(asked.Id >> 8);
    asked.Query[1] = static_cast<std::uint8_t>(asked.Id);
    udpById_[asked.Id] = ticket;
    SendUdp(asked);
    return ticket;
}

void DoqUpstream::SendUdp(TUdpQuery& query) {
    query.ResendAt = TClock::now() + UdpResendAfter;
    const ssize_t sent = ::send(udpSocket_.Get(), query.Query.data(), query.Query.size(), MSG_DONTWAIT);
    // A datagram the upstream refused ends the query at the next Serve; one
    // the socket could not take now goes with the next resend.
    if (sent < 0 && errno == ECONNREFUSED) query.GiveUpAt = TClock::now();
}

void DoqUpstream::StartTcp(TTicket ticket, TBytes query, TDone done) {
    TTcpQuery& asked = tcp_[ticket];
    asked.Done = std::move(done);
    asked.GiveUpAt = TClock::now() + TcpSilenceLimit;
    asked.Out.reserve(2 + query.size());
    asked.Out.push_back(static_cast<std::uint8_t>(query.size() >> 8));
    asked.Out.push_back(static_cast<std::uint8_t>(query.size()));
    asked.Out.insert(asked.Out.end(), query.begin(), query.end());
    asked.Socket = SocketHandle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_in address = LoopbackAddress(port_);
    const bool started =
        asked.Socket.IsOpen() &&
        (::connect(asked.Socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
         errno == EINPROGRESS);
    // One that cannot even start ends without an answer at the next Serve.
    if (!started) asked.GiveUpAt = TClock::now();
}

void DoqUpstream::Cancel(TTicket ticket) {
    const auto udp = udp_.find(ticket);
    if (udp != udp_.end()) {
        udpById_.erase(udp->second.Id);
        udp_.erase(udp);
    }
    tcp_.erase(ticket);
}

std::vector<pollfd> DoqUpstream::PollEntries() const {
    std::vector<pollfd> entries;
    entries.reserve(1 + tcp_.size());
    entries.push_back({udpSocket_.Get(), POLLIN, 0});
    for (const auto& [ticket, query] : tcp_) {
        const bool writing = query.Sent < query.Out.size();
        entries.push_back({query.Socket.Get(), static_cast<short>(writing ? POLLOUT : POLLIN), 0});
    }
    return entries;
}

int DoqUpstream::MillisecondsToNextDeadline() const {
    if (udp_.empty() && tcp_.empty()) return -1;
    auto next = TClock::time_point::max();
    for (const auto& [ticket, query] : udp_) next = std::min({next, query.ResendAt, query.GiveUpAt});
    for (const auto& [ticket, query] : tcp_) next = std::min(next, query.GiveUpAt);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - TClock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60000));
}

void DoqUpstream::Serve() {
    TEnded ended;
    ReadUdp(ended);
    for (auto it = tcp_.begin(); it != tcp_.end();) {
        if (ServeTcp(it->second, ended)) it = tcp_.erase(it);
        else ++it;
    }
    GiveUpDue(ended);
    // Called back only now, with every map consistent, since a call back may ask or cancel.
    for (auto& [done, answers] : ended) done(std::move(answers));
}

void DoqUpstream::ReadUdp(TEnded& ended) {
    std::array<std::uint8_t, 65536> datagram;
    for (;;) {
        const ssize_t got = ::recv(udpSocket_.Get(), datagram.data(), datagram.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == ECONNREFUSED) {
            // Nothing listens on the upstream's port: no query asked there will be answered.
            for (auto& [ticket, query] : udp_) query.GiveUpAt = TClock::now();
            continue;
        }
        if (got < 0) return;
        OnUdpAnswer(datagram.data(), static_cast<std::size_t>(got), ended);
    }
}

void DoqUpstream::OnUdpAnswer(const std::uint8_t* data, std::size_t size, TEnded& ended) {
    if (size < HeaderSize || (data[2] & 0x80) == 0) return;
    const auto byId = udpById_.find(static_cast<std::uint16_t>(data[0] << 8 | data[1]));
    if (byId == udpById_.end()) return;
    const TTicket ticket = byId->second;
    TUdpQuery& query = udp_.at(ticket);
    // An answer to another question under a reused ID is no answer to this one.
    const auto questionEnd = static_cast<std::ptrdiff_t>(query.QuestionEnd);
    if (size < query.QuestionEnd || !std::equal(query.Query.begin() + 4, query.Query.begin() + 6, data + 4) ||
        !std::equal(query.Query.begin() + HeaderSize, query.Query.begin() + questionEnd, data + HeaderSize))
        return;
    udpById_.erase(byId);
    if (Truncated(data)) {
        // Too long for UDP: the whole answer comes over TCP.
        StartTcp(ticket, std::move(query.Query), std::move(query.Done));
        udp_.erase(ticket);
        return;
    }
    ended.emplace_back(std::move(query.Done), std::vector<TBytes>{TBytes(data, data + size)});
    udp_.erase(ticket);
}

bool DoqUpstream::ServeTcp(TTcpQuery& query, TEnded& ended) {
    const int fd = query.Socket.Get();
    const auto fail = [&] {
        ended.emplace_back(std::move(query.Done), std::nullopt);
        return true;
    };
    while (query.Sent < query.Out.size()) {
        const ssize_t sent = ::send(fd, query.Out.data() + query.Sent, query.Out.size() - query.Sent,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        // Still connecting, or the socket is full: the rest goes once poll says it may.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (sent <= 0) return fail();
        query.Sent += static_cast<std::size_t>(sent);
        query.GiveUpAt = TClock::now() + TcpSilenceLimit;
        // All asked: the upstream closes once it has answered.
        if (query.Sent == query.Out.size()) ::shutdown(fd, SHUT_WR);
    }
    std::array<std::uint8_t, 65536> chunk;
    for (;;) {
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (got < 0) return fail();
        if (got == 0) {
            TAnswers answers = SplitFramed(query.In);
            ended.emplace_back(std::move(query.Done), std::move(answers));
            return true;
        }
        if (query.In.size() + static_cast<std::size_t>(got) > LargestTcpAnswer) return fail();
        query.In.insert(query.In.end(), chunk.begin(), chunk.begin() + got);
        query.GiveUpAt = TClock::now() + TcpSilenceLimit;
    }
}

void DoqUpstream::GiveUpDue(TEnded& ended) {
    const auto now = TClock::now();
    for (auto it = udp_.begin(); it != udp_.end();) {
        TUdpQuery& query = it->second;
        if (now >= query.GiveUpAt) {
            udpById_.erase(query.Id);
            ended.emplace_back(std::move(query.Done), std::nullopt);
            it = udp_.erase(it);
            continue;
        }
        if (now >= query.ResendAt) SendUdp(query);
        ++it;
    }
    for (auto it = tcp_.begin(); it != tcp_.end();) {
        if (now >= it->second.GiveUpAt) {
            ended.emplace_back(std::move(it->second.Done), std::nullopt);
            it = tcp_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quenvar::testing
