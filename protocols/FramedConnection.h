#pragma once
// Messages behind a two-byte length (RFC 1035, 4.2.2) on a stream that stays
// open: the framing, its size limit and the sending again on a new
// connection after the server closed one, for TCP and TLS alike.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Deadline.h"
#include "HostLookup.h"
#include "TcpClient.h"

namespace quenvar {

// How many queries one connection carries at once (RFC 7766, 6.2.1.1): the
// rest go out as replies come in.
constexpr std::size_t MaxQueriesInFlight = 64;

// The largest message that a two-byte length can frame.
constexpr std::size_t MaxFramedMessage = 0xFFFF;

// Raises EIdQuenvarError for a message too long to be framed.
void CheckFramedSize(const TBytes& message, const std::string& transportName);

// The message behind its two-byte length (RFC 1035, 4.2.2).
TBytes FramedMessage(const TBytes& message);

// Writes message behind its length on a connected handler, both in one write:
// a server may take a lone length prefix as the whole of what the client has
// to say.
void WriteFramed(TIdIOHandler& io, const TBytes& message);

// One message behind its length. A length of 0 is no message at all and
// raises EIdMalformedReply.
TBytes ReadFramedMessage(TIdIOHandler& io, const std::string& transportName);

// Where a stream connection goes.
struct TStreamServer {
    std::string Host;
    int Port = 53;
    TIdIPVersion IPVersion = Id_IPv4;
};

// A TCP or TLS connection to one server, opened when first needed and kept
// open between exchanges, so that one connection serves many lookups.
class TFramedConnection {
public:
    // Over a handler of its own (a TLS handler already set up, or plain TCP).
    TFramedConnection(std::unique_ptr<TIdIOHandler> io, TStreamServer server, std::string transportName);
    // Over a handler that the caller keeps (not owned).
    TFramedConnection(TIdIOHandler& io, TStreamServer server, std::string transportName);
    ~TFramedConnection();
    TFramedConnection(const TFramedConnection&) = delete;
    TFramedConnection& operator=(const TFramedConnection&) = delete;

    TIdIOHandler& IO() { return *io_; }
    bool Connected() const { return io_->Connected(); }
    // Opens a new connection (closing the one held) under the handler's time limits.
    void Connect();
    void Close() { io_->Close(); }
    // How many connections Connect has opened.
    int ConnectionsOpened() const { return opened_; }

    // Sends the queries (each with an ID of its own), up to
    // MaxQueriesInFlight before the first reply is read, so that the server
    // can work on them together, and the rest as replies come; hands each
    // reply to onReply with its query's index, in whatever order the replies
    // come (RFC 7766, 6.2.1.1). A reply is matched by its ID and question; one
    // that answers no query still waiting (a stray ID, a second copy of a
    // reply already taken) is set aside, and named in the error only if the
    // exchange fails. When the connection ends between two replies, the
    // queries still waiting go once more on a new one (RFC 7766, 6.2.1), and
    // again as long as each new connection answers one at least: none is
    // lost, none answered twice. All by the deadline. On failure the
    // connection is closed, for what is still on its way belongs to no later
    // exchange.
    void ExchangeAll(const std::vector<const TBytes*>& queries, const Deadline& deadline,
                     const std::function<void(std::size_t, const TBytes&)>& onReply);
    // ExchangeAll with one query.
    TBytes Exchange(const TBytes& query, const Deadline& deadline);

private:
    std::unique_ptr<TIdIOHandler> ownIo_;
    TIdIOHandler* io_;
    TStreamServer server_;
    std::string transportName_;
    int opened_ = 0;

    std::string ServerText() const;
};

}  // namespace quenvar
