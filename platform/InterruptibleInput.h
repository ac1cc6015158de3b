#pragma once
// A file read for a std::istream, each read behind a wait that Ctrl-C breaks
// (the socket layer's ppoll with SIGINT let in), so that a batch that waits
// on a terminal or a pipe for its next line ends on Ctrl-C, while SIGINT stays
// held back everywhere else. A wait that SIGINT broke ends the input, with
// InterruptRequested() set, for the reader to tell from a true end.

#include <streambuf>

namespace quenvar {

class TInterruptibleInput : public std::streambuf {
public:
    // Reads fd, and closes it at the end when owned.
    TInterruptibleInput(int fd, bool owned);
    ~TInterruptibleInput() override;
    TInterruptibleInput(const TInterruptibleInput&) = delete;
    TInterruptibleInput& operator=(const TInterruptibleInput&) = delete;

    // The errno of a read or wait that failed, 0 while none did.
    int Error() const { return error_; }

protected:
    int_type underflow() override;

private:
    int fd_;
    bool owned_;
    int error_ = 0;
    char buffer_[65536];
};

}  // namespace quenvar
