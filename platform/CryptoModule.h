#pragma once
// The boundary between the library and quenvar-crypto.so, the module that
// holds everything GnuTLS, nghttp2 and ngtcp2 do: TLS sessions, HTTP/2
// sessions, QUIC connections, HMAC, digests, and the signatures of DNSSEC.
// A process that never speaks TLS or QUIC, signs a message or checks DNSSEC
// never maps any of them; the module is loaded on the first use and stays
// loaded.
//
// Both sides are built from the same sources by the same compiler, so the
// interfaces below are plain C++ classes; the module's one C entry point hands
// out a table of factories, and its version number guards against a module
// left over from another build of the interface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Deadline.h"
#include "Digest.h"
#include "DnssecCrypto.h"
#include "Hmac.h"
#include "Http2Client.h"
#include "TlsSettings.h"

namespace quenvar {
struct TSocketAddress;
}  // namespace quenvar

namespace quenvar::crypto {

// What a TLS session needs of the socket under it. The waiting stays in the
// library, where Ctrl-C and the time-outs are handled; it raises what a
// failed wait raises (EIdConnectTimeout, EIdReadTimeout, EInterrupted).
class ITlsSocket {
public:
    virtual int Descriptor() const = 0;
    // Returns once the socket is ready for a write (or a read).
    virtual void Wait(bool forWrite, bool handshaking, const Deadline& deadline) = 0;

protected:
    ~ITlsSocket() = default;
};

// Where a TLS connection goes, for the session's checks and its messages.
struct TTlsPeer {
    std::string Address;  // numeric
    std::string Text;     // "192.0.2.1 port 853"
};

// The peer of a connection to address, as the sessions name it; empty where
// the address cannot be written out. Made in the library, not the module.
TTlsPeer PeerOf(const TSocketAddress& address);

// A TLS client session over a connected socket.
class ITlsSession {
public:
    virtual ~ITlsSession() = default;
    // Shakes hands and checks the server as the settings say (EIdTLSError,
    // EIdCertificateError).
    virtual void Open(ITlsSocket& socket, const TTlsSettings& settings, const std::vector<std::string>& protocols,
                      const TTlsPeer& peer, const Deadline& deadline) = 0;
    // Says goodbye without waiting when the socket is still open, and ends the session.
    virtual void Close(bool socketOpen) = 0;
    virtual bool Active() const = 0;
    virtual void Write(ITlsSocket& socket, const TBytes& bytes, const Deadline& deadline) = 0;
    // A record for each message, the records handed to the socket together.
    virtual void WriteEach(ITlsSocket& socket, const std::vector<TBytes>& messages, const Deadline& deadline) = 0;
    // At least one byte, at most size: how many came.
    virtual std::size_t Read(ITlsSocket& socket, std::uint8_t* buffer, std::size_t size, const Deadline& deadline) = 0;
    virtual std::string NegotiatedProtocol() const = 0;
    // Whether the last handshake resumed an earlier session.
    virtual bool Resumed() const = 0;
};

// The connection under an HTTP/2 session: a TLS handler's writes and reads.
class IByteStream {
public:
    virtual void Write(const TBytes& bytes) = 0;
    virtual TBytes ReadSome(std::size_t maxBytes) = 0;

protected:
    ~IByteStream() = default;
};

// What became of one request of a batch on an HTTP/2 session.
struct THttp2Outcome {
    enum class TState {
        Unsent,       // never went out: the session ended first
        Answered,     // Response holds the whole response
        Failed,       // Error says why: a reset, a body too long
        Refused,      // reset with REFUSED_STREAM: the server never worked on it
        Unprocessed,  // above the last stream of the server's GOAWAY: never worked on
    };
    TState State = TState::Unsent;
    THttpResponse Response;
    std::string Error;
};

// One HTTP/2 client session, with several requests at once.
class IHttp2Session {
public:
    virtual ~IHttp2Session() = default;
    // A new session on a connection just opened; its settings go out with the first request.
    virtual void Start() = 0;
    virtual void End() = 0;
    virtual bool Started() const = 0;
    // Whether the server announced that it closes the connection (GOAWAY).
    virtual bool GoneAway() const = 0;
    // Sends the requests, at most maxInFlight of them (and no more than the
    // server allows) at once, the rest as streams end, and reads their
    // responses into outcomes: one for each request, at its index. A fault
    // of the whole session or connection raises (EIdHTTPError, the stream's
    // errors); outcomes then still hold what was settled before it. So does
    // a server that sends more than 10000 frames that carry nothing for the
    // requests; the time limit is io's, looked at for every read.
    virtual void ExchangeAll(IByteStream& io, const std::vector<const THttpRequest*>& requests,
                             std::size_t maxBodySize, std::size_t maxInFlight, const std::string& peer,
                             std::vector<THttp2Outcome>& outcomes) = 0;
};

// What a QUIC connection needs of its UDP socket, connected to the server.
// The waiting and the system calls stay in the library, where Ctrl-C and
// socket errors are handled as for UDP (EInterrupted, EIdSocketError).
class IQuicSocket {
public:
    virtual int Descriptor() const = 0;
    // Sends one datagram; one that the socket cannot take now is dropped, as
    // the network could drop it, and QUIC sends it again.
    virtual void Send(const std::uint8_t* datagram, std::size_t size) = 0;
    // One datagram that has come, into buffer: its size, or nothing when none waits.
    virtual std::optional<std::size_t> Receive(std::uint8_t* buffer, std::size_t size) = 0;
    // Waits at most timeoutMs (negative: without limit) for a datagram: whether one came.
    virtual bool WaitReadable(int timeoutMs) = 0;

protected:
    ~IQuicSocket() = default;
};

// One DNS over QUIC connection (RFC 9250): ALPN "doq", no 0-RTT, each message
// on a bidirectional stream of its own. Many streams may be under way at once.
class IQuicSession {
public:
    virtual ~IQuicSession() = default;
    // Shakes hands and checks the server as a TLS session does. Raises
    // EIdConnectTimeout when the handshake is not done by the deadline,
    // EIdCertificateError for a server not accepted, and EIdQuicError for
    // any other failed handshake (no ALPN "doq" among them).
    virtual void Open(IQuicSocket& socket, const TTlsSettings& settings, const TTlsPeer& peer,
                      const Deadline& deadline) = 0;
    // Whether another stream can go on the connection: it is open and neither
    // side has closed it, after taking in what has come.
    virtual bool Usable(IQuicSocket& socket) = 0;
    // Closes the connection with DOQ_NO_ERROR, without waiting.
    virtual void Close(IQuicSocket& socket) = 0;
    // A new stream with bytes on it, ended after them (FIN): its ID. Waits,
    // by the deadline, while the server allows no more streams.
    virtual std::int64_t Send(IQuicSocket& socket, const TBytes& bytes, const Deadline& deadline) = 0;
    // At most size bytes of what came on the stream, at least one; 0 once
    // the server ended it. Raises EIdQuicStreamReset when the server reset it,
    // EIdQuicConnectionClosed when it closed the connection, EIdReadTimeout.
    virtual std::size_t Read(IQuicSocket& socket, std::int64_t stream, std::uint8_t* buffer, std::size_t size,
                             const Deadline& deadline) = 0;
    // Gives the stream up (a lookup that ran out of time): the server is
    // told with DOQ_REQUEST_CANCELLED, and what still comes on it is dropped.
    virtual void Cancel(IQuicSocket& socket, std::int64_t stream) = 0;
    // How many handshakes this session has completed.
    virtual int Handshakes() const = 0;
};

class IHmac {
public:
    virtual ~IHmac() = default;
    virtual void Add(std::span<const std::uint8_t> data) = 0;
    virtual void Finish(std::span<std::uint8_t> mac) = 0;
};

// Raised with every change to the classes above and to the table below.
constexpr int ModuleInterfaceVersion = 5;

struct TModuleTable {
    int InterfaceVersion;
    std::unique_ptr<ITlsSession> (*CreateTlsSession)();
    std::unique_ptr<IHttp2Session> (*CreateHttp2Session)();
    std::unique_ptr<IHmac> (*CreateHmac)(THmacHash hash, const TBytes& key);
    std::unique_ptr<IQuicSession> (*CreateQuicSession)();
    // Writes the digest of data into digest, which holds DigestSize(hash) bytes.
    void (*Digest)(TDigestHash hash, std::span<const std::uint8_t> data, std::span<std::uint8_t> digest);
    // DNSSEC: a signature checked with a DNSKEY's key (DnssecCrypto.h).
    TSignatureCheck (*VerifyDnssecSignature)(std::uint8_t algorithm, std::span<const std::uint8_t> publicKey,
                                             std::span<const std::uint8_t> signedData,
                                             std::span<const std::uint8_t> signature);
};

// The module's one exported function, by the C name quenvar_crypto_module_table.
using TModuleEntry = const TModuleTable*();

// The module's table, loaded on the first call. A module that is missing or
// does not fit raises EIdException: "<purpose> needs quenvar-crypto.so, which
// is not installed: ...".
const TModuleTable& Module(const std::string& purpose);

}  // namespace quenvar::crypto
