/*
 * Passes opening, writing and reading on to TIdIOHandler while keeping a tally for tests.
 */
#include "RecordingIOHandler.h"

namespace quenvar::testing {

void TRecordingIOHandler::Open(const TSocketAddress& address) {
    // Counted first, so an attempt that ConnectFailure ends by throwing still shows.
    ++Opens;
    if (ConnectFailure) ConnectFailure();
    TIdIOHandler::Open(address);
}

void TRecordingIOHandler::Write(const TBytes& bytes) {
    Written.insert(Written.end(), bytes.begin(), bytes.end());
    TIdIOHandler::Write(bytes);
}

TBytes TRecordingIOHandler::ReadBytes(std::size_t count) {
    TBytes bytes = TIdIOHandler::ReadBytes(count);
    Read.insert(Read.end(), bytes.begin(), bytes.end());
    return bytes;
}

}  // namespace quenvar::testing
