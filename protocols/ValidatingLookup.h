#pragma once
// DNSSEC validation of a lookup's answer through the resolver that gave it,
// as a validating stub does: the answer was asked with DO and CD set, so that
// bogus data reach us instead of a SERVFAIL; then the DNSKEY and DS RRsets of
// each zone from the answer's signer up to the trust anchor's zone are asked
// of the same server, the same way, and the chain is judged by ValidateAnswer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DnssecChain.h"

namespace quenvar {

class TIdQuenvar;

// A resolver set up as the lookup's was (server, port, transport, waiting
// time, EDNS, connections); the validation sets the question, DO and CD.
using TResolverMaker = std::function<std::unique_ptr<TIdQuenvar>()>;

// The bounds of one validation, so that a resolver's replies cannot make it
// walk without end.
inline constexpr int MaxChainZones = 16;
inline constexpr int MaxChainQueries = 64;

// Sets up resolver so that its next lookup asks with DO and CD set, over EDNS.
void AskForDnssecRecords(TIdQuenvar& resolver);

// Validates the reply that answered holds (its Results and Header, for an
// error status the records that CollectErrorReplyRecords read) for name and
// type, against anchors, at now, asking the chain's records through
// resolvers that make gives; stores the verdict in answered.Validation and
// returns it. A chain's query that fails leaves its records out, and the
// verdict says what is missing.
TDnssecVerdict ValidateLookup(TIdQuenvar& answered, const std::string& name, std::uint16_t type,
                              const std::vector<TDnssecRecord>& anchors, std::int64_t now, const TResolverMaker& make);

}  // namespace quenvar
