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

// The step's exchanges that asked for its zone's records of type (NS, SOA):
// its checks, or its own question when that is the one.
std::vector<const TTraceExchange*> ZoneExchangesOf(const TTraceStep& step, std::uint16_t type) {
    const TTraceQuestion question{step.Zone, type, 1};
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

// The serial that each server of a step's zone gave in its SOA, by address;
// servers without a usable SOA answer are left out.
using TSerials = std::map<std::string, std::uint32_t>;

TSerials SerialsOf(const TTraceStep& step) {
    TSerials serials;
    const TTraceQuestion question{step.Zone, tracetype::SOA, 1};
    for (const TTraceExchange* exchange : ZoneExchangesOf(step, tracetype::SOA)) {
        const TTraceReading reading = ReadServerReply(step.Zone, question, *exchange);
        if (reading.Lame || reading.Conclusion != TTraceConclusion::Answer) continue;
        for (const TTraceRecord& record : reading.Answer)
            if (record.Type == tracetype::SOA && record.Owner == step.Zone)
                serials.emplace(exchange->Server.Address, record.Serial);
    }
    return serials;
}

// The zones' serials, from the step that asked each zone's SOA: its first visit.
std::map<std::string, TSerials> SerialsByZone(const TTraceResult& result) {
    std::map<std::string, TSerials> zones;
    for (const TTraceStep& step : result.Steps)
        if (step.Kind != TTraceStepKind::Priming && !ZoneExchangesOf(step, tracetype::SOA).empty())
            zones.emplace(step.Zone, SerialsOf(step));
    return zones;
}

// Whether the serials explain why servers split into sides (an address and
// the side it took): every server of the split gave a serial, and those of
// one serial all took one side. Servers of one serial that disagree with
// each other are a fault that an older copy does not explain.
bool SerialsExplain(const TSerials& serials, const std::vector<std::pair<std::string, std::size_t>>& sides) {
    std::map<std::uint32_t, std::set<std::size_t>> sidesOfSerial;
    for (const auto& [address, side] : sides) {
        const auto serial = serials.find(address);
        if (serial == serials.end()) return false;
        sidesOfSerial[serial->second].insert(side);
    }
    return sidesOfSerial.size() > 1 && std::all_of(sidesOfSerial.begin(), sidesOfSerial.end(),
                                                   [](const auto& serial) { return serial.second.size() == 1; });
}

// The servers of one zone that do not say the same: serials first, flagged
// whether the answers differ or not; where an older copy of the zone
// explains answers or NS sets that differ, the serials stand for them.
void FindDisagreement(const TTraceResult& result, TProblemList& problems) {
    const std::map<std::string, TSerials> zoneSerials = SerialsByZone(result);
    for (const TTraceStep& step : result.Steps) {
        if (step.Kind == TTraceStepKind::Priming) continue;
        const auto known = zoneSerials.find(step.Zone);
        const TSerials noSerials;
        const TSerials& serialOf = known == zoneSerials.end() ? noSerials : known->second;
        std::map<std::uint32_t, std::vector<TTraceServer>> serials;
        for (const TTraceExchange* check : ZoneExchangesOf(step, tracetype::SOA))
            if (const auto serial = serialOf.find(check->Server.Address); serial != serialOf.end())
                serials[serial->second].push_back(check->Server);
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
        }
        std::map<std::vector<std::string>, std::vector<TTraceServer>> nsSets;
        for (const TTraceExchange* check : ZoneExchangesOf(step, tracetype::NS))
            if (const std::optional<TOwnNs> own = OwnNsOf(step.Zone, *check)) nsSets[own->Names].push_back(check->Server);
        std::vector<std::pair<std::string, std::size_t>> nsSides;
        std::size_t side = 0;
        for (const auto& [names, at] : nsSets) {
            for (const TTraceServer& server : at) nsSides.emplace_back(server.Address, side);
            ++side;
        }
        const bool nsSetsDiffer = nsSets.size() > 1;
        if (nsSetsDiffer && !SerialsExplain(serialOf, nsSides)) {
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
        std::vector<std::pair<std::string, std::size_t>> replySides;
        for (const TTraceReplyGroup& group : step.Groups) {
            if (ReadServerReply(step.Zone, step.Question, step.Asked[group.Members.front()]).Lame) continue;
            std::vector<std::string> who;
            for (std::size_t member : group.Members) {
                who.push_back(ServerText(step.Asked[member].Server));
                servers.push_back(step.Asked[member].Server);
                replySides.emplace_back(step.Asked[member].Server.Address, groups.size());
            }
            groups.push_back("[" + Joined(who) + "]");
        }
        // Replies to the zone's own NS that differ are told as NS sets that differ.
        const bool nsQuestion = step.Question == TTraceQuestion{step.Zone, tracetype::NS, 1};
        if (groups.size() > 1 && !(nsQuestion && nsSetsDiffer) && !SerialsExplain(serialOf, replySides))
            problems.Add(TTraceProblemKind::AnswersDiffer, step.Zone, "",
                         "the servers of " + step.Zone + " give " + std::to_string(groups.size()) +
                             " different replies to " + step.Question.Name + " " + TraceTypeText(step.Question.Type) +
                             ": " + Joined(groups, " "),
                         servers);
    }
}

// The zone's own NS answer, from the first step at the zone that asked for it.
std::optional<TOwnNs> OwnNsOfZone(const TTraceResult& result, const std::string& zone) {
    for (const TTraceStep& step : result.Steps) {
        if (step.Zone != zone || step.Kind == TTraceStepKind::Priming) continue;
        for (const TTraceExchange* check : ZoneExchangesOf(step, tracetype::NS))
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
