#pragma once
// A connection of the run's pool, held by one exchange and given back to the
// pool when the exchange is over, open or not (a closed one opens again on
// its next use).

#include <memory>
#include <utility>

#include "MessageExchange.h"

namespace quenvar {

template <class TConnection>
class TLeased {
public:
    TLeased(TConnectionPool& pool, TConnectionPool::TKey key, std::unique_ptr<TConnection> connection)
        : pool_(pool), key_(std::move(key)), connection_(std::move(connection)) {}
    ~TLeased() { pool_.GiveBack(key_, std::move(connection_)); }
    TLeased(const TLeased&) = delete;
    TLeased& operator=(const TLeased&) = delete;

    TConnection& operator*() const { return *connection_; }
    TConnection* operator->() const { return connection_.get(); }

private:
    TConnectionPool& pool_;
    TConnectionPool::TKey key_;
    std::unique_ptr<TConnection> connection_;
};

// The pool's key for settings' server over transport, TLS checks included.
TConnectionPool::TKey PoolKey(const TExchangeSettings& settings, TTransport transport);

// The pool's idle length-framed connection to settings' server over
// transport, or a new one from the transport's row.
TLeased<TFramedConnection> LeaseFramedConnection(const TExchangeSettings& settings, TTransport transport);

// The pool's QUIC connection to settings' server, or a new one, connected
// (opened again when the kept one has closed) by the deadline.
TLeased<TIdQuicClient> LeaseQuicConnection(const TExchangeSettings& settings, const Deadline& deadline);

}  // namespace quenvar
