#pragma once
// An I/O handler that notes what an exchange asks of it (the connections it
// opens, the bytes it writes and reads), and can fail its connect on demand.

#include <functional>

#include "Bytes.h"
#include "TcpClient.h"

namespace quenvar::testing {

class TRecordingIOHandler : public TIdIOHandler {
public:
    void Open(const TSocketAddress& address) override;
    void Write(const TBytes& bytes) override;
    TBytes ReadBytes(std::size_t count) override;

    int Opens = 0;
    TBytes Written;
    TBytes Read;
    std::function<void()> ConnectFailure;  // when set, called in place of connecting (it throws)
};

}  // namespace quenvar::testing
