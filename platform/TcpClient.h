#pragma once
// A TCP client for DNS over TCP: the socket I/O handler does the waiting and the
// exact reads; the client ties it to Host:Port for one exchange.

#include <cstdint>
#include <memory>
#include <string>

#include "Bytes.h"
#include "HostLookup.h"
#include "Socket.h"

namespace quenvar {

// Socket I/O with time limits. ConnectTimeout and ReadTimeout are milliseconds;
// a negative value waits without limit.
class TIdIOHandler {
public:
    int ConnectTimeout = -1;
    int ReadTimeout = -1;

    virtual ~TIdIOHandler() = default;

    // Raises EIdSocketError when the system refuses or gives up, and
    // EIdConnectTimeout when ConnectTimeout passes first.
    virtual void Open(const TSocketAddress& address);
    virtual void Close();
    bool Connected() const { return socket_.IsOpen(); }

    // Writes every byte, in order.
    virtual void Write(const TBytes& bytes);
    void WriteUInt16(std::uint16_t value);

    // Reads exactly count bytes. A peer that closes first raises
    // EIdConnClosedGracefully, a silence longer than ReadTimeout EIdReadTimeout.
    virtual TBytes ReadBytes(std::size_t count);
    std::uint16_t ReadUInt16();

private:
    SocketHandle socket_;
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
