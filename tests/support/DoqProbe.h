#pragma once
// A bare DNS-over-QUIC client for testing DoQ servers on 127.0.0.1: it sends
// exactly the bytes it is given, each on a bidirectional stream of its own
// followed by FIN, and reports what came back on each stream (the bytes, the
// FIN, or the code of a RESET_STREAM) and how the server closed the
// connection. It checks no certificate: it probes the protocol, not the
// server's identity. Dropping it sends nothing, so that the server's end
// stays open until its idle timeout.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"

namespace quenvar::testing {

struct DoqStreamOutcome {
    TBytes Received;
    bool Fin = false;                       // the server ended the stream
    std::optional<std::uint64_t> ResetCode; // the server reset it with this code
};

class DoqProbe {
public:
    // Connects and completes the handshake, offering alpn (none when empty),
    // until the server confirms it; throws std::runtime_error when the
    // handshake fails or takes over timeoutMs.
    explicit DoqProbe(int port, const std::string& alpn = "doq", int timeoutMs = 5000);
    ~DoqProbe();
    DoqProbe(const DoqProbe&) = delete;
    DoqProbe& operator=(const DoqProbe&) = delete;

    // Sends each payload on a new stream at once, and waits until every one
    // of them has ended (FIN or reset), the connection is closed, or
    // timeoutMs has passed; gives each stream's outcome in payload order.
    std::vector<DoqStreamOutcome> Exchange(const std::vector<TBytes>& payloads, int timeoutMs = 5000);

    // The application protocol the handshake settled on; empty for none.
    std::string Alpn() const;
    // When the server closed the connection with an application error
    // (CONNECTION_CLOSE of type 0x1d), its code.
    std::optional<std::uint64_t> ApplicationCloseCode() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Length-prefixed, as DoQ carries a message on its stream.
TBytes DoqFramed(const TBytes& message);

}  // namespace quenvar::testing
