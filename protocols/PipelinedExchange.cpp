// Lookups that share a TLS connection at once: every query is written before
// the first reply is read, so that the server can work on all of them, and
// the replies are matched to their queries by ID, in whatever order they come
// (RFC 7766, 6.2.1.1). Each reply gets the checks of every other exchange.

#include <map>

#include "AnswerCheck.h"
#include "IdGlobalProtocols.h"
#include "IdQuenvar.h"
#include "Random.h"
#include "TlsIOHandler.h"

namespace quenvar {

namespace {

constexpr std::size_t MaxFramedMessage = 0xFFFF;

std::uint16_t IdOf(const TBytes& message) {
    return message.size() >= 2 ? static_cast<std::uint16_t>(message[0] << 8 | message[1]) : 0;
}

void SetId(TIdQuenvar& resolver, std::uint16_t id) {
    resolver.Header.ID = id;
    resolver.PendingQuery[0] = static_cast<std::uint8_t>(id >> 8);
    resolver.PendingQuery[1] = static_cast<std::uint8_t>(id & 0xFF);
}

void AppendFramed(TBytes& stream, const TBytes& message) {
    stream.push_back(static_cast<std::uint8_t>(message.size() >> 8));
    stream.push_back(static_cast<std::uint8_t>(message.size() & 0xFF));
    stream.insert(stream.end(), message.begin(), message.end());
}

}  // namespace

std::vector<std::exception_ptr> TIdQuenvar::ResolveTogether(const std::vector<TIdQuenvar*>& resolvers,
                                                            const std::string& name, std::uint16_t queryClass) {
    std::vector<std::exception_ptr> errors(resolvers.size());
    // The queries under way: ID to the index of its resolver.
    std::map<std::uint16_t, std::size_t> underWay;
    for (std::size_t i = 0; i < resolvers.size(); ++i) {
        TIdQuenvar& resolver = *resolvers[i];
        try {
            resolver.BuildQuery(name, nullptr, queryClass);
            if (resolver.PendingQueryLength == 0) throw EIdQuenvarError(FormatText(texts::InvalidQueryCount, 0));
            CheckHostName(name);
            if (resolver.PendingQuery.size() > MaxFramedMessage)
                throw EIdQuenvarError("Query too long for TCP: " + std::to_string(resolver.PendingQuery.size()) + " bytes");
            if (underWay.contains(resolver.Header.ID)) {
                while (underWay.contains(resolver.Header.ID)) SetId(resolver, RandomMessageId());
                resolver.SignPendingQueryAgain();
            }
            resolver.ReplyTransport = TTransport::TLS;
            underWay[resolver.Header.ID] = i;
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    if (underWay.empty()) return errors;

    TIdQuenvar& first = *resolvers.front();
    if (!first.Connections) first.Connections = std::make_shared<TEncryptedConnections>();
    TIdTLSIOHandler& tls =
        first.Connections->Tls(first.Host, first.Port, first.IPVersion, first.TlsSettingsFor(first.Host));
    tls.ConnectTimeout = -1;
    tls.ReadTimeout = -1;
    tls.SetDeadline(Deadline(first.WaitingTime));
    const std::string server = first.Host + " port " + std::to_string(first.Port);

    const bool reused = tls.Connected();
    bool sentAgain = false;
    bool answeredSinceSent = false;
    const auto connect = [&] { tls.Open(LookupHost(first.Host, first.Port, first.IPVersion, SOCK_STREAM)); };
    // The queries still waiting for their replies, in the resolvers' order,
    // each in a TLS record of its own: a server that reads one record at a
    // time and then waits for the socket would not see the rest of a record
    // that held several.
    const auto sendAll = [&] {
        for (std::size_t i = 0; i < resolvers.size(); ++i) {
            const auto waiting = underWay.find(resolvers[i]->Header.ID);
            if (errors[i] || waiting == underWay.end() || waiting->second != i) continue;
            TBytes framed;
            AppendFramed(framed, resolvers[i]->PendingQuery);
            tls.Write(framed);
        }
    };
    // A server may close a connection it finds idle (RFC 7858, 3.4), or after
    // as many queries as it takes on one: when the connection ends between
    // two replies, the queries still unanswered go once more on a new one
    // (RFC 7766, 6.2.1), and again as long as each new connection answers
    // one at least.
    const auto sendAgainOnNewConnection = [&] {
        if (sentAgain && !answeredSinceSent) return false;
        sentAgain = true;
        answeredSinceSent = false;
        connect();
        sendAll();
        return true;
    };

    try {
        if (!reused) connect();
        try {
            sendAll();
        } catch (const EIdConnClosedGracefully&) {
            if (!sendAgainOnNewConnection()) throw;
        }
        while (!underWay.empty()) {
            std::uint16_t length = 0;
            try {
                length = tls.ReadUInt16();
            } catch (const EIdConnClosedGracefully&) {
                if (!sendAgainOnNewConnection()) throw;
                continue;
            }
            if (length == 0) throw EIdMalformedReply("Empty reply: the server sent a message of length 0 over TLS");
            const TBytes reply = tls.ReadBytes(length);
            answeredSinceSent = true;
            const auto answered = underWay.find(IdOf(reply));
            if (answered == underWay.end())
                throw EIdForeignReply("Reply with ID " + std::to_string(IdOf(reply)) +
                                      " answers no query under way on the TLS connection");
            const std::size_t index = answered->second;
            underWay.erase(answered);
            TIdQuenvar& resolver = *resolvers[index];
            try {
                resolver.AcceptReply(reply);
                if (reply.size() > 4) {
                    resolver.VerifyReplyTsig(reply);
                    resolver.ProcessReply(reply, true, true);
                }
            } catch (...) {
                errors[index] = std::current_exception();
            }
        }
    } catch (...) {
        // What is still on its way cannot be told apart any more: the
        // connection goes, and every lookup still waiting fails alike.
        tls.Close();
        std::exception_ptr failure = std::current_exception();
        try {
            throw;
        } catch (const EIdConnClosedGracefully&) {
            failure = std::make_exception_ptr(
                EIdQuenvarError("TLS: " + server + " closed the connection before its reply was complete"));
        } catch (...) {
        }
        for (const auto& [id, index] : underWay) errors[index] = failure;
    }
    return errors;
}

}  // namespace quenvar
