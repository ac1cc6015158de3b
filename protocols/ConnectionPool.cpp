/*
 * Keeps idle connections for reuse in three separate lists, one for each connection type, each
 * entry paired with its key. Taking a connection removes it from its list and hands over
 * ownership, so two callers never hold the same one; giving it back appends it again. A single
 * mutex guards all three lists, and a take that finds no matching key gives null.
 */
#include "FramedConnection.h"
#include "Http2Client.h"
#include "QuicClient.h"
#include "Transport.h"

namespace quenvar {

namespace {

template <class TConnection>
std::unique_ptr<TConnection> TakeOut(std::vector<std::pair<TConnectionPool::TKey, std::unique_ptr<TConnection>>>& idle,
                                     const TConnectionPool::TKey& key) {
    // Scans from the front, so of several entries under one key the one given back earliest leaves
    // first. The caller must already hold the mutex.
    for (auto it = idle.begin(); it != idle.end(); ++it) {
        if (it->first == key) {
            // Moved out before the erase, which would otherwise destroy the connection along with
            // its entry.
            std::unique_ptr<TConnection> connection = std::move(it->second);
            idle.erase(it);
            return connection;
        }
    }
    return nullptr;
}

}  // namespace

TConnectionPool::TConnectionPool() = default;
TConnectionPool::~TConnectionPool() = default;

std::unique_ptr<TFramedConnection> TConnectionPool::TakeFramed(const TKey& key) {
    const std::lock_guard lock(mutex_);
    return TakeOut(framed_, key);
}

std::unique_ptr<TIdHTTP2Client> TConnectionPool::TakeHttps(const TKey& key) {
    const std::lock_guard lock(mutex_);
    return TakeOut(https_, key);
}

std::unique_ptr<TIdQuicClient> TConnectionPool::TakeQuic(const TKey& key) {
    const std::lock_guard lock(mutex_);
    return TakeOut(quic_, key);
}

void TConnectionPool::GiveBack(const TKey& key, std::unique_ptr<TFramedConnection> connection) {
    // Null is never stored, so a null from a take means only that no entry matched.
    if (!connection) return;
    const std::lock_guard lock(mutex_);
    framed_.emplace_back(key, std::move(connection));
}

void TConnectionPool::GiveBack(const TKey& key, std::unique_ptr<TIdHTTP2Client> connection) {
    if (!connection) return;
    const std::lock_guard lock(mutex_);
    https_.emplace_back(key, std::move(connection));
}

void TConnectionPool::GiveBack(const TKey& key, std::unique_ptr<TIdQuicClient> connection) {
    if (!connection) return;
    const std::lock_guard lock(mutex_);
    quic_.emplace_back(key, std::move(connection));
}

}  // namespace quenvar
