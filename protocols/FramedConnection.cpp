#include "FramedConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <map>

#include "Edns.h"
#include "Exceptions.h"
#include "WireWriter.h"

namespace quenvar {

namespace {

// The message behind its two-byte length (RFC 1035 4.2.2).
TBytes Framed(const TBytes& message) {
    TBytes framed(2 + message.size());
    PutWord(framed, 0, static_cast<std::uint16_t>(message.size()));
    std::copy(message.begin(), message.end(), framed.begin() + 2);
    return framed;
}

std::uint16_t IdOf(const TBytes& message) { return static_cast<std::uint16_t>(message[0] << 8 | message[1]); }

// The EDNS TCP keepalive option (RFC 7828) with a timeout of 0: the server
// asks that nothing more be sent on the connection. An OPT record that cannot
// be read says nothing here; the resolver's checks report it.
bool AsksToClose(const TBytes& reply) {
    constexpr std::uint16_t TcpKeepaliveCode = 11;
    try {
        const std::optional<TEdnsData> edns = ReadOptRecord(reply);
        if (!edns) return false;
        for (const TEdnsOption& option : edns->Options)
            if (option.Code == TcpKeepaliveCode && option.Data.size() == 2 && option.Data[0] == 0 && option.Data[1] == 0)
                return true;
    } catch (const EIdException&) {
    }
    return false;
}

}  // namespace

TBytes FramedMessage(const TBytes& message) { return Framed(message); }

void CheckFramedSize(const TBytes& message, const std::string& transportName) {
    if (message.size() > MaxFramedMessage)
        throw EIdInputRefused("Query too long for " + transportName + ": " + std::to_string(message.size()) +
                              " bytes");
}

void WriteFramed(TIdIOHandler& io, const TBytes& message) {
    CheckFramedSize(message, "TCP");
    io.Write(Framed(message));
}

TBytes ReadFramedMessage(TIdIOHandler& io, const std::string& transportName) {
    TBytes message = io.ReadBytes(io.ReadUInt16());
    if (message.empty())
        throw EIdMalformedReply("Empty reply: the server sent a message of length 0 over " + transportName);
    return message;
}

TFramedConnection::TFramedConnection(std::unique_ptr<TIdIOHandler> io, TStreamServer server, std::string transportName)
    : ownIo_(std::move(io)), io_(ownIo_.get()), server_(std::move(server)), transportName_(std::move(transportName)) {}

TFramedConnection::TFramedConnection(TIdIOHandler& io, TStreamServer server, std::string transportName)
    : io_(&io), server_(std::move(server)), transportName_(std::move(transportName)) {}

TFramedConnection::~TFramedConnection() = default;

void TFramedConnection::Connect() {
    io_->Open(LookupHost(server_.Host, server_.Port, server_.IPVersion, SOCK_STREAM));
    ++opened_;
}

std::string TFramedConnection::ServerText() const { return server_.Host + " port " + std::to_string(server_.Port); }

TBytes TFramedConnection::Exchange(const TBytes& query, const Deadline& deadline) {
    TBytes reply;
    ExchangeAll({&query}, deadline, [&](std::size_t, const TBytes& message) { reply = message; });
    return reply;
}

void TFramedConnection::ExchangeAll(const std::vector<const TBytes*>& queries, const Deadline& deadline,
                                    const std::function<void(std::size_t, const TBytes&)>& onReply) {
    // The queries under way: ID to the index of its query.
    std::map<std::uint16_t, std::size_t> waiting;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        CheckFramedSize(*queries[i], transportName_);
        if (queries[i]->size() < 2 || !waiting.emplace(IdOf(*queries[i]), i).second)
            throw EIdInputRefused("Queries sent together on one " + transportName_ +
                                  " connection need IDs of their own");
    }
    if (waiting.empty()) return;
    io_->ConnectTimeout = -1;
    io_->ReadTimeout = -1;
    io_->SetDeadline(deadline);

    // A connection kept from an earlier exchange, or one that has answered
    // since it was opened, may end between two replies: the server finds it
    // idle (RFC 7858, 3.4), or has taken as many queries as it takes on one.
    // A new connection that ends before answering anything is the server's
    // refusal, not a reason to try once more.
    bool mayResend = Connected();
    // A server's keepalive of 0: the replies still due are read, and then the
    // connection goes; the next exchange opens a new one.
    bool closeAfter = false;
    std::string setAside;
    // Which queries went out on the connection now open, and how many of
    // those are still unanswered: never more than MaxQueriesInFlight.
    std::vector<bool> sent(queries.size(), false);
    std::size_t inFlight = 0;
    // Queries go out in order: those before this one are sent or answered,
    // so that each reply's refill looks only at the queries still to send.
    std::size_t nextToSend = 0;
    // In the queries' order, each message framed on its own and the burst
    // handed over at once: over TCP one send, over TLS a record each (a
    // server that reads one TLS record at a time and then waits for the
    // socket would not see the rest of a record that held several).
    const auto sendMore = [&] {
        std::vector<TBytes> burst;
        for (; nextToSend < queries.size() && inFlight < MaxQueriesInFlight; ++nextToSend) {
            const std::size_t i = nextToSend;
            if (sent[i] || !waiting.contains(IdOf(*queries[i]))) continue;
            sent[i] = true;
            ++inFlight;
            burst.push_back(Framed(*queries[i]));
        }
        if (!burst.empty()) io_->WriteEach(burst);
    };
    const auto sendAgainOnNewConnection = [&] {
        if (!mayResend) return false;
        mayResend = false;
        Connect();
        std::fill(sent.begin(), sent.end(), false);
        nextToSend = 0;
        inFlight = 0;
        sendMore();
        return true;
    };
    // A reply set aside is what the server said instead of an answer.
    const auto raiseSetAside = [&] {
        if (!setAside.empty()) throw EIdForeignReply(setAside);
    };

    try {
        if (!Connected()) Connect();
        try {
            sendMore();
        } catch (const EIdConnClosedGracefully&) {
            if (!sendAgainOnNewConnection()) throw;
        } catch (const EIdSocketError&) {
            // A reset: the server ended the connection without goodbye.
            if (!sendAgainOnNewConnection()) throw;
        }
        while (!waiting.empty()) {
            TBytes reply;
            try {
                reply = ReadFramedMessage(*io_, transportName_);
            } catch (const EIdConnClosedGracefully&) {
                if (!sendAgainOnNewConnection()) throw;
                continue;
            } catch (const EIdSocketError&) {
                if (!sendAgainOnNewConnection()) throw;
                continue;
            }
            mayResend = true;
            closeAfter = closeAfter || AsksToClose(reply);
            // A reply too short to carry an ID can only be the lone query's;
            // the resolver's checks then judge it.
            auto answered = reply.size() < 2 ? (waiting.size() == 1 ? waiting.begin() : waiting.end())
                                             : waiting.find(IdOf(reply));
            if (answered == waiting.end()) {
                setAside = reply.size() < 2
                               ? "Reply of " + std::to_string(reply.size()) + " bytes answers no query under way"
                               : "Reply with ID " + std::to_string(IdOf(reply)) + " answers no query under way on the " +
                                     transportName_ + " connection";
                continue;
            }
            const std::size_t index = answered->second;
            waiting.erase(answered);
            --inFlight;
            onReply(index, reply);
            // Room for one more; a server that asked to close gets no more,
            // and the rest go on a new connection once its replies are in.
            if (!closeAfter) {
                sendMore();
            } else if (inFlight == 0 && !waiting.empty()) {
                closeAfter = false;
                mayResend = false;
                Connect();
                std::fill(sent.begin(), sent.end(), false);
                nextToSend = 0;
                sendMore();
            }
        }
        if (closeAfter) Close();
    } catch (const EIdConnClosedGracefully&) {
        Close();
        raiseSetAside();
        throw EIdReplyCutShort(transportName_ + ": " + ServerText() +
                               " closed the connection before its reply was complete");
    } catch (const EIdReadTimeout&) {
        Close();
        raiseSetAside();
        throw;
    } catch (...) {
        Close();
        throw;
    }
}

}  // namespace quenvar
