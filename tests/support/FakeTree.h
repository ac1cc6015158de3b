#pragma once
// Replies for walks from the root without a network: messages built from
// records written as "OWNER TYPE DATA", and a tree of zones whose servers
// answer as authoritative servers do (referrals with glue below a cut,
// answers, NXDOMAIN and NODATA with the SOA, REFUSED for zones they do not
// serve), for the walk's ask function.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "TraceWalk.h"

namespace quenvar::testing {

// A reply to question. Records are "OWNER TYPE DATA", names fully qualified:
// A and AAAA take an address, NS, CNAME and DNAME a name, SOA a serial (its
// names fixed). Names are written out, never compressed.
struct BuiltReplySpec {
    bool Authoritative = true;
    int RCode = 0;
    std::vector<std::string> Answer = {};
    std::vector<std::string> Authority = {};
    std::vector<std::string> Additional = {};
};
TBytes BuiltReply(const TTraceQuestion& question, const BuiltReplySpec& spec, std::uint16_t id = 0x1234);

// An exchange that came with reply (none: a time-out).
TTraceExchange ExchangeWith(const std::string& address, const TTraceQuestion& question,
                            const std::optional<TBytes>& reply, const std::string& name = "");

struct FakeZone {
    std::string Origin;                 // "clean.test."
    std::vector<std::string> Servers;   // the addresses that serve it
    // "OWNER TYPE DATA": the apex NS, the delegations below (NS and glue)
    // and the zone's data; the SOA is made of Serial.
    std::vector<std::string> Records;
    std::uint32_t Serial = 1;
};

class FakeTree {
public:
    explicit FakeTree(std::vector<FakeZone> zones) : zones_(std::move(zones)) {}

    // What address answers to question: REFUSED where it serves no zone
    // above the name.
    TBytes Answer(const std::string& address, const TTraceQuestion& question) const;

    // Replies that differ from the tree's: given a server and a question, a
    // reply, an empty one for silence, or none for the tree's own.
    std::function<std::optional<std::optional<TBytes>>(const std::string& address, const TTraceQuestion& question)>
        Override;

    // Addresses that cannot be reached from here: their exchanges say so.
    std::vector<std::string> Unreachable;

    // The ask function of a walk over this tree; each query asked is kept in Queries.
    TTraceAsk Ask();
    std::vector<TTraceQuery> Queries;

private:
    std::vector<FakeZone> zones_;
};

}  // namespace quenvar::testing
