/*
 * Leases a length-framed connection: an idle one the pool holds under the key, else a new one from
 * the transport's row, which the lease gives back under that same key.
 */
#include "PooledConnection.h"

#include "FramedConnection.h"

namespace quenvar {

TConnectionPool::TKey PoolKey(const TExchangeSettings& settings, TTransport transport) {
    // Over TCP the TLS settings are left at their defaults, so differing ones do not split the
    // key.
    return {transport, settings.Host, settings.Port, settings.IPVersion,
            transport == TTransport::TCP ? TTlsSettings{} : TlsChecking(settings.Tls, settings.Host)};
}

TLeased<TFramedConnection> LeaseFramedConnection(const TExchangeSettings& settings, TTransport transport) {
    TConnectionPool::TKey key = PoolKey(settings, transport);
    std::unique_ptr<TFramedConnection> connection = settings.Pool->TakeFramed(key);
    if (!connection) connection = TransportRow(transport).MakeConnection(settings);
    return {*settings.Pool, std::move(key), std::move(connection)};
}

}  // namespace quenvar
