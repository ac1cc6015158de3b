/*
 * Follows DNS referrals from the root servers down to the name asked, recording every step in a
 * TTraceResult. The root's servers come from the settings or a priming reply; then a loop asks one
 * zone's servers in a single round, reads the conclusion, and moves to the child zone, restarts at
 * an alias or ends. Name servers outside the delegated zone without usable glue are looked up by
 * the same loop, called recursively one level deeper. All levels share the known zones, finished
 * lookups, permitted addresses and counters. Failures of one branch are returned to its caller,
 * while a TWalkStopped ends the whole walk.
 */
#include "TraceWalk.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <arpa/inet.h>

#include "Exceptions.h"
#include "IdQuenvar.h"
#include "Interrupt.h"
#include "QuotedText.h"
#include "TraceMessage.h"
#include "TraceProblems.h"
#include "TraceStep.h"

namespace quenvar {

namespace {

// Only tells the two families apart, by the colon that IPv6 text has and IPv4 text lacks; it does
// not check that the text is an address.
bool IsIPv6(const std::string& address) { return address.find(':') != std::string::npos; }

// Whether text is an IPv4 or IPv6 address, so that asking it needs no name lookup.
bool IsNumericAddress(const std::string& text) {
    // Sixteen bytes fit the larger form, IPv6. inet_pton returns 1 only for text it could parse,
    // and 0 or -1 otherwise, hence the comparison with 1.
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, text.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

std::string ServerText(const TTraceServer& server) {
    return server.Name.empty() ? server.Address : server.Name + " (" + server.Address + ")";
}

// A bound reached, or the priming server of no use: the walk ends at once.
struct TWalkStopped {
    TTraceErrorKind Kind;
    std::string Text;
};

// How a walk to one name ended.
struct TWalkEnd {
    // An end counts as failed until Walk sets another status; Failed() relies on this default and
    // leaves Status alone.
    TTraceStatus Status = TTraceStatus::Failed;
    std::uint16_t RCode = 0;
    TTraceErrorKind ErrorKind = TTraceErrorKind::None;
    std::string Error;
    // Index into the result's Steps, or -1 when no step can be named.
    int FinalStep = -1;
    std::vector<TTraceRecord> Answer;
};

// Returned rather than thrown, so that LookUp can note one name server as not found while
// ServersOf goes on with the others. ServersOf leaves step at -1, and Walk fills in the index of
// the referral.
TWalkEnd Failed(TTraceErrorKind kind, std::string text, int step = -1) {
    TWalkEnd end;
    end.ErrorKind = kind;
    end.Error = std::move(text);
    end.FinalStep = step;
    return end;
}

// One object serves one walk: its maps and counters are never reset. It holds settings, ask and
// result by reference, so they must outlive it, and what was recorded in result stays there when
// an exception ends the walk.
class TWalk {
public:
    TWalk(const TTraceSettings& settings, const TTraceAsk& ask, TTraceResult& result)
        : settings_(settings), ask_(ask), result_(result) {}

    void Run(const TTraceQuestion& question);

private:
    bool Wanted(const std::string& address) const {
        if (settings_.Family == TTraceFamily::IPv4) return !IsIPv6(address);
        if (settings_.Family == TTraceFamily::IPv6) return IsIPv6(address);
        return true;
    }
    // The order matters to LookUp when both families are wanted: the first type that fails
    // supplies the error kept, and a loop met on A spares the AAAA question.
    std::vector<std::uint16_t> AddressTypes() const {
        if (settings_.Family == TTraceFamily::IPv4) return {tracetype::A};
        if (settings_.Family == TTraceFamily::IPv6) return {tracetype::AAAA};
        return {tracetype::A, tracetype::AAAA};
    }
    // Must be called before an address is put into a query, since SendRound throws on an address
    // that is not in allowed_.
    void Allow(const std::string& address) { allowed_.insert(address); }

    void StartAtRootServers();
    void Prime();
    // The addresses of the root servers named that have none in roots yet,
    // asked of the priming server (RD set, as of a resolver) in one round.
    void AddressesFromPrimingServer(const TTraceServer& server, const std::vector<std::string>& names,
                                    std::vector<TTraceServer>& roots);
    std::vector<TTraceExchange> SendRound(const std::vector<TTraceQuery>& queries);
    std::size_t AskZone(const std::string& zone, const TTraceQuestion& question, TTraceStepKind kind,
                        const std::string& forZone, std::size_t depth);
    std::string DeepestKnown(const std::string& name) const;
    TWalkEnd Walk(TTraceQuestion question, TTraceStepKind kind, const std::string& forZone, std::size_t depth);
    // The addresses of a delegation's name servers: its glue of the family
    // asked, and lookups for those outside the zone without any. When none
    // is found, failure says why.
    std::vector<TTraceServer> ServersOf(const TTraceDelegation& delegation, std::size_t depth, TWalkEnd& failure);
    TTraceNameServerLookup LookUp(const std::string& name, const std::string& zone, std::size_t depth);
    std::string LoopText(const std::string& name) const;

    const TTraceSettings& settings_;
    const TTraceAsk& ask_;
    TTraceResult& result_;
    std::map<std::string, std::vector<TTraceServer>> known_;  // zones whose servers' addresses are known
    std::set<std::string> checked_;                          // zones asked for their NS and SOA already
    std::set<std::string> allowed_;                          // every address that may be asked
    std::vector<std::string> lookupStack_;                   // name servers being looked up, outermost first
    std::map<std::string, TTraceNameServerLookup> lookedUp_;  // finished lookups by name
    // Counts AskZone calls over the whole walk, nested lookups included; asking the same zone
    // again counts again.
    std::size_t zoneSteps_ = 0;
};

void TWalk::StartAtRootServers() {
    std::vector<TTraceServer> roots;
    for (const TRootServer& root : settings_.RootServers) {
        std::vector<std::string> addresses = root.IPv4;
        addresses.insert(addresses.end(), root.IPv6.begin(), root.IPv6.end());
        for (const std::string& address : addresses) {
            if (!Wanted(address)) continue;
            roots.push_back({TraceName(root.Name), address});
            Allow(address);
        }
    }
    if (roots.empty()) throw TWalkStopped{TTraceErrorKind::NoAddresses, "no root server has an address of the family asked"};
    if (roots.size() > TraceMaxAddressesPerZone)
        throw TWalkStopped{TTraceErrorKind::TooManyAddresses,
                           "the root servers have " + std::to_string(roots.size()) + " addresses, more than the " +
                               std::to_string(TraceMaxAddressesPerZone) + " a zone may have"};
    // Walk needs this entry: DeepestKnown falls back to "." and AskZone reads the servers with
    // at(), which throws when the zone is absent.
    known_["."] = roots;
}

// Fills gaps left by the priming reply. A name that already has one address in roots is skipped,
// even if its other family is missing; a name without any is asked for each wanted type.
void TWalk::AddressesFromPrimingServer(const TTraceServer& server, const std::vector<std::string>& names,
                                       std::vector<TTraceServer>& roots) {
    std::vector<TTraceQuery> queries;
    for (const std::string& name : names) {
        if (std::any_of(roots.begin(), roots.end(), [&](const TTraceServer& s) { return s.Name == name; })) continue;
        // Limits how many queries a long list of NS names can cause; names past the limit are left
        // out. With both families a name adds two queries, so MaxRootHintServers names fit; with
        // one family, twice as many.
        if (queries.size() >= 2 * MaxRootHintServers) break;
        for (std::uint16_t type : AddressTypes()) queries.push_back({server, {name, type, 1}, true});
    }
    if (queries.empty()) return;
    for (TTraceExchange& exchange : SendRound(queries)) {
        // The exchanges of this round answer different questions, so each gets a step of its own:
        // ConcludeStep compares replies to one question only.
        TTraceStep lookup;
        lookup.Kind = TTraceStepKind::Priming;
        lookup.Zone = ".";
        lookup.Question = exchange.Question;
        lookup.Asked = {std::move(exchange)};
        ConcludeStep(lookup, false);
        // Duplicates are judged by address, not by name, so an address given for two names is kept
        // under the first and asked once per round.
        for (const TTraceRecord& record : lookup.Answer)
            if (!record.Address.empty() && record.Type == lookup.Question.Type && Wanted(record.Address) &&
                std::none_of(roots.begin(), roots.end(), [&](const TTraceServer& s) { return s.Address == record.Address; })) {
                roots.push_back({lookup.Question.Name, record.Address});
                Allow(record.Address);
            }
        result_.Steps.push_back(std::move(lookup));
    }
}

void TWalk::Prime() {
    const TTraceServer server{"", settings_.PrimingServer};
    Allow(server.Address);
    TTraceStep step;
    step.Kind = TTraceStepKind::Priming;
    step.Zone = ".";
    step.Question = {".", tracetype::NS, 1};
    // The round holds a single query, which is why the code below may use front() as the one
    // exchange of this step.
    step.Asked = SendRound({{server, step.Question, true}});
    ConcludeStep(step, false);
    std::vector<TTraceServer> roots;
    std::string why = "it gave no reply";
    if (step.ChosenReply >= 0) {
        // Parsed again because the step's reading does not carry the additional section, where the
        // addresses of the root servers are expected.
        const TTraceMessage message = ReadTraceMessage(step.Asked.front().Reply);
        std::vector<std::string> names;
        for (const TTraceRecord& record : message.Answer)
            if (record.Type == tracetype::NS && record.Owner == "." &&
                std::find(names.begin(), names.end(), record.Target) == names.end())
                names.push_back(record.Target);
        // Additional records count only when their owner is one of the NS targets. Going through
        // the names first keeps roots in the order of the NS records.
        for (const std::string& name : names)
            for (const TTraceRecord& record : message.Additional)
                if (record.Owner == name && !record.Address.empty() && Wanted(record.Address) &&
                    std::none_of(roots.begin(), roots.end(), [&](const TTraceServer& s) { return s.Address == record.Address; })) {
                    roots.push_back({name, record.Address});
                    Allow(record.Address);
                }
        why = names.empty() ? "its reply holds no NS records of \".\""
                            : "it gives no address of the family asked for the root servers";
        // Stored before the address queries, so that Steps keeps the order in which things were
        // asked. The step is moved away here and must not be read afterwards.
        result_.Steps.push_back(std::move(step));
        AddressesFromPrimingServer(server, names, roots);
    } else {
        // An empty Reply keeps the default words. Otherwise the reply is read once more for its
        // reason, which has to happen before the step is moved into the result.
        if (!step.Asked.front().Reply.empty())
            why = "its reply cannot be used: " + ReadServerReply(".", step.Question, step.Asked.front(), false).LameWords;
        result_.Steps.push_back(std::move(step));
    }
    if (roots.empty())
        throw TWalkStopped{TTraceErrorKind::PrimingFailed,
                           "priming server " + settings_.PrimingServer + " gave no root servers: " + why};
    if (roots.size() > TraceMaxAddressesPerZone)
        throw TWalkStopped{TTraceErrorKind::TooManyAddresses,
                           "the priming answer gives " + std::to_string(roots.size()) + " root server addresses, more than " +
                               std::to_string(TraceMaxAddressesPerZone)};
    known_["."] = roots;
}

std::vector<TTraceExchange> TWalk::SendRound(const std::vector<TTraceQuery>& queries) {
    // Checked before sending, and the round is refused whole. Were the bound 100 with 95 sent, a
    // round of 5 would go out, but one of 6 would send nothing.
    if (result_.QueriesSent + queries.size() > TraceMaxQueries)
        throw TWalkStopped{TTraceErrorKind::TooManyQueries,
                           "the walk would send more than " + std::to_string(TraceMaxQueries) + " queries"};
    // A std::logic_error is not among the exceptions Run catches, so a broken address rule or
    // exchange count leaves the walk as an exception instead of becoming a failed result.
    for (const TTraceQuery& query : queries)
        if (!allowed_.contains(query.Server.Address))
            throw std::logic_error("trace: " + query.Server.Address +
                                   " came from no root hint, priming answer, glue or name server lookup");
    std::vector<TTraceExchange> exchanges = ask_(queries);
    result_.QueriesSent += queries.size();
    // Callers match exchanges to queries by position, so another count would put replies under the
    // wrong question.
    if (exchanges.size() != queries.size()) throw std::logic_error("trace: a round gave back another number of exchanges");
    return exchanges;
}

std::size_t TWalk::AskZone(const std::string& zone, const TTraceQuestion& question, TTraceStepKind kind,
                           const std::string& forZone, std::size_t depth) {
    // Incremented first: the call numbered TraceMaxZoneCuts still runs and the next one stops the
    // walk, also when it comes from a nested lookup.
    if (++zoneSteps_ > TraceMaxZoneCuts)
        throw TWalkStopped{TTraceErrorKind::TooManyZoneCuts,
                           "the walk would ask more than " + std::to_string(TraceMaxZoneCuts) + " zones"};
    const std::vector<TTraceServer>& servers = known_.at(zone);
    const bool check = !checked_.contains(zone);
    std::vector<TTraceQuery> queries;
    // The question's own queries must come first, one per server, because the exchanges are split
    // below at servers.size().
    for (const TTraceServer& server : servers) queries.push_back({server, question, false});
    // The zone's NS and SOA at every server, in the same round: the serial
    // is asked even where the answers agree, since a server that stopped
    // taking the zone's changes often still gives the same answer for the
    // name asked. A question for either is its own check.
    if (check)
        for (const std::uint16_t type : {tracetype::NS, tracetype::SOA}) {
            const TTraceQuestion checkQuestion{zone, type, 1};
            if (question == checkQuestion) continue;
            for (const TTraceServer& server : servers) queries.push_back({server, checkQuestion, false});
        }
    std::vector<TTraceExchange> exchanges = SendRound(queries);

    TTraceStep step;
    step.Kind = kind;
    step.ForZone = forZone;
    step.Depth = depth;
    step.Zone = zone;
    step.Question = question;
    // With two servers and an A question on the first visit, six queries go out: exchanges 0 and 1
    // become Asked, 2 to 5 Checks. If the question is the zone's own NS, four go out and two are
    // Checks. On later visits Checks is empty.
    step.Asked.assign(exchanges.begin(), exchanges.begin() + static_cast<std::ptrdiff_t>(servers.size()));
    step.Checks.assign(exchanges.begin() + static_cast<std::ptrdiff_t>(servers.size()), exchanges.end());
    ConcludeStep(step);
    if (check) checked_.insert(zone);
    result_.Steps.push_back(std::move(step));
    // An index rather than a reference, since later steps appended to the vector may move its
    // elements.
    return result_.Steps.size() - 1;
}

std::string TWalk::DeepestKnown(const std::string& name) const {
    std::string deepest = ".";
    for (const auto& [zone, servers] : known_)
        if (IsAtOrBelow(name, zone) && TraceLabels(zone).size() > TraceLabels(deepest).size()) deepest = zone;
    return deepest;
}

std::string TWalk::LoopText(const std::string& name) const {
    std::string chain;
    // Starts at the first occurrence of name, leaving out the outer lookups that merely led into
    // the loop. A stack of ns.x., ns.a., ns.b. and the name ns.a. give "ns.a. -> ns.b. -> ns.a.".
    // The name must be on the stack.
    const auto from = std::find(lookupStack_.begin(), lookupStack_.end(), name);
    for (auto it = from; it != lookupStack_.end(); ++it) chain += *it + " -> ";
    return "loop in the referrals: the address of each name server is only found through another's zone (" + chain +
           name + ")";
}

// Finds a name server's addresses by a walk of its own for each wanted type. A finished lookup is
// reused first, then a loop or too great a depth is refused without a query. Every way of
// returning also appends the lookup to the result.
TTraceNameServerLookup TWalk::LookUp(const std::string& name, const std::string& zone, std::size_t depth) {
    TTraceNameServerLookup lookup;
    if (const auto known = lookedUp_.find(name); known != lookedUp_.end()) {
        // The reused copy is recorded again under the zone that needs it now. Its addresses were
        // allowed when the lookup first finished.
        lookup = known->second;
        lookup.Zone = zone;
        result_.Lookups.push_back(lookup);
        return lookup;
    }
    lookup.Zone = zone;
    lookup.Name = name;
    if (std::find(lookupStack_.begin(), lookupStack_.end(), name) != lookupStack_.end()) {
        lookup.ErrorKind = TTraceErrorKind::ReferralLoop;
        lookup.Error = LoopText(name);
        result_.Lookups.push_back(lookup);
        return lookup;
    }
    // The main walk has depth 0 and its name server lookups depth 1; a lookup at exactly
    // TraceMaxLookupDepth still runs.
    if (depth > TraceMaxLookupDepth) {
        lookup.ErrorKind = TTraceErrorKind::TooDeep;
        lookup.Error = "name server lookups nested deeper than " + std::to_string(TraceMaxLookupDepth) +
                       " levels, at " + name;
        result_.Lookups.push_back(lookup);
        return lookup;
    }
    // The name stays on the stack while its walks run, so a nested lookup that needs it again is
    // recognised as a loop.
    lookupStack_.push_back(name);
    bool allNoData = true;
    bool nxDomain = false;
    bool structural = false;
    for (std::uint16_t type : AddressTypes()) {
        const TWalkEnd end = Walk({name, type, 1}, TTraceStepKind::NameServerLookup, zone, depth);
        for (const TTraceRecord& record : end.Answer)
            if (!record.Address.empty() &&
                std::find(lookup.Addresses.begin(), lookup.Addresses.end(), record.Address) == lookup.Addresses.end())
                lookup.Addresses.push_back(record.Address);
        if (end.Status == TTraceStatus::NxDomain) nxDomain = true;
        if (end.Status != TTraceStatus::NoData && end.Status != TTraceStatus::Answer) allNoData = false;
        if (end.Status == TTraceStatus::Failed || end.Status == TTraceStatus::NoReply) {
            if (lookup.ErrorKind == TTraceErrorKind::None) {
                lookup.ErrorKind = end.ErrorKind;
                lookup.Error = end.Error;
                lookup.Status = end.Status;
            }
            // A loop or a depth bound comes back the same for every type.
            structural = end.ErrorKind == TTraceErrorKind::ReferralLoop || end.ErrorKind == TTraceErrorKind::TooDeep;
            // Asking the other type would take the same path into the same loop or bound, so the
            // remaining types are skipped.
            if (structural) break;
        }
        // NXDOMAIN concerns the name and not the type, so no other type can exist there either.
        if (nxDomain) break;
    }
    lookupStack_.pop_back();
    for (const std::string& address : lookup.Addresses) Allow(address);
    // Any address found outweighs a failure of the other type, whose error is cleared. Failing
    // that, NXDOMAIN also outweighs an earlier failure. If A failed and AAAA merely had no data,
    // the failure stands.
    if (!lookup.Addresses.empty()) {
        lookup.Status = TTraceStatus::Answer;
        lookup.ErrorKind = TTraceErrorKind::None;
        lookup.Error.clear();
    } else if (nxDomain) {
        lookup.Status = TTraceStatus::NxDomain;
        lookup.ErrorKind = TTraceErrorKind::None;
        lookup.Error.clear();
    } else if (allNoData) {
        lookup.Status = TTraceStatus::NoData;
    }
    // A loop or depth failure depends on which lookups were open at that moment. Keeping it would
    // deny the name to a later lookup that could reach it by a shorter path.
    if (!structural) lookedUp_[name] = lookup;
    result_.Lookups.push_back(lookup);
    return lookup;
}

// Leaves failure untouched when it returns servers; an empty result always comes with failure
// filled in.
std::vector<TTraceServer> TWalk::ServersOf(const TTraceDelegation& delegation, std::size_t depth, TWalkEnd& failure) {
    std::vector<TTraceServer> servers;
    const auto add = [&](const std::string& name, const std::string& address) {
        if (!Wanted(address)) return;
        Allow(address);
        if (std::none_of(servers.begin(), servers.end(), [&](const TTraceServer& s) { return s.Address == address; }))
            servers.push_back({name, address});
    };
    std::vector<TTraceNameServerLookup> failed;
    for (const TTraceNameServer& server : delegation.NameServers) {
        // Only glue of the wanted family counts: in an IPv4 walk, a server with nothing but IPv6
        // glue is still looked up.
        const bool glued = std::any_of(server.Glue.begin(), server.Glue.end(), [&](const std::string& a) { return Wanted(a); });
        for (const std::string& address : server.Glue) add(server.Name, address);
        // A server named inside the delegated zone is not looked up without glue: finding its
        // address would need the very zone whose servers are being sought.
        if (glued || server.InsideZone) continue;
        const TTraceNameServerLookup lookup = LookUp(server.Name, delegation.Zone, depth + 1);
        for (const std::string& address : lookup.Addresses) add(server.Name, address);
        if (lookup.Addresses.empty()) failed.push_back(lookup);
    }
    if (servers.size() > TraceMaxAddressesPerZone)
        throw TWalkStopped{TTraceErrorKind::TooManyAddresses,
                           delegation.Zone + " has " + std::to_string(servers.size()) + " name server addresses, more than the " +
                               std::to_string(TraceMaxAddressesPerZone) + " a zone may have"};
    if (servers.empty()) {
        // A loop or depth bound is passed on under its own kind, because the LookUp further out
        // tests for these kinds to stop early and not keep its result. Other causes become
        // NoAddresses.
        for (const TTraceNameServerLookup& lookup : failed)
            if (lookup.ErrorKind == TTraceErrorKind::ReferralLoop || lookup.ErrorKind == TTraceErrorKind::TooDeep) {
                failure = Failed(lookup.ErrorKind, lookup.Error);
                return servers;
            }
        failure = Failed(TTraceErrorKind::NoAddresses,
                         "no name server of " + delegation.Zone + " has an address that could be found");
    }
    return servers;
}

// The question is taken by value because an alias replaces its name. The loop's continue
// statements belong to the for, not the switch: each asks again with a new zone or name.
TWalkEnd TWalk::Walk(TTraceQuestion question, TTraceStepKind kind, const std::string& forZone, std::size_t depth) {
    std::set<std::string> followed{question.Name};
    std::size_t aliases = 0;
    std::string zone = DeepestKnown(question.Name);
    for (;;) {
        const std::size_t index = AskZone(zone, question, kind, forZone, depth);
        const int stepIndex = static_cast<int>(index);
        // A copy, not a reference: ServersOf may run nested walks that append to Steps and
        // reallocate it while delegation is still in use.
        const TTraceStep step = result_.Steps[index];
        switch (step.Conclusion) {
            case TTraceConclusion::Referral: {
                const TTraceDelegation& delegation = *step.Referral;
                // The zone may already be known from a nested lookup or from before an alias; its
                // servers are then reused without new lookups.
                if (!known_.contains(delegation.Zone)) {
                    TWalkEnd failure;
                    std::vector<TTraceServer> servers = ServersOf(delegation, depth, failure);
                    if (servers.empty()) {
                        failure.FinalStep = stepIndex;
                        return failure;
                    }
                    known_[delegation.Zone] = std::move(servers);
                }
                zone = delegation.Zone;
                continue;
            }
            case TTraceConclusion::Alias:
                if (++aliases > TraceMaxAliasSteps)
                    return Failed(TTraceErrorKind::TooManyAliases,
                                  "more than " + std::to_string(TraceMaxAliasSteps) + " CNAME or DNAME steps from " +
                                      *followed.begin(),
                                  stepIndex);
                // The set starts with the name first asked, so an alias back to it is caught too.
                // For a. to b. to a., the second insert of a. fails and the walk ends.
                if (!followed.insert(step.AliasTarget).second)
                    return Failed(TTraceErrorKind::AliasLoop,
                                  "CNAME or DNAME loop: " + step.AliasTarget + " was followed before", stepIndex);
                question.Name = step.AliasTarget;
                // The alias may lie in another part of the tree, so the walk restarts from the
                // deepest zone known above the new name.
                zone = DeepestKnown(question.Name);
                continue;
            case TTraceConclusion::Answer:
            case TTraceConclusion::NoData:
            case TTraceConclusion::NxDomain: {
                TWalkEnd end;
                end.Status = step.Conclusion == TTraceConclusion::Answer   ? TTraceStatus::Answer
                             : step.Conclusion == TTraceConclusion::NoData ? TTraceStatus::NoData
                                                                           : TTraceStatus::NxDomain;
                end.RCode = step.Conclusion == TTraceConclusion::NxDomain ? tracercode::NxDomain : tracercode::NoError;
                end.FinalStep = stepIndex;
                // Narrowed to the records that answer the question, since LookUp takes every
                // address in Answer as one of the name server's.
                end.Answer = AnsweringRecords(step.Zone, step.Question, step.Answer);
                return end;
            }
            case TTraceConclusion::Failure: {
                std::string why;
                // Silent where it could be asked at all: a plain lookup's time-out.
                std::size_t silent = 0;
                std::size_t unreachable = 0;
                for (const TTraceExchange& exchange : step.Asked) {
                    // The step's conclusion does not say why each server was of no use, so each
                    // reply is read again for its words.
                    const TTraceReading reading = ReadServerReply(zone, step.Question, exchange);
                    why += (why.empty() ? "" : "; ") + ServerText(exchange.Server) + " " + reading.LameWords;
                    if (exchange.Unreachable) ++unreachable;
                    else if (reading.Lame == TTraceProblemKind::LameTimeout) ++silent;
                }
                // Of three servers, two timed out and one unreachable count as all silent and give
                // NoReply. Three unreachable ones do not, as at least one must have been asked in
                // vain; one REFUSED among them also leaves Failed.
                const bool allSilent = silent > 0 && silent + unreachable == step.Asked.size();
                TWalkEnd end = Failed(TTraceErrorKind::NoUsableServer,
                                      "no server of " + zone + " gave a usable reply: " + why, stepIndex);
                if (allSilent) end.Status = TTraceStatus::NoReply;
                return end;
            }
        }
    }
}

void TWalk::Run(const TTraceQuestion& question) {
    result_.Question = {TraceName(question.Name), question.Type, question.Class};
    try {
        if (settings_.PrimingServer.empty()) {
            StartAtRootServers();
        } else {
            Prime();
        }
        // Either start above has filled known_["."] or thrown, so the walk has servers to begin
        // with.
        const TWalkEnd end = Walk(result_.Question, TTraceStepKind::Main, "", 0);
        result_.Status = end.Status;
        result_.RCode = end.RCode;
        result_.ErrorKind = end.ErrorKind;
        result_.Error = end.Error;
        result_.FinalStep = end.FinalStep;
    } catch (const TWalkStopped& stopped) {
        // No single step explains a stop, so FinalStep is -1; the steps and lookups recorded up to
        // then remain in the result.
        result_.Status = TTraceStatus::Failed;
        result_.ErrorKind = stopped.Kind;
        result_.Error = stopped.Text;
        result_.FinalStep = -1;
    } catch (const EInterrupted&) {
        result_.Status = TTraceStatus::Failed;
        result_.ErrorKind = TTraceErrorKind::Interrupted;
        result_.Error = "interrupted";
        result_.FinalStep = -1;
    }
}

}  // namespace

TTraceResult WalkFromRoot(const TTraceSettings& settings, const TTraceQuestion& question, const TTraceAsk& ask) {
    CheckNameText(question.Name);
    // Checked before anything is sent, so that a host name is refused here instead of needing a
    // lookup outside the trace.
    if (!settings.PrimingServer.empty() && !IsNumericAddress(settings.PrimingServer))
        throw EIdInputRefused("the priming server of a trace must be an address: " + QuotedText(settings.PrimingServer));
    TTraceResult result;
    TWalk(settings, ask, result).Run(question);
    // Runs after the walk has ended in whatever way, so a failed or interrupted trace is searched
    // for problems in the steps it did record.
    result.Problems = FindTraceProblems(result, settings.Family);
    return result;
}

}  // namespace quenvar
