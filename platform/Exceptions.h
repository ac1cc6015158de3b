#pragma once
// The one exception hierarchy of Quenvar. Every failure travels as an exception
// that carries the message text a user is shown.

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

// A broken internal assumption about a message (its text names file and line).
class EAssertionFailed : public Exception {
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

// Base of the network layer's exceptions.
class EIdException : public Exception {
public:
    using Exception::Exception;
};

// The resolver's own errors (bad replies, server-reported errors).
class EIdQuenvarError : public EIdException {
public:
    using EIdException::EIdException;
};

// A failed socket call or name lookup: "Socket Error # <number>\r\n<text>".
class EIdSocketError : public EIdException {
public:
    EIdSocketError(int lastError, const std::string& text);
    int LastError() const { return lastError_; }

private:
    int lastError_;
};

class EIdConnectTimeout : public EIdException {
public:
    EIdConnectTimeout() : EIdException("Connect timed out.") {}
};

class EIdConnectException : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdConnClosedGracefully : public EIdException {
public:
    EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

class EIdReadTimeout : public EIdException {
public:
    EIdReadTimeout() : EIdException("Read Timeout") {}
};

// Raises EIdSocketError for the system error number (errno) with its strerror text.
[[noreturn]] void RaiseSocketError(int errorNumber);

// The text an error box shows for a message: a "." is appended when the message
// is not empty and its last character sorts after "." (letters, digits).
std::string DisplayText(const std::string& message);

}  // namespace quenvar
