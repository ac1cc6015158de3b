/*
 * Builds DNS replies byte by byte from text records and plays the authoritative servers of a set
 * of zones held in memory. A walk calls the function that Ask returns: it logs the query, takes
 * the tree's reply from Answer, lets Override replace it and wraps the outcome with ExchangeWith.
 * Answer picks a zone, then tries referral, apex SOA, matching records, NODATA and NXDOMAIN in
 * that order, and hands lines of text to BuiltReply. Owners are compared as plain strings, so
 * records and questions need the same spelling, final dot included.
 */
#include "FakeTree.h"

#include <arpa/inet.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "IdQuenvar.h"
#include "TraceMessage.h"
#include "WireWriter.h"

namespace quenvar::testing {

namespace {

struct Record {
    std::string Owner;
    std::string Type;
    std::string Data;
};

// Splits on white space and ignores words after the third. Whichever field is left out, the later
// ones move up, so an empty Data catches it.
Record Parse(const std::string& text) {
    std::istringstream words(text);
    Record record;
    words >> record.Owner >> record.Type >> record.Data;
    if (record.Data.empty()) throw std::invalid_argument("record needs OWNER TYPE DATA: " + text);
    return record;
}

void AppendName(TBytes& message, const std::string& name) {
    const TBytes labels = EncodeDomainName(name == "." ? "" : name.substr(0, name.size() - 1));
    message.insert(message.end(), labels.begin(), labels.end());
    message.push_back(0);
}

std::uint16_t TypeCode(const std::string& type) {
    if (type == "A") return tracetype::A;
    if (type == "NS") return tracetype::NS;
    if (type == "CNAME") return tracetype::CNAME;
    if (type == "SOA") return tracetype::SOA;
    if (type == "AAAA") return tracetype::AAAA;
    if (type == "DNAME") return tracetype::DNAME;
    throw std::invalid_argument("no such type in the test records: " + type);
}

void AppendRecord(TBytes& message, const std::string& text) {
    const Record record = Parse(text);
    AppendName(message, record.Owner);
    const std::uint16_t type = TypeCode(record.Type);
    AppendWord(message, type);
    // Class 1 (IN), whatever class the question asked for.
    AppendWord(message, 1);
    AppendDWord(message, 3600);
    // Built apart, because the length goes ahead of the data and a name's length is known only
    // once it is encoded.
    TBytes data;
    if (type == tracetype::A || type == tracetype::AAAA) {
        data.resize(type == tracetype::A ? 4 : 16);
        if (::inet_pton(type == tracetype::A ? AF_INET : AF_INET6, record.Data.c_str(), data.data()) != 1)
            throw std::invalid_argument("no address: " + text);
    } else if (type == tracetype::SOA) {
        // The root's own dot is dropped: "ns." + "." would give "ns..", which has an empty label.
        AppendName(data, "ns." + (record.Owner == "." ? std::string() : record.Owner));
        AppendName(data, "hostmaster." + (record.Owner == "." ? std::string() : record.Owner));
        AppendDWord(data, static_cast<std::uint32_t>(std::stoul(record.Data)));
        // Refresh, retry, expire and minimum, in seconds.
        for (int i = 0; i < 4; ++i) AppendDWord(data, 300);
    } else {
        AppendName(data, record.Data);
    }
    AppendWord(message, static_cast<std::uint16_t>(data.size()));
    message.insert(message.end(), data.begin(), data.end());
}

}  // namespace

TBytes BuiltReply(const TTraceQuestion& question, const BuiltReplySpec& spec, std::uint16_t id) {
    TBytes message;
    AppendWord(message, id);
    // 0x8000 marks a response, 0x0400 is the AA bit and the low four bits carry the code: an
    // authoritative reply with RCode 3 gets 0x8403.
    AppendWord(message, static_cast<std::uint16_t>(0x8000 | (spec.Authoritative ? 0x0400 : 0) | (spec.RCode & 15)));
    AppendWord(message, 1);
    AppendWord(message, static_cast<std::uint16_t>(spec.Answer.size()));
    AppendWord(message, static_cast<std::uint16_t>(spec.Authority.size()));
    AppendWord(message, static_cast<std::uint16_t>(spec.Additional.size()));
    AppendName(message, question.Name);
    AppendWord(message, question.Type);
    AppendWord(message, question.Class);
    // Must keep the order of the counts in the header, since nothing else in the message tells
    // where a section ends.
    for (const auto* section : {&spec.Answer, &spec.Authority, &spec.Additional})
        for (const std::string& record : *section) AppendRecord(message, record);
    return message;
}

TTraceExchange ExchangeWith(const std::string& address, const TTraceQuestion& question,
                            const std::optional<TBytes>& reply, const std::string& name) {
    TTraceExchange exchange;
    exchange.Server = {name, address};
    exchange.Question = question;
    if (reply) exchange.Reply = *reply;
    else {
        exchange.TimedOut = true;
        exchange.Error = "no reply within the waiting time";
    }
    return exchange;
}

TBytes FakeTree::Answer(const std::string& address, const TTraceQuestion& question) const {
    const FakeZone* zone = nullptr;
    for (const FakeZone& candidate : zones_) {
        if (std::find(candidate.Servers.begin(), candidate.Servers.end(), address) == candidate.Servers.end()) continue;
        if (!IsAtOrBelow(question.Name, candidate.Origin)) continue;
        if (zone == nullptr || TraceLabels(candidate.Origin).size() > TraceLabels(zone->Origin).size()) zone = &candidate;
    }
    if (zone == nullptr) return BuiltReply(question, {false, tracercode::Refused});
    std::vector<Record> records;
    for (const std::string& text : zone->Records) records.push_back(Parse(text));
    // Returns text, as BuiltReplySpec wants it. Empty when this zone's records hold no address for
    // the name, and the NS then goes out without glue.
    const auto addressesOf = [&](const std::string& name) {
        std::vector<std::string> lines;
        for (const Record& r : records)
            if (r.Owner == name && (r.Type == "A" || r.Type == "AAAA")) lines.push_back(r.Owner + " " + r.Type + " " + r.Data);
        return lines;
    };
    // The deepest cut below the apex at or above the name.
    std::string cut;
    // NS records at the apex are passed over, or the zone would refer every question back to
    // itself.
    for (const Record& r : records)
        if (r.Type == "NS" && r.Owner != zone->Origin && IsAtOrBelow(question.Name, r.Owner) &&
            TraceLabels(r.Owner).size() > TraceLabels(cut.empty() ? "." : cut).size())
            cut = r.Owner;
    // Comes before any look at the data, so that an address held here only as glue is not given
    // out as an authoritative answer: asked for the A of ns1.clean.test., a server of test. sends
    // the referral.
    if (!cut.empty()) {
        BuiltReplySpec referral{false};
        for (const Record& r : records)
            if (r.Type == "NS" && r.Owner == cut) {
                referral.Authority.push_back(r.Owner + " NS " + r.Data);
                for (const std::string& glue : addressesOf(r.Data)) referral.Additional.push_back(glue);
            }
        return BuiltReply(question, referral);
    }
    // Made from Serial rather than taken from Records, so the loop below could not find it and the
    // apex SOA question is answered first.
    const std::string soa = zone->Origin + " SOA " + std::to_string(zone->Serial);
    if (question.Type == tracetype::SOA && question.Name == zone->Origin) return BuiltReply(question, {true, 0, {soa}});
    BuiltReplySpec answer;
    bool exists = false;
    for (const Record& r : records) {
        // A CNAME matches a question of any type and its target is not looked up here. TypeCode
        // runs only once the owner matches, and throws for a type it does not know.
        if (r.Owner == question.Name && (TypeCode(r.Type) == question.Type || r.Type == "CNAME")) {
            answer.Answer.push_back(r.Owner + " " + r.Type + " " + r.Data);
            if (r.Type == "NS")
                for (const std::string& glue : addressesOf(r.Data)) answer.Additional.push_back(glue);
        }
        exists = exists || IsAtOrBelow(r.Owner, question.Name);
    }
    if (!answer.Answer.empty()) return BuiltReply(question, answer);
    if (question.Name == zone->Origin || exists) return BuiltReply(question, {true, 0, {}, {soa}});
    return BuiltReply(question, {true, tracercode::NxDomain, {}, {soa}});
}

TTraceAsk FakeTree::Ask() {
    // Holds a pointer to this tree, which must stay in place for as long as the function is used.
    // Override and Unreachable are read at each query, so changes made after Ask still count.
    return [this](const std::vector<TTraceQuery>& queries) {
        std::vector<TTraceExchange> exchanges;
        for (const TTraceQuery& query : queries) {
            Queries.push_back(query);
            std::optional<TBytes> reply = Answer(query.Server.Address, query.Question);
            // The outer optional says whether to replace the reply, the inner one with what: an
            // empty inner value makes reply empty, which ExchangeWith turns into a time-out.
            if (Override)
                if (const auto changed = Override(query.Server.Address, query.Question)) reply = *changed;
            TTraceExchange exchange = ExchangeWith(query.Server.Address, query.Question, reply, query.Server.Name);
            if (std::find(Unreachable.begin(), Unreachable.end(), query.Server.Address) != Unreachable.end()) {
                // Built anew without a reply, so that nothing from the tree or from Override
                // remains; Unreachable thus wins over both. The time-out flag that comes with an
                // empty reply is then taken back.
                exchange = ExchangeWith(query.Server.Address, query.Question, std::nullopt, query.Server.Name);
                exchange.TimedOut = false;
                exchange.Unreachable = true;
                exchange.Error = "Network is unreachable";
            }
            exchanges.push_back(std::move(exchange));
        }
        return exchanges;
    };
}

}  // namespace quenvar::testing
