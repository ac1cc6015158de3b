/*
 * Turns a finished trace into one JSON document by joining strings, from the inside out. Small
 * helpers build members, objects and arrays from text that is already JSON; above them, each
 * exchange, step and problem becomes an object, and TraceJsonText puts these together. Replies are
 * kept as raw bytes in the trace and are parsed here, once per exchange, when their members are
 * written. The functions share no state, so the order of the output is simply the order in which
 * members are pushed.
 */
#include "TraceJson.h"

#include <cstdio>
#include <vector>

#include "JsonOutput.h"
#include "MessageHeader.h"
#include "TraceReply.h"
#include "TraceText.h"
#include "Transport.h"
#include "TypeRegistry.h"

// The document is written as text from its parts, strings escaped by
// JsonStringText and records by RecordJsonText, so that this file needs only
// the JSON library's declarations.

namespace quenvar::cli {

namespace {

std::string Str(const std::string& text) { return JsonStringText(text); }

// Names pass through TraceNameText before they are escaped for JSON, so they are spelled as in the
// text form of a trace.
std::string Name(const std::string& name) { return Str(TraceNameText(name)); }

// The value must be JSON already: callers pass strings through Str or Name, while numbers, arrays
// and objects go in as they are.
std::string Member(const char* key, const std::string& value) { return Str(key) + ":" + value; }

// Members parted by commas between braces; an empty member is left out.
std::string Object(const std::vector<std::string>& members) {
    // The comma depends on the text so far and not on the position, so a left-out first member
    // leaves no stray comma: \"\", \"a\":1 and \"b\":2 give {\"a\":1,\"b\":2}. Callers use this to
    // write optional members as an empty string.
    std::string text;
    for (const std::string& member : members)
        if (!member.empty()) text += (text.empty() ? "" : ",") + member;
    return "{" + text + "}";
}

// Unlike Object, this does not skip empty items, so each item must be a complete JSON value.
std::string Array(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return "[" + text + "]";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// Milliseconds to a microsecond, as a JSON number.
std::string Ms(double milliseconds) {
    // A negative time is written as 0.000; 12.34567 becomes 12.346.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", milliseconds < 0 ? 0.0 : milliseconds);
    return text;
}

std::string QuestionJson(const TTraceQuestion& question) {
    return Object({Member("name", Name(question.Name)), Member("type", Str(TypeMnemonic(question.Type))),
                   Member("class", Str(ClassMnemonic(question.Class)))});
}

// Splits text at spaces into a JSON array of strings: \"qr aa\" gives [\"qr\",\"aa\"]. Empty text
// gives an empty array.
std::string Words(const std::string& spaced) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < spaced.size()) {
        std::size_t end = spaced.find(' ', start);
        if (end == std::string::npos) end = spaced.size();
        // Two spaces in a row, or one at the start, give an empty piece here, which is dropped.
        if (end > start) words.push_back(Str(spaced.substr(start, end - start)));
        start = end + 1;
    }
    return Array(words);
}

std::string SectionJson(const TShownReply& reply, TSection section) {
    std::vector<std::string> records;
    for (const TResultRecord* record : SectionRecords(reply, section)) records.push_back(RecordJsonText(*record, section));
    return Array(records);
}

// What came back from one server: the reply's status, flags and records, or why none is usable.
std::vector<std::string> ReplyMembers(const TTraceExchange& exchange) {
    // An exchange can carry both bytes and an error, so either a missing reply or an error leads
    // here. The size is added when bytes did arrive, which tells an unusable reply from silence.
    if (exchange.Reply.empty() || !exchange.Error.empty()) {
        std::vector<std::string> members = {Member("timedOut", Bool(exchange.TimedOut))};
        if (!exchange.Error.empty()) members.push_back(Member("error", Str(exchange.Error)));
        if (!exchange.Reply.empty()) members.push_back(Member("replyBytes", std::to_string(exchange.Reply.size())));
        return members;
    }
    // The section arrays below hold pointers' worth of data from this object, so it stays alive
    // until they have been turned into text.
    const TShownReply reply = ReadShownReply(exchange.Reply);
    // The queries asked beside the question (ZONE NS, ZONE SOA) belong to no group.
    std::vector<std::string> members = {exchange.Group < 0 ? "" : Member("replyGroup", std::to_string(exchange.Group)),
                                        Member("rcode", Str(RCodeName(reply.RCode))),
                                        Member("flags", Words(FlagWords(reply.Message->Header))),
                                        Member("replyBytes", std::to_string(exchange.Reply.size())),
                                        Member("answerRRs", SectionJson(reply, TSection::Answer)),
                                        Member("authorityRRs", SectionJson(reply, TSection::Authority)),
                                        Member("additionalRRs", SectionJson(reply, TSection::Additional))};
    // A reply that could not be read whole still has its rcode, flags and size above; its record
    // arrays are empty and this member says why.
    if (!reply.Unreadable.empty()) members.push_back(Member("unreadable", Str(reply.Unreadable)));
    return members;
}

// withQuestion is set for a step's checks, which may each ask something different. The servers of
// a step share the question that StepJson writes once for the step.
std::string ExchangeJson(const TTraceExchange& exchange, bool withQuestion) {
    std::vector<std::string> members;
    // A server known only by its address gets no name member.
    if (!exchange.Server.Name.empty()) members.push_back(Member("name", Name(exchange.Server.Name)));
    members.push_back(Member("address", Str(exchange.Server.Address)));
    members.push_back(Member("port", std::to_string(exchange.Port)));
    if (withQuestion) members.push_back(Member("question", QuestionJson(exchange.Question)));
    members.push_back(Member("transport", Str(TransportName(exchange.Transport))));
    members.push_back(Member("queryTimeMs", Ms(exchange.Milliseconds)));
    // The reply's members are joined to the same object as the server's, not nested in one of
    // their own. ReplyMembers may return an empty string, which Object leaves out.
    for (std::string& member : ReplyMembers(exchange)) members.push_back(std::move(member));
    return Object(members);
}

const char* StepKindWord(TTraceStepKind kind) {
    switch (kind) {
        case TTraceStepKind::Priming: return "priming";
        case TTraceStepKind::Main: return "main";
        case TTraceStepKind::NameServerLookup: return "name-server-lookup";
    }
    // Reached only for a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return "main";
}

const char* ConclusionWord(TTraceConclusion conclusion) {
    switch (conclusion) {
        case TTraceConclusion::Referral: return "referral";
        case TTraceConclusion::Answer: return "answer";
        case TTraceConclusion::Alias: return "alias";
        case TTraceConclusion::NxDomain: return "nxdomain";
        case TTraceConclusion::NoData: return "nodata";
        case TTraceConclusion::Failure: return "failure";
    }
    // As in StepKindWord, this serves values outside the enumeration.
    return "failure";
}

// Each name server is listed with its glue addresses even when there are none, as an empty array,
// so a reader finds the same members in each entry.
std::string ReferralJson(const TTraceDelegation& referral) {
    std::vector<std::string> nameServers;
    for (const TTraceNameServer& nameServer : referral.NameServers) {
        std::vector<std::string> glue;
        for (const std::string& address : nameServer.Glue) glue.push_back(Str(address));
        nameServers.push_back(Object({Member("name", Name(nameServer.Name)), Member("glue", Array(glue)),
                                      Member("insideZone", Bool(nameServer.InsideZone))}));
    }
    return Object({Member("zone", Name(referral.Zone)), Member("nameServers", Array(nameServers))});
}

std::string StepJson(const TTraceStep& step) {
    std::vector<std::string> servers;
    for (const TTraceExchange& exchange : step.Asked) servers.push_back(ExchangeJson(exchange, false));
    std::vector<std::string> checks;
    for (const TTraceExchange& exchange : step.Checks) checks.push_back(ExchangeJson(exchange, true));
    // Kind and zone come first; the members pushed below follow in the order written.
    std::vector<std::string> members = {Member("kind", Str(StepKindWord(step.Kind))), Member("zone", Name(step.Zone))};
    // The zone being served and the depth have meaning only for a lookup made on behalf of another
    // zone, so other kinds of step go without them.
    if (step.Kind == TTraceStepKind::NameServerLookup) {
        members.push_back(Member("forZone", Name(step.ForZone)));
        members.push_back(Member("depth", std::to_string(step.Depth)));
    }
    members.push_back(Member("question", QuestionJson(step.Question)));
    members.push_back(Member("servers", Array(servers)));
    // Checks, referral and alias target are left out when the step has none, whereas servers is
    // written even when empty.
    if (!checks.empty()) members.push_back(Member("checks", Array(checks)));
    members.push_back(Member("conclusion", Str(ConclusionWord(step.Conclusion))));
    if (step.Referral) members.push_back(Member("referral", ReferralJson(*step.Referral)));
    if (!step.AliasTarget.empty()) members.push_back(Member("aliasTarget", Name(step.AliasTarget)));
    return Object(members);
}

std::string ProblemJson(const TTraceProblem& problem) {
    std::vector<std::string> servers;
    for (const TTraceServer& server : problem.Servers) {
        std::vector<std::string> members;
        if (!server.Name.empty()) members.push_back(Member("name", Name(server.Name)));
        members.push_back(Member("address", Str(server.Address)));
        servers.push_back(Object(members));
    }
    // The name server is optional: an empty string in its place makes Object skip it.
    return Object({Member("kind", Str(TraceProblemKindName(problem.Kind))), Member("zone", Name(problem.Zone)),
                   Member("servers", Array(servers)),
                   problem.NameServer.empty() ? "" : Member("nameServer", Name(problem.NameServer)),
                   Member("text", Str(problem.Text))});
}

}  // namespace

// These words are fixed values of the document's status member. NODATA is not a DNS response code
// but tells an empty answer from a full one.
const char* TraceStatusWord(TTraceStatus status) {
    switch (status) {
        case TTraceStatus::Answer: return "NOERROR";
        case TTraceStatus::NoData: return "NODATA";
        case TTraceStatus::NxDomain: return "NXDOMAIN";
        case TTraceStatus::NoReply: return "no reply";
        case TTraceStatus::Failed: return "failed";
    }
    return "failed";
}

std::string TraceJsonText(const TTraceResult& trace) {
    std::vector<std::string> steps;
    for (const TTraceStep& step : trace.Steps) steps.push_back(StepJson(step));
    std::vector<std::string> problems;
    for (const TTraceProblem& problem : trace.Problems) problems.push_back(ProblemJson(problem));
    // Only these three endings carry a final response code. For no reply or a failure the rcode
    // member is left out, so that a default value is not taken for a server's word.
    const bool answered = trace.Status == TTraceStatus::Answer || trace.Status == TTraceStatus::NoData ||
                          trace.Status == TTraceStatus::NxDomain;
    return Object({Member("question", QuestionJson(trace.Question)), Member("steps", Array(steps)),
                   Member("status", Str(TraceStatusWord(trace.Status))),
                   answered ? Member("rcode", Str(RCodeName(trace.RCode))) : "",
                   trace.Error.empty() ? "" : Member("error", Str(trace.Error)),
                   Member("queriesSent", std::to_string(trace.QueriesSent)), Member("problems", Array(problems))});
}

}  // namespace quenvar::cli
