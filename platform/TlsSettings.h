#pragma once
// How a TLS client checks the server it talks to (DNS over TLS, DNS over HTTPS).

#include <string>
#include <vector>

#include "Exceptions.h"

namespace quenvar {

struct TTlsSettings {
    // Trust anchors in a PEM file; empty: the system's trust store.
    std::string CAFile;
    // The name the certificate must carry, also sent as SNI. An IP address
    // here, or nothing (then the address connected to), is checked against the
    // certificate's IP addresses, and no SNI is sent.
    std::string Hostname;
    // SHA-256 digests of the server's SubjectPublicKeyInfo, in base64 (RFC 7858,
    // 4.2). When any is given, the key must match one of them. With a CAFile
    // the CA chain and the name must hold as well; without one they are not
    // checked (the pin takes the place of the system's trust store).
    std::vector<std::string> Pins;
    // No check at all: anyone on the path can read and change the answers.
    bool Insecure = false;
    // A zone transfer goes on over TLS even when the server chose no ALPN
    // "dot", as servers written before RFC 9103 do; lookups never ask for it.
    bool TransferWithoutAlpn = false;

    friend bool operator==(const TTlsSettings&, const TTlsSettings&) = default;
};

// A TLS failure: the handshake, an alert from the server, a broken record.
class EIdTLSError : public EIdException {
public:
    using EIdException::EIdException;
};

// The server's certificate or key was not accepted: not trusted, expired, for
// another name, or matching no pin.
class EIdCertificateError : public EIdTLSError {
public:
    using EIdTLSError::EIdTLSError;
};

}  // namespace quenvar
