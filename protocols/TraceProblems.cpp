#include "TraceProblems.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "Exceptions.h"
#include "TraceMessage.h"
#include "TraceStep.h"

namespace quenvar {

namespace {

bool IsIPv6(const std::string& address) { return address.find(':') != std::string::npos; }

std::string ServerText(const TTraceServer& server) {
    return server.Name.empty() ? server.Address : server.Name + " (" + server.Address + ")";
}

std::string Joined(const std::vector<std::string>& words, const std::string& between = ", ") {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

std::string FamilyWords(TTraceFamily family) {
    if (family == TTraceFamily::IPv4) return "no IPv4 address";
    if (family == TTraceFamily::IPv6) return "no IPv6 address";
    return "no address";
}

// The problems found so far, one per kind, zone, name server and words;
// "{servers}" in a text stands for the servers it concerns, filled in at the end.
class TProblemList {
public:
    void Add(TTraceProblemKind kind, const std::string& zone, const std::string& nameServer, const std::string& text,
             const std::vector<TTraceServer>& servers = {}) {
        const auto key = std::make_tuple(kind, zone, nameServer, text);
        auto [at, fresh] = index_.emplace(key, problems_.size());
        if (fresh) problems_.push_back({kind, zone, {}, nameServer, text});
        TTraceProblem& problem = problems_[at->second];
        for (const TTraceServer& server : servers)
            if (std::find(problem.Servers.begin(), problem.Servers.end(), server) == problem.Servers.end())
                problem.Servers.push_back(server);
    }

    void DropWhere(TTraceProblemKind kind, const std::set<std::string>& zones) {
        std::erase_if(problems_, [&](const TTraceProblem& p) { return p.Kind == kind && zones.contains(p.Zone); });
        index_.clear();
        for (std::size_t i = 0; i < problems_.size(); ++i) {
            const TTraceProblem& p = problems_[i];
            index_.emplace(std::make_tuple(p.Kind, p.Zone, p.NameServer, p.Text), i);
        }
    }

    std::vector<TTraceProblem> Take() {
        for (TTraceProblem& problem : problems_) {
            std::vector<std::string> servers;
            for (const TTraceServer& server : problem.Servers) servers.push_back(ServerText(server));
            if (const std::size_t at = problem.Text.find("{servers}"); at != std::string::npos)
                problem.Text.replace(at, 9, Joined(servers));
        }
        return std::move(problems_);
    }

private:
    std::vector<TTraceProblem> problems_;
    std::map<std::tuple<TTraceProblemKind, std::string, std::string, std::string>, std::size_t> index_;
};

// The message of an exchange that came with a reply that reads; none otherwise.
std::optional<TTraceMessage> MessageOf(const TTraceExchange& exchange) {
    if (exchange.Reply.empty() || !exchange.Error.empty()) return std::nullopt;
    try {
        return ReadTraceMessage(exchange.Reply);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// The zone's own answer to "ZONE NS" at one of its servers, when it gave one.
struct TOwnNs {
    std::vector<std::string> Names;                           // sorted
    std::map<std::string, std::vector<std::string>> Addresses;  // of the names, from the additional section
};

std::optional<TOwnNs> OwnNsOf(const std::string& zone, const TTraceExchange& check) {
    const TTraceQuestion question{zone, tracetype::NS, 1};
    if (check.Question != question) return std::nullopt;
    const TTraceReading reading = ReadServerReply(zone, question, check);
    if (reading.Lame || reading.Conclusion != TTraceConclusion::Answer) return std::nullopt;
    const std::optional<TTraceMessage> message = MessageOf(check);
    if (!message) return std::nullopt;
    TOwnNs own;
    for (const TTraceRecord& record : message->Answer)
        if (record.Type == tracetype::NS && record.Owner == zone) own.Names.push_back(record.Target);
    std::sort(own.Names.begin(), own.Names.end());
    own.Names.erase(std::unique(own.Names.begin(), own.Names.end()), own.Names.end());
    for (const TTraceRecord& record : message->Additional)
        if ((record.Type == tracetype::A || record.Type == tracetype::AAAA) && !record.Address.empty())
            own.Addresses[record.Owner].push_back(record.Address);
    return own;
}

// The step's exchanges that asked for its zone's NS: its checks, or its own
// question when that is the zone's NS.
std::vector<const TTraceExchange*> NsExchangesOf(const TTraceStep& step) {
    const TTraceQuestion question{step.Zone, tracetype::NS, 1};
    std::vector<const TTraceExchange*> exchanges;
    for (const auto* list : {&step.Asked, &step.Checks})
        for (const TTraceExchange& exchange : *list)
            if (exchange.Question == question) exchanges.push_back(&exchange);
    return exchanges;
}

// Lame servers: every server asked whose reply is of no use for its zone.
void FindLame(const TTraceResult& result, TProblemList& problems) {
    for (const TTraceStep& step : result.Steps) {
        if (step.Kind == TTraceStepKind::Priming) continue;
        for (const TTraceExchange& exchange : step.Asked) {
            const TTraceReading reading = ReadServerReply(step.Zone, step.Question, exchange);
            if (!reading.Lame) continue;
            problems.Add(*reading.Lame, step.Zone, "", "{servers} " + reading.LameWords + ": lame for " + step.Zone,
                         {exchange.Server});
        }
    }
}

// The servers of one zone that do not say the same: serials first, since an
// older copy of the zone explains answers and NS sets that differ.
void FindDisagreement(const TTraceResult& result, TProblemList& problems) {
    std::set<std::string> serialZones;
    for (const TTraceStep& step : result.Steps) {
        if (step.Kind == TTraceStepKind::Priming) continue;
        std::map<std::uint32_t, std::vector<TTraceServer>> serials;
        std::map<std::vector<std::string>, std::vector<TTraceServer>> nsSets;
        for (const TTraceExchange& check : step.Checks) {
            if (check.Question != TTraceQuestion{step.Zone, tracetype::SOA, 1}) continue;
            const TTraceReading reading = ReadServerReply(step.Zone, check.Question, check);
            if (reading.Lame || reading.Conclusion != TTraceConclusion::Answer) continue;
            for (const TTraceRecord& record : reading.Answer)
                if (record.Type == tracetype::SOA && record.Owner == step.Zone)
                    serials[record.Serial].push_back(check.Server);
        }
        for (const TTraceExchange* check : NsExchangesOf(step))
            if (const std::optional<TOwnNs> own = OwnNsOf(step.Zone, *check)) nsSets[own->Names].push_back(check->Server);
        if (serials.size() > 1) {
            std::vector<std::string> parts;
            std::vector<TTraceServer> servers;
            for (auto it = serials.rbegin(); it != serials.rend(); ++it) {
                std::vector<std::string> at;
                for (const TTraceServer& server : it->second) at.push_back(ServerText(server));
                parts.push_back(std::to_string(it->first) + " at " + Joined(at));
                servers.insert(servers.end(), it->second.begin(), it->second.end());
            }
            problems.Add(TTraceProblemKind::SerialsDiffer, step.Zone, "",
                         "the servers of " + step.Zone + " serve different serials: " + Joined(parts, "; "), servers);
            serialZones.insert(step.Zone);
        }
        if (nsSets.size() > 1) {
            std::vector<std::string> parts;
            std::vector<TTraceServer> servers;
            for (const auto& [names, at] : nsSets) {
                std::vector<std::string> who;
                for (const TTraceServer& server : at) who.push_back(ServerText(server));
                parts.push_back(Joined(who) + " name " + Joined(names));
                servers.insert(servers.end(), at.begin(), at.end());
            }
            problems.Add(TTraceProblemKind::NsSetsDiffer, step.Zone, "",
                         "the servers of " + step.Zone + " give different NS sets: " + Joined(parts, "; "), servers);
        }
        std::vector<std::string> groups;
        std::vector<TTraceServer> servers;
        for (const TTraceReplyGroup& group : step.Groups) {
            if (ReadServerReply(step.Zone, step.Question, step.Asked[group.Members.front()]).Lame) continue;
            std::vector<std::string> who;
            for (std::size_t member : group.Members) {
                who.push_back(ServerText(step.Asked[member].Server));
                servers.push_back(step.Asked[member].Server);
            }
            groups.push_back("[" + Joined(who) + "]");
        }
        // Replies to the zone's own NS that differ are told as NS sets that differ.
        const bool nsQuestion = step.Question == TTraceQuestion{step.Zone, tracetype::NS, 1};
        if (groups.size() > 1 && !(nsQuestion && nsSets.size() > 1))
            problems.Add(TTraceProblemKind::AnswersDiffer, step.Zone, "",
                         "the servers of " + step.Zone + " give " + std::to_string(groups.size()) +
                             " different replies to " + step.Question.Name + " " + TraceTypeText(step.Question.Type) +
                             ": " + Joined(groups, " "),
                         servers);
    }
    problems.DropWhere(TTraceProblemKind::AnswersDiffer, serialZones);
    problems.DropWhere(TTraceProblemKind::NsSetsDiffer, serialZones);
}

// The zone's own NS answer, from the first step at the zone that asked for it.
std::optional<TOwnNs> OwnNsOfZone(const TTraceResult& result, const std::string& zone) {
    for (const TTraceStep& step : result.Steps) {
        if (step.Zone != zone || step.Kind == TTraceStepKind::Priming) continue;
        for (const TTraceExchange* check : NsExchangesOf(step))
            if (std::optional<TOwnNs> own = OwnNsOf(zone, *check)) return own;
    }
    return std::nullopt;
}

std::vector<std::string> OfFamily(const std::vector<std::string>& addresses, bool ipv6) {
    std::vector<std::string> chosen;
    for (const std::string& address : addresses)
        if (IsIPv6(address) == ipv6) chosen.push_back(address);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

// Each referral against the zone's own servers: the NS set, and the glue of
// the names inside the zone.
void FindDelegationFaults(const TTraceResult& result, TTraceFamily family, TProblemList& problems) {
    for (const TTraceStep& step : result.Steps) {
        if (step.Conclusion != TTraceConclusion::Referral || !step.Referral) continue;
        const TTraceDelegation& delegation = *step.Referral;
        const std::string& zone = delegation.Zone;
        const std::string from = step.Zone;
        for (const TTraceNameServer& server : delegation.NameServers) {
            if (!server.InsideZone) continue;
            const bool anyWanted =
                std::any_of(server.Glue.begin(), server.Glue.end(), [&](const std::string& address) {
                    return family == TTraceFamily::Any || IsIPv6(address) == (family == TTraceFamily::IPv6);
                });
            if (server.Glue.empty())
                problems.Add(TTraceProblemKind::MissingGlue, zone, server.Name,
                             "the referral from " + from + " gives no glue for " + server.Name +
                                 ", a name server inside " + zone);
            else if (!anyWanted)
                problems.Add(TTraceProblemKind::NameServerNoAddress, zone, server.Name,
                             "the name server " + server.Name + " has " + FamilyWords(family) +
                                 " in the referral from " + from);
        }
        const std::optional<TOwnNs> own = OwnNsOfZone(result, zone);
        if (!own) continue;
        std::vector<std::string> parentNames;
        for (const TTraceNameServer& server : delegation.NameServers) parentNames.push_back(server.Name);
        std::sort(parentNames.begin(), parentNames.end());
        if (parentNames != own->Names)
            problems.Add(TTraceProblemKind::ParentChildNsDiffer, zone, "",
                         "the NS set of " + zone + " at the parent " + from + " (" + Joined(parentNames) +
                             ") differs from the zone's own (" + Joined(own->Names) + ")");
        for (const TTraceNameServer& server : delegation.NameServers) {
            const auto childAddresses = own->Addresses.find(server.Name);
            if (!server.InsideZone || server.Glue.empty() || childAddresses == own->Addresses.end()) continue;
            for (const bool ipv6 : {false, true}) {
                const std::vector<std::string> child = OfFamily(childAddresses->second, ipv6);
                const std::vector<std::string> glue = OfFamily(server.Glue, ipv6);
                if (child.empty() || glue == child) continue;
                problems.Add(TTraceProblemKind::GlueDiffers, zone, server.Name,
                             "the glue for " + server.Name + " from " + from + " is " +
                                 (glue.empty() ? std::string("missing") : Joined(glue)) + ", the zone's own " +
                                 (ipv6 ? "AAAA" : "A") + " is " + Joined(child));
            }
        }
    }
}

// The name servers looked up that did not resolve.
void FindUnresolved(const TTraceResult& result, TTraceFamily family, TProblemList& problems) {
    for (const TTraceNameServerLookup& lookup : result.Lookups) {
        switch (lookup.Status) {
            case TTraceStatus::Answer:
                break;
            case TTraceStatus::NxDomain:
                problems.Add(TTraceProblemKind::NameServerUnresolvable, lookup.Zone, lookup.Name,
                             "the name server " + lookup.Name + " of " + lookup.Zone + " does not exist (NXDOMAIN)");
                break;
            case TTraceStatus::NoData:
                problems.Add(TTraceProblemKind::NameServerNoAddress, lookup.Zone, lookup.Name,
                             "the name server " + lookup.Name + " of " + lookup.Zone + " has " + FamilyWords(family));
                break;
            case TTraceStatus::NoReply:
            case TTraceStatus::Failed:
                // A loop or a depth bound ends the walk with its own words.
                if (lookup.ErrorKind == TTraceErrorKind::ReferralLoop || lookup.ErrorKind == TTraceErrorKind::TooDeep)
                    break;
                problems.Add(TTraceProblemKind::NameServerUnresolvable, lookup.Zone, lookup.Name,
                             "the address of the name server " + lookup.Name + " of " + lookup.Zone +
                                 " could not be found: " + lookup.Error);
                break;
        }
    }
}

}  // namespace

std::vector<TTraceProblem> FindTraceProblems(const TTraceResult& result, TTraceFamily family) {
    TProblemList problems;
    FindLame(result, problems);
    FindDisagreement(result, problems);
    FindDelegationFaults(result, family, problems);
    FindUnresolved(result, family, problems);
    return problems.Take();
}

}  // namespace quenvar
