#pragma once
// What goes wrong on a DNS over QUIC connection (RFC 9250), and the names of
// the codes that a server closes a connection or resets a stream with.

#include <cstdint>
#include <string>

#include "TlsSettings.h"

namespace quenvar {

// A QUIC failure: the handshake, a broken packet, the connection lost.
class EIdQuicError : public EIdTLSError {
public:
    using EIdTLSError::EIdTLSError;
};

// The server reset the stream of a query (RESET_STREAM) or asked that nothing
// more be sent on it (STOP_SENDING), with an error code.
class EIdQuicStreamReset : public EIdQuicError {
public:
    using EIdQuicError::EIdQuicError;
};

// The server closed the connection (CONNECTION_CLOSE) while a query waited.
class EIdQuicConnectionClosed : public EIdQuicError {
public:
    using EIdQuicError::EIdQuicError;
};

// "DOQ_PROTOCOL_ERROR (0x2)": the name of a DoQ error code (RFC 9250, 4.3),
// or "unknown DoQ error 0x..." for a code it does not define.
std::string DoqErrorText(std::uint64_t code);

// "PROTOCOL_VIOLATION (0xa)": the name of a QUIC transport error code
// (RFC 9000, 20.1), a CRYPTO_ERROR named by its TLS alert.
std::string QuicTransportErrorText(std::uint64_t code, const std::string& alertName);

}  // namespace quenvar
