// Lookups that share one connection at once: every query is written before
// the first reply is read, and each reply, matched by ID in whatever order
// it comes (over HTTPS and QUIC, by its stream), gets the checks of every other
// exchange (FramedConnection.h).

#include <set>

#include "FramedConnection.h"
#include "IdGlobalProtocols.h"
#include "IdQuenvar.h"
#include "MessageExchange.h"
#include "PooledConnection.h"
#include "Random.h"

namespace quenvar {

std::vector<std::exception_ptr> TIdQuenvar::ResolveTogether(const std::vector<TIdQuenvar*>& resolvers,
                                                            const std::string& name, std::uint16_t queryClass) {
    return ResolveTogether(resolvers, std::vector<std::string>(resolvers.size(), name),
                           std::vector<std::uint16_t>(resolvers.size(), queryClass));
}

std::vector<std::exception_ptr> TIdQuenvar::ResolveTogether(const std::vector<TIdQuenvar*>& resolvers,
                                                            const std::vector<std::string>& names,
                                                            const std::vector<std::uint16_t>& queryClasses) {
    std::vector<std::exception_ptr> errors(resolvers.size());
    if (resolvers.empty()) return errors;
    TIdQuenvar& first = *resolvers.front();
    const bool https = first.Transport == TTransport::HTTPS;
    const bool quic = first.Transport == TTransport::QUIC;
    if (!https && !quic && TransportRow(first.Transport).MakeConnection == nullptr)
        throw EIdInputRefused("Lookups go together only over TCP, TLS, HTTPS or QUIC, not over " +
                              TransportName(first.Transport));

    std::set<std::uint16_t> ids;
    std::vector<const TBytes*> queries;
    std::vector<std::size_t> resolverOfQuery;
    for (std::size_t i = 0; i < resolvers.size(); ++i) {
        TIdQuenvar& resolver = *resolvers[i];
        try {
            resolver.BuildQuery(names.at(i), nullptr, queryClasses.at(i));
            if (resolver.PendingQueryLength == 0) throw EIdQuenvarError(FormatText(texts::InvalidQueryCount, 0));
            resolver.CheckName(names[i]);
            CheckFramedSize(resolver.PendingQuery, TransportName(first.Transport));
            // Over HTTPS and QUIC each query has a stream, and ID 0 (RFC 8484,
            // 4.1; RFC 9250, 4.2.1). Elsewhere replies are told apart by ID
            // alone: each query gets one of its own.
            if (https || quic) {
                resolver.SetPendingId(0);
            } else if (ids.contains(resolver.Header.ID)) {
                std::uint16_t id = RandomMessageId();
                while (ids.contains(id)) id = RandomMessageId();
                resolver.SetPendingId(id);
            }
            ids.insert(resolver.Header.ID);
            resolver.ReplyTransport = first.Transport;
            queries.push_back(&resolver.PendingQuery);
            resolverOfQuery.push_back(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    if (queries.empty()) return errors;

    std::vector<bool> answered(queries.size(), false);
    // Lookups whose server refused EDNS: asked once more, plainly, after the
    // rest; and those answered BADCOOKIE, asked once more with the server
    // cookie that came.
    std::vector<std::size_t> refusingEdns;
    std::vector<std::size_t> badCookie;
    const auto collect = [&](std::size_t query, const TBytes& reply) {
        answered[query] = true;
        const std::size_t index = resolverOfQuery[query];
        TIdQuenvar& resolver = *resolvers[index];
        try {
            resolver.AcceptReply(reply);
            if (resolver.queryHasOpt_ && resolver.RefusesEdns(reply)) {
                refusingEdns.push_back(index);
                return;
            }
            if (resolver.CookieToRetryWith(reply)) {
                badCookie.push_back(index);
                return;
            }
            if (reply.size() > 4) {
                resolver.VerifyReplyTsig(reply);
                resolver.CheckReply(reply, true, true, resolver.Edns.Enabled, true);
            }
        } catch (...) {
            errors[index] = std::current_exception();
        }
    };
    const Deadline deadline(first.WaitingTime);
    try {
        const auto collectEach = [&](const auto& replies) {
            for (std::size_t query = 0; query < replies.size(); ++query) {
                if (replies[query].Error) {
                    answered[query] = true;
                    errors[resolverOfQuery[query]] = replies[query].Error;
                } else {
                    collect(query, replies[query].Message);
                }
            }
        };
        if (https) {
            collectEach(ExchangeHttpsTogether(first.ExchangeSettings(), queries, deadline));
        } else if (quic) {
            collectEach(ExchangeQuicTogether(first.ExchangeSettings(), queries, deadline));
        } else {
            const auto connection = LeaseFramedConnection(first.ExchangeSettings(), first.Transport);
            connection->ExchangeAll(queries, deadline, collect);
        }
    } catch (...) {
        // Every lookup still waiting fails alike.
        for (std::size_t query = 0; query < queries.size(); ++query)
            if (!answered[query]) errors[resolverOfQuery[query]] = std::current_exception();
    }
    for (const std::size_t index : refusingEdns) {
        TIdQuenvar& resolver = *resolvers[index];
        try {
            resolver.BuildQueryMessage(names[index], nullptr, queryClasses[index], false);
            resolver.ExchangeQuery(deadline);
            if (resolver.RawReply.size() > 4) {
                resolver.VerifyReplyTsig(resolver.RawReply);
                resolver.CheckReply(resolver.RawReply, true, true, false, true);
            }
        } catch (...) {
            errors[index] = std::current_exception();
        }
    }
    // One at a time, on the same connection where the pool still holds it.
    for (const std::size_t index : badCookie) {
        TIdQuenvar& resolver = *resolvers[index];
        try {
            resolver.RetryAfterBadCookie(resolver.RawReply, names[index], queryClasses[index], deadline);
            if (resolver.RawReply.size() > 4) {
                resolver.VerifyReplyTsig(resolver.RawReply);
                resolver.CheckReply(resolver.RawReply, true, true, true, true);
            }
        } catch (...) {
            errors[index] = std::current_exception();
        }
    }
    return errors;
}

}  // namespace quenvar
