#pragma once
// A TCP client for DNS over TCP: the socket I/O handler does the waiting and the
// exact reads; the client ties it to Host:Port for one exchange.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Deadline.h"
#include "HostLookup.h"
#include "Socket.h"

namespace quenvar {

// Socket I/O with time limits. ConnectTimeout and ReadTimeout are milliseconds
// per step (the connect, one write, one read); a negative value waits without
// limit. The deadline, when set, bounds every step that follows as well, so
// that a whole exchange ends in time however slowly its bytes arrive.
class TIdIOHandler {
public:
    int ConnectTimeout = -1;
    int ReadTimeout = -1;

    virtual ~TIdIOHandler() = default;

    // Deadline::Never() lifts the overall limit again.
    void SetDeadline(const Deadline& deadline) { deadline_ = deadline; }

    // Raises EIdSocketError when the system refuses or gives up, and
    // EIdConnectTimeout when ConnectTimeout or the deadline passes first.
    virtual void Open(const TSocketAddress& address);
    virtual void Close();
    bool Connected() const { return socket_.IsOpen(); }

    // Writes every byte, in order.
    virtual void Write(const TBytes& bytes);
    // Writes the messages in order. Plain TCP joins them into one send, so
    // that a burst of pipelined queries costs one system call, not one each.
    virtual void WriteEach(const std::vector<TBytes>& messages);
    void WriteUInt16(std::uint16_t value);

    // Reads exactly count bytes. A peer that closes first raises
    // EIdConnClosedGracefully; a silence longer than ReadTimeout, or one that
    // reaches the deadline, EIdReadTimeout, and so does a read of the socket
    // that would start after the deadline, however fast the bytes come.
    virtual TBytes ReadBytes(std::size_t count);
    std::uint16_t ReadUInt16();

protected:
    // The earlier of a step's own time-out and the overall deadline.
    Deadline StepDeadline(int timeoutMs) const { return Deadline::Sooner(Deadline(timeoutMs), deadline_); }

    // The connected socket, for handlers that speak another layer over it (TLS).
    SocketHandle socket_;

private:
    Deadline deadline_ = Deadline::Never();
    // Bytes received but not yet asked for: one recv takes whatever the
    // server has sent (many pipelined replies at once), later reads are
    // served from here without a system call.
    static constexpr std::size_t ReceiveSize = 64 * 1024;  // a TCP message's largest, or many replies
    std::unique_ptr<std::uint8_t[]> received_;  // made on the first read, never zero-filled
    std::size_t receivedStart_ = 0;
    std::size_t receivedEnd_ = 0;
};

class TIdTCPClient {
public:
    std::string Host;
    int Port = 0;
    TIdIPVersion IPVersion = Id_IPv4;

    // Uses the given handler (not owned) when set, otherwise one of its own.
    explicit TIdTCPClient(TIdIOHandler* ioHandler = nullptr);
    ~TIdTCPClient();

    TIdIOHandler& IOHandler() { return *handler_; }

    void Connect();
    void Disconnect();

private:
    std::unique_ptr<TIdIOHandler> ownHandler_;
    TIdIOHandler* handler_;
};

}  // namespace quenvar
