/*
 * Turns the exchanges of one step into a verdict on the step. ConcludeStep has ReadServerReply
 * read each exchange, groups the readings by their key, ranks the groups by size and moves the
 * reading of the first group that is not lame into the step. ReadServerReply settles failed
 * exchanges itself and hands a reply that came through to ReadMessage, which weighs it against the
 * zone and the question. Names are compared as plain strings, so they must all be in the walk's
 * form. Nothing is kept between calls.
 */
#include "TraceStep.h"

#include <algorithm>
#include <map>
#include <set>

#include "Exceptions.h"

namespace quenvar {

namespace {

// Two digits for each byte, high half first: 0x0a gives "0a", so data that differ never give the
// same text.
std::string HexOf(const TBytes& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

// A record's part of a reply's key; names in data are compared decoded, since
// compression makes their bytes differ between servers.
std::string RecordKey(const TTraceRecord& record) {
    std::string key = record.Owner + " " + std::to_string(record.Type) + " " + std::to_string(record.Class) + " ";
    if (!record.Target.empty()) return key + record.Target;
    if (!record.Address.empty()) return key + record.Address;
    // The serial alone stands for an SOA here, so two SOA records of one owner and serial get the
    // same key even when their other data differ.
    if (record.Type == tracetype::SOA) return key + std::to_string(record.Serial);
    return key + HexOf(record.Data);
}

std::string RCodeWords(std::uint16_t rcode) {
    switch (rcode) {
        case tracercode::FormErr: return "FORMERR";
        case tracercode::ServFail: return "SERVFAIL";
        case tracercode::NxDomain: return "NXDOMAIN";
        case tracercode::NotImp: return "NOTIMP";
        case tracercode::Refused: return "REFUSED";
        case tracercode::NotAuth: return "NOTAUTH";
        default: return "RCODE " + std::to_string(rcode);
    }
}

// Passing the key on lets a lame reply that could be read still join a group; an empty key keeps
// the exchange out of the groups. Conclusion is not set, so a caller has to look at Lame first.
TTraceReading LameReading(TTraceProblemKind kind, std::string words, std::string key) {
    TTraceReading reading;
    reading.Lame = kind;
    reading.LameWords = std::move(words);
    reading.Key = std::move(key);
    return reading;
}

// For a question of type ANY a CNAME at the name is itself an answer, so the chain stops there and
// is not followed.
bool Answers(const TTraceRecord& record, const std::string& name, std::uint16_t type) {
    if (record.Owner != name) return false;
    return record.Type == type || type == tracetype::ANY;
}

// The name that a DNAME of owner to target makes of name, which is below owner.
std::string Substituted(const std::string& name, const std::string& owner, const std::string& target) {
    const std::string head = name.substr(0, name.size() - (owner == "." ? 1 : owner.size()));
    return target == "." ? head : head + target;
}

// Follows the CNAME and DNAME records of the answer from the question's name,
// within the zone asked (a server's records for names outside it are not
// taken): the name the answer leads to, and whether the answer holds its records.
struct TChain {
    // The last name reached: the question's own when no alias was followed, and possibly one
    // outside the zone.
    std::string Name;
    bool Answered = false;
};

TChain FollowAnswer(const std::string& zone, const std::vector<TTraceRecord>& answer, const TTraceQuestion& question) {
    TChain chain{question.Name, false};
    // Names already visited, so that a CNAME from a to b and another from b back to a end the
    // chain at b, unanswered.
    std::set<std::string> seen{chain.Name};
    // One round more than there are records: the last one looks for the answer after every record
    // has been followed once. The bound also ends a DNAME whose target lies below its owner, which
    // makes a longer, unseen name each time.
    for (std::size_t steps = 0; steps <= answer.size(); ++steps) {
        // Tested before the records are searched, so a name that has left the zone counts as
        // unanswered even when the reply holds its address.
        if (!IsAtOrBelow(chain.Name, zone)) return chain;
        if (std::any_of(answer.begin(), answer.end(),
                        [&](const TTraceRecord& r) { return Answers(r, chain.Name, question.Type); })) {
            chain.Answered = true;
            return chain;
        }
        std::string next;
        for (const TTraceRecord& record : answer) {
            if (record.Type == tracetype::CNAME && record.Owner == chain.Name) next = record.Target;
        }
        // A DNAME is tried only when no CNAME gave a next name, so an explicit alias at the name
        // comes first.
        if (next.empty()) {
            for (const TTraceRecord& record : answer)
                if (record.Type == tracetype::DNAME && record.Owner != chain.Name &&
                    IsAtOrBelow(chain.Name, record.Owner))
                    next = Substituted(chain.Name, record.Owner, record.Target);
        }
        if (next.empty() || !seen.insert(next).second) return chain;
        chain.Name = next;
    }
    return chain;
}

// The first SOA whatever its owner; a caller that needs the zone's own has to compare the owner
// itself.
std::optional<TTraceRecord> SoaOf(const std::vector<TTraceRecord>& authority) {
    for (const TTraceRecord& record : authority)
        if (record.Type == tracetype::SOA) return record;
    return std::nullopt;
}

// The referral of message to zone below: its NS records and the trusted glue.
TTraceDelegation DelegationOf(const TTraceMessage& message, const std::string& child, const std::string& zone) {
    TTraceDelegation delegation{child, {}};
    for (const TTraceRecord& record : message.Authority) {
        if (record.Type != tracetype::NS || record.Owner != child) continue;
        const bool known = std::any_of(delegation.NameServers.begin(), delegation.NameServers.end(),
                                       [&](const TTraceNameServer& n) { return n.Name == record.Target; });
        // A name server listed twice is kept once, and its InsideZone flag tells whether its name
        // lies at or below the child.
        if (!known) delegation.NameServers.push_back({record.Target, {}, IsAtOrBelow(record.Target, child)});
    }
    // In a referral from "test.", an address for "ns.other.test." is taken as glue, while one for
    // "ns.other.example." is passed over and leaves that server's Glue empty.
    for (TTraceNameServer& server : delegation.NameServers) {
        // Addresses the referring zone is not authoritative for are not taken.
        if (!IsAtOrBelow(server.Name, zone)) continue;
        for (const TTraceRecord& record : message.Additional) {
            if (record.Owner != server.Name || record.Address.empty()) continue;
            if (record.Type != tracetype::A && record.Type != tracetype::AAAA) continue;
            if (std::find(server.Glue.begin(), server.Glue.end(), record.Address) == server.Glue.end())
                server.Glue.push_back(record.Address);
        }
    }
    return delegation;
}

TTraceReading ReadMessage(const std::string& zone, const TTraceQuestion& question, const TTraceMessage& message,
                          bool judge) {
    TTraceReading reading;
    // Taken before any verdict, so that lame readings carry the key too and servers that refuse
    // alike form one group.
    reading.Key = ReplyKey(message);
    const std::uint16_t rcode = message.RCode;
    if (rcode == tracercode::Refused) return LameReading(TTraceProblemKind::LameRefused, "answered REFUSED", reading.Key);
    if (rcode == tracercode::ServFail)
        return LameReading(TTraceProblemKind::LameServerFailure, "answered SERVFAIL", reading.Key);
    if (rcode == tracercode::NotAuth) return LameReading(TTraceProblemKind::LameNotAuth, "answered NOTAUTH", reading.Key);
    // NXDOMAIN goes on with NOERROR, since it can still come with an answer or an alias that has
    // to be weighed first.
    if (rcode != tracercode::NoError && rcode != tracercode::NxDomain)
        return LameReading(TTraceProblemKind::LameOtherError, "answered " + RCodeWords(rcode), reading.Key);

    // Without judge a missing AA bit is overlooked, except where a reply names the zone itself as
    // the child, which looks at the real bit.
    const bool authoritative = message.Authoritative || !judge;
    const auto withoutAa = [&] {
        return LameReading(TTraceProblemKind::LameNotAuthoritative, "answered without AA for its own zone " + zone,
                           reading.Key);
    };
    reading.Answer = message.Answer;
    const TChain chain = FollowAnswer(zone, message.Answer, question);
    const bool aliased = chain.Name != question.Name;
    const auto referralNs = std::find_if(message.Authority.begin(), message.Authority.end(),
                                         [](const TTraceRecord& r) { return r.Type == tracetype::NS; });
    // Records that answer the question win over the response code and over NS records in the
    // authority section.
    if (chain.Answered) {
        if (!authoritative) return withoutAa();
        reading.Conclusion = TTraceConclusion::Answer;
        return reading;
    }
    if (aliased) {
        if (!authoritative) return withoutAa();
        // A target that this zone holds, with no cut below it in the reply, is
        // known not to exist (NXDOMAIN) or, with the zone's SOA, to lack the
        // type; any other is followed, also one whose records the server left out.
        const std::optional<TTraceRecord> soa = SoaOf(message.Authority);
        const bool ownSoa = soa && soa->Owner == zone;
        if (IsAtOrBelow(chain.Name, zone) && referralNs == message.Authority.end() &&
            (rcode == tracercode::NxDomain || ownSoa)) {
            reading.Conclusion =
                rcode == tracercode::NxDomain ? TTraceConclusion::NxDomain : TTraceConclusion::NoData;
            reading.Soa = soa;
            return reading;
        }
        reading.Conclusion = TTraceConclusion::Alias;
        reading.AliasTarget = chain.Name;
        return reading;
    }
    // No alias was followed at this point, so NXDOMAIN is about the question's own name.
    if (rcode == tracercode::NxDomain) {
        if (!authoritative) return withoutAa();
        reading.Conclusion = TTraceConclusion::NxDomain;
        reading.Soa = SoaOf(message.Authority);
        return reading;
    }
    if (referralNs != message.Authority.end()) {
        // The first NS record of the authority section names the child; DelegationOf later skips
        // NS records of other owners.
        const std::string& child = referralNs->Owner;
        // A referral only ever leads down, judged or not, so that a walk cannot go round.
        if (child == zone) {
            if (message.Authoritative) {
                // The zone's own NS beside an empty answer: the type is not there.
                reading.Conclusion = TTraceConclusion::NoData;
                reading.Soa = SoaOf(message.Authority);
                return reading;
            }
            return LameReading(TTraceProblemKind::LameReferralToItself, "referred back to " + zone + " itself",
                               reading.Key);
        }
        if (!IsAtOrBelow(child, zone) || !IsAtOrBelow(question.Name, child))
            return LameReading(TTraceProblemKind::LameReferralUpwards,
                               "referred to " + child + ", which is not below " + zone + " and above " + question.Name,
                               reading.Key);
        // AA is not asked for here, as a parent normally refers to a child zone without it.
        reading.Conclusion = TTraceConclusion::Referral;
        reading.Referral = DelegationOf(message, child, zone);
        reading.Answer.clear();
        return reading;
    }
    if (!authoritative) return withoutAa();
    reading.Conclusion = TTraceConclusion::NoData;
    reading.Soa = SoaOf(message.Authority);
    return reading;
}

}  // namespace

// Gives the records at the end of the chain without the aliases that led there: a CNAME to
// "web.clean.test." and that name's A record give just the A record. The result is empty when the
// chain ends unanswered.
std::vector<TTraceRecord> AnsweringRecords(const std::string& zone, const TTraceQuestion& question,
                                           const std::vector<TTraceRecord>& answer) {
    const TChain chain = FollowAnswer(zone, answer, question);
    std::vector<TTraceRecord> records;
    if (!chain.Answered) return records;
    for (const TTraceRecord& record : answer)
        if (Answers(record, chain.Name, question.Type)) records.push_back(record);
    return records;
}

std::string ReplyKey(const TTraceMessage& message) {
    std::vector<std::string> records;
    for (const auto* section : {&message.Answer, &message.Authority, &message.Additional}) {
        // The tag keeps sections apart, so the same record in the answer and in the authority
        // section makes different keys.
        const char tag = section == &message.Answer ? 'A' : section == &message.Authority ? 'U' : 'D';
        for (const TTraceRecord& record : *section) records.push_back(std::string(1, tag) + RecordKey(record));
    }
    // Servers may send the same records in different order; sorting keeps that from splitting them
    // into groups.
    std::sort(records.begin(), records.end());
    // The key starts with the response code and is thus never empty, which lets ConcludeStep take
    // an empty key to mean that there is no reply to group.
    std::string key = std::to_string(message.RCode) + (message.Authoritative ? " aa" : " -");
    for (const std::string& record : records) key += "\n" + record;
    return key;
}

TTraceReading ReadServerReply(const std::string& zone, const TTraceQuestion& question,
                              const TTraceExchange& exchange, bool judge) {
    if (exchange.Unreachable) {
        // Not lame, and no reply to group or follow either.
        TTraceReading reading;
        reading.LameWords = "cannot be reached from this host: " + exchange.Error;
        return reading;
    }
    if (exchange.Reply.empty()) {
        // An empty reply with no error text counts as a timeout even when TimedOut is not set.
        if (exchange.TimedOut || exchange.Error.empty())
            return LameReading(TTraceProblemKind::LameTimeout, "gave no reply", "");
        return LameReading(TTraceProblemKind::LameOtherError, "failed: " + exchange.Error, "");
    }
    // An error outweighs the bytes that came with it: the reply is not read and joins no group.
    if (!exchange.Error.empty()) return LameReading(TTraceProblemKind::LameOtherError, "failed: " + exchange.Error, "");
    // A malformed reply makes this one server lame instead of ending the whole step.
    try {
        return ReadMessage(zone, question, ReadTraceMessage(exchange.Reply), judge);
    } catch (const Exception& error) {
        return LameReading(TTraceProblemKind::LameOtherError, std::string("sent a reply that cannot be read: ") + error.what(),
                           "");
    }
}

// Groups, ChosenReply and the results are all written anew, so a step can be concluded again after
// more servers were asked.
void ConcludeStep(TTraceStep& step, bool judge) {
    std::vector<TTraceReading> readings;
    std::map<std::string, std::size_t> groupOfKey;
    step.Groups.clear();
    for (TTraceExchange& exchange : step.Asked) {
        readings.push_back(ReadServerReply(step.Zone, step.Question, exchange, judge));
        exchange.Group = -1;
    }
    // Groups in the order first seen, then the largest first (stable).
    std::vector<std::vector<std::size_t>> members;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (readings[i].Key.empty()) continue;
        // The number of groups so far is the index a new key gets, so the group has to be appended
        // right after a fresh insertion.
        auto [at, fresh] = groupOfKey.emplace(readings[i].Key, members.size());
        if (fresh) {
            members.emplace_back();
            keys.push_back(readings[i].Key);
        }
        members[at->second].push_back(i);
    }
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted, not the groups: sizes 1, 3, 3 give the order 1, 2, 0, with the tie left
    // as first seen.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });
    for (std::size_t g : order) {
        // Reading again is not expected to raise, since a group holds only replies that were
        // already read once to get their key.
        const TTraceMessage message = ReadTraceMessage(step.Asked[members[g].front()].Reply);
        step.Groups.push_back({members[g], message.RCode, message.Authoritative});
        for (std::size_t i : members[g]) step.Asked[i].Group = static_cast<int>(step.Groups.size() - 1);
    }

    step.ChosenReply = -1;
    // The largest group does not win if it is lame: with three servers refusing and two answering,
    // the reply comes from the two. ChosenReply is an index into Asked, not into Groups.
    for (const TTraceReplyGroup& group : step.Groups) {
        const std::size_t first = group.Members.front();
        if (readings[first].Lame) continue;
        step.ChosenReply = static_cast<int>(first);
        break;
    }
    // Cleared before the failure return, so that a step without a usable reply does not keep
    // results from an earlier call.
    step.Referral.reset();
    step.AliasTarget.clear();
    step.Answer.clear();
    step.Soa.reset();
    if (step.ChosenReply < 0) {
        step.Conclusion = TTraceConclusion::Failure;
        return;
    }
    TTraceReading& chosen = readings[static_cast<std::size_t>(step.ChosenReply)];
    step.Conclusion = chosen.Conclusion;
    step.Referral = std::move(chosen.Referral);
    step.AliasTarget = std::move(chosen.AliasTarget);
    step.Answer = std::move(chosen.Answer);
    step.Soa = std::move(chosen.Soa);
}

}  // namespace quenvar
