/*
 * Connects the walk's logic to the network. The walk hands over one round of queries at a time
 * through a callback; each query becomes a job with a resolver of its own, and the jobs run
 * together over one connection pool. What a lookup throws is turned into data in its exchange, so
 * one silent server does not end the round. Results keep the order of the queries.
 */
#include "TraceEngine.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <functional>

#include "Exceptions.h"
#include "IdQuenvar.h"
#include "Interrupt.h"
#include "JobsAtOnce.h"

namespace quenvar {

namespace {

// Errors that the host gives before anything leaves it: an IPv6 address on a
// host without IPv6, a network it has no route to.
bool IsLocallyUnreachable(int error) {
    return error == ENETUNREACH || error == EAFNOSUPPORT || error == EADDRNOTAVAIL;
}

TTraceExchange ExchangeOne(const TTraceSettings& settings, const TTraceQuery& query,
                           const std::shared_ptr<TConnectionPool>& connections) {
    TTraceExchange exchange;
    exchange.Server = query.Server;
    exchange.Question = query.Question;
    exchange.Port = settings.Port;
    exchange.Transport = settings.Transport;
    TIdQuenvar resolver;
    resolver.Host = query.Server.Address;
    resolver.Port = settings.Port;
    resolver.IPVersion = query.Server.Address.find(':') != std::string::npos ? Id_IPv6 : Id_IPv4;
    resolver.Transport = settings.Transport;
    resolver.WaitingTime = settings.WaitingTime;
    resolver.AllowRecursiveQueries = query.RecursionDesired;
    resolver.ZoneFileNames = true;
    resolver.QueryTypeCodes = {query.Question.Type};
    resolver.Edns = settings.Edns;
    resolver.Connections = connections;
    const auto started = std::chrono::steady_clock::now();
    try {
        resolver.Resolve(query.Question.Name, nullptr, query.Question.Class);
    } catch (const EIdServerError&) {
        // The RCODE is in the reply kept, which the walk reads itself.
    } catch (const EIdSocketError& error) {
        exchange.Error = error.what();
        exchange.TimedOut = dynamic_cast<const EIdTimeout*>(&error) != nullptr;
        // Set only in this handler, since the error code it is judged by comes with the socket
        // error.
        exchange.Unreachable = IsLocallyUnreachable(error.LastError());
    } catch (const Exception& error) {
        exchange.Error = error.what();
        exchange.TimedOut = dynamic_cast<const EIdTimeout*>(&error) != nullptr;
    } catch (const std::exception& error) {
        exchange.Error = error.what();
    }
    exchange.Milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // Copies only the message: with a length of 33 in a 512-byte buffer, 33 bytes are kept. The
    // smaller of the two bounds the copy to the buffer.
    exchange.Query.assign(resolver.PendingQuery.begin(),
                          resolver.PendingQuery.begin() +
                              std::min<std::ptrdiff_t>(resolver.PendingQueryLength,
                                                       static_cast<std::ptrdiff_t>(resolver.PendingQuery.size())));
    exchange.Reply = resolver.RawReply;
    exchange.Transport = exchange.Reply.empty() ? settings.Transport : resolver.ReplyTransport;
    // A lookup that ended with neither reply nor exception counts as timed out. This must come
    // before the next line, which gives such an exchange its error text.
    if (exchange.Reply.empty() && exchange.Error.empty()) exchange.TimedOut = true;
    if (exchange.TimedOut && exchange.Error.empty()) exchange.Error = "no reply within the waiting time";
    return exchange;
}

}  // namespace

std::vector<TTraceExchange> ExchangeRound(const TTraceSettings& settings, const std::vector<TTraceQuery>& queries) {
    std::vector<TTraceExchange> exchanges(queries.size());
    const auto connections = std::make_shared<TConnectionPool>();
    std::vector<std::function<void()>> jobs;
    jobs.reserve(queries.size());
    // Each job writes only its own element of a vector already at full size, so no lock is needed.
    // The index is captured by value because it changes as the loop goes on; the rest are
    // references to locals, so every job must have ended before this function returns.
    for (std::size_t i = 0; i < queries.size(); ++i)
        jobs.push_back([&, i] { exchanges[i] = ExchangeOne(settings, queries[i], connections); });
    RunJobsAtOnce(jobs);
    // Ctrl-C broke the waits: what the round got is no round.
    ThrowIfInterrupted();
    return exchanges;
}

TTraceResult RunTrace(const TTraceSettings& settings, const TTraceQuestion& question) {
    return WalkFromRoot(settings, question,
                        [&](const std::vector<TTraceQuery>& queries) { return ExchangeRound(settings, queries); });
}

}  // namespace quenvar
