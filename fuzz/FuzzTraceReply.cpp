// libFuzzer target: a reply from any server of a walk from the root. Byte 0
// picks the zone the server was asked for (".", "test." or "sub.test.") and
// the type asked (A, NS, CNAME or AAAA); the rest is the reply. Nothing may be
// raised; a referral is to a zone below the one asked and at or above the
// name, with glue only for its own name servers inside the zone asked; an
// alias names a target; and the step's grouping and the problem finder take
// the reply from two servers, beside a silent one, as they take any.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Trace.h"
#include "TraceMessage.h"
#include "TraceProblems.h"
#include "TraceStep.h"

namespace {

using namespace quenvar;

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckReading(const std::string& zone, const TTraceQuestion& question, const TTraceReading& reading) {
    if (reading.Lame) return;
    if (reading.Conclusion == TTraceConclusion::Referral) {
        Require(reading.Referral.has_value());
        const TTraceDelegation& delegation = *reading.Referral;
        Require(delegation.Zone != zone && IsAtOrBelow(delegation.Zone, zone));
        Require(IsAtOrBelow(question.Name, delegation.Zone));
        for (const TTraceNameServer& server : delegation.NameServers) {
            Require(server.InsideZone == IsAtOrBelow(server.Name, delegation.Zone));
            if (!server.Glue.empty()) Require(IsAtOrBelow(server.Name, zone));
        }
    }
    if (reading.Conclusion == TTraceConclusion::Alias) Require(!reading.AliasTarget.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const Zones[] = {".", "test.", "sub.test."};
    static const std::uint16_t Types[] = {tracetype::A, tracetype::NS, tracetype::CNAME, tracetype::AAAA};
    const std::string zone = Zones[(data[0] & 3) % 3];
    const TTraceQuestion question{"www.sub.test.", Types[(data[0] >> 2) & 3], 1};
    TTraceExchange exchange;
    exchange.Server = {"ns.test.", "192.0.2.1"};
    exchange.Question = question;
    exchange.Reply.assign(data + 1, data + size);

    CheckReading(zone, question, ReadServerReply(zone, question, exchange));
    CheckReading(zone, question, ReadServerReply(zone, question, exchange, false));

    TTraceResult result;
    result.Question = question;
    TTraceStep step;
    step.Zone = zone;
    step.Question = question;
    step.Asked = {exchange, exchange, {}};
    step.Asked[1].Server = {"ns2.test.", "192.0.2.2"};
    step.Asked[2].Server = {"ns3.test.", "192.0.2.3"};
    step.Asked[2].TimedOut = true;
    TTraceExchange check = exchange;
    check.Question = {zone, tracetype::NS, 1};
    step.Checks = {check};
    ConcludeStep(step);
    Require(step.ChosenReply < 2);
    Require(step.Groups.size() <= 1);
    if (step.Conclusion == TTraceConclusion::Referral) {
        // The child's own servers give the same reply once more.
        TTraceStep child = step;
        child.Zone = step.Referral->Zone;
        child.Checks.front().Question = {child.Zone, tracetype::NS, 1};
        ConcludeStep(child);
        result.Steps = {step, child};
    } else {
        result.Steps = {step};
    }
    for (const TTraceProblem& problem : FindTraceProblems(result, TTraceFamily::Any)) Require(!problem.Text.empty());
    return 0;
}
