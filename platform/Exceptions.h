#pragma once
// The one exception hierarchy of Quenvar. Every failure travels as an exception
// that carries the message text a user is shown.

#include <cerrno>
#include <stdexcept>
#include <string>

namespace quenvar {

// Root of every exception the library raises; the message is all it carries.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A silent failure: front ends drop it without showing anything.
class EAbort : public Exception {
public:
    using Exception::Exception;
};


// A value that cannot be converted or assigned to another kind.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside a list: "List index out of bounds (<index>)".
class EListError : public Exception {
public:
    explicit EListError(int index) : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

// The mark of every "no complete reply in time", whichever layer ran out of
// time: the resolver's transfer limits, a connect or read that waited too
// long, a socket call the system ended with ETIMEDOUT. It stands beside the
// class each of these errors has always had (EIdReadTimeout stays an
// EIdException, EIdQuenvarTimeout an EIdQuenvarError), so that every catch of
// those classes still holds, and holds no text of its own: catch the error
// as Exception and ask dynamic_cast<const EIdTimeout*> whether it is a time-out.
class EIdTimeout {
public:
    virtual ~EIdTimeout() = default;

protected:
    EIdTimeout() = default;
    EIdTimeout(const EIdTimeout&) = default;
    EIdTimeout& operator=(const EIdTimeout&) = default;
};

// Base of the network layer's exceptions.
class EIdException : public Exception {
public:
    using Exception::Exception;
};

// A broken assumption about a message (its text names file and line). It
// derives from EIdException, not from EIdQuenvarError: a caller that catches
// only the resolver's class does not see it, while one that catches
// EIdException sees every failure that a reply can cause.
class EAssertionFailed : public EIdException {
public:
    using EIdException::EIdException;
};

// The resolver's own errors (bad replies, server-reported errors). The classes
// below say which kind of failure it was, so that a caller picks its reaction
// by type and never by the message text.
class EIdQuenvarError : public EIdException {
public:
    using EIdException::EIdException;
};

// A reply that is no well-formed DNS message, or that breaks the rules of the
// exchange it belongs to (a zone transfer that does not begin with its SOA,
// records behind the closing SOA, data of the wrong size).
class EIdMalformedReply : public EIdQuenvarError {
public:
    using EIdQuenvarError::EIdQuenvarError;
};

// A reply that is not the answer to the query sent: another identifier, no
// response bit, another question.
class EIdForeignReply : public EIdQuenvarError {
public:
    using EIdQuenvarError::EIdQuenvarError;
};

// The server answered with an error code (RCODE 1 to 15).
class EIdServerError : public EIdQuenvarError {
public:
    EIdServerError(int rcode, const std::string& message) : EIdQuenvarError(message), rcode_(rcode) {}
    int RCode() const { return rcode_; }

private:
    int rcode_;
};

// A zone transfer whose connection ended before the closing SOA.
class EIdTransferCutShort : public EIdQuenvarError {
public:
    using EIdQuenvarError::EIdQuenvarError;
};

// A TSIG that does not hold (RFC 8945): a reply that is not signed, signed
// with another key, with a wrong MAC or at a time outside the fudge, and a
// server that refused the query's key. The reply is never taken as an answer.
class EIdTsigError : public EIdQuenvarError {
public:
    using EIdQuenvarError::EIdQuenvarError;
};

// No complete answer within the time allowed: the connect of a zone transfer,
// or its overall limit.
class EIdQuenvarTimeout : public EIdQuenvarError, public EIdTimeout {
public:
    using EIdQuenvarError::EIdQuenvarError;
};

// Input refused before anything is sent: a name no query can carry, an HTTPS
// URL that names no server, EDNS options that do not fit the OPT record, a
// query too long for its transport. Nothing went to any server.
class EIdInputRefused : public EIdQuenvarError {
public:
    using EIdQuenvarError::EIdQuenvarError;
};

// A TCP or TLS connection that the server closed after the query went out and
// before its whole reply came: a reply cut short, not a silence.
class EIdReplyCutShort : public EIdQuenvarError {
public:
    using EIdQuenvarError::EIdQuenvarError;
};

// A failed socket call or name lookup: "Socket Error # <number>\r\n<text>".
class EIdSocketError : public EIdException {
public:
    EIdSocketError(int lastError, const std::string& text);
    int LastError() const { return lastError_; }

private:
    int lastError_;
};

// A socket call that the system ended with ETIMEDOUT (a connect that no
// server answered, a connection that stopped answering): the same class and
// text as any other socket error, and a time-out.
class EIdSocketTimeout : public EIdSocketError, public EIdTimeout {
public:
    explicit EIdSocketTimeout(const std::string& text) : EIdSocketError(ETIMEDOUT, text) {}
};

class EIdConnectTimeout : public EIdException, public EIdTimeout {
public:
    explicit EIdConnectTimeout(const std::string& message = "Connect timed out.") : EIdException(message) {}
};

class EIdConnectException : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdConnClosedGracefully : public EIdException {
public:
    EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

class EIdReadTimeout : public EIdException, public EIdTimeout {
public:
    EIdReadTimeout() : EIdException("Read Timeout") {}
};

// Raises EIdSocketError for the system error number (errno) with its strerror
// text; for ETIMEDOUT its time-out kind, EIdSocketTimeout.
[[noreturn]] void RaiseSocketError(int errorNumber);

// The text an error box shows for a message: a "." is appended when the message
// is not empty and its last character sorts after "." (letters, digits).
std::string DisplayText(const std::string& message);

}  // namespace quenvar
