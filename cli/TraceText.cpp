/*
 * Writes a trace as text in the manner of dig: a heading per step, the replies grouped by content,
 * the servers without a usable reply, and the warnings at the end. TraceText goes from trace to
 * step to group, and a group lists its servers but prints the records just once. TraceShortText
 * instead picks the chosen replies of alias steps and of the final step and prints only their
 * data. Both parse the raw reply bytes again through ReadShownReply and end with the same warning
 * lines.
 */
#include "TraceText.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "MessageHeader.h"
#include "LookupText.h"
#include "QuotedText.h"
#include "TextEscapes.h"
#include "RecordText.h"
#include "TraceReply.h"
#include "TypeRegistry.h"

namespace quenvar::cli {

// One closing dot is removed before PresentName. ServerLabel cuts the last character off the
// result, so it counts on that being a dot.
std::string TraceNameText(const std::string& name) {
    std::string_view dotless = name;
    if (dotless.ends_with('.')) dotless.remove_suffix(1);
    return PresentName(dotless);
}

namespace {

// Names are converted for display before the colour is put on, so the colour codes are not part of
// the text being converted.
std::string Comment(const std::string& line, const TDisplay& display) {
    return Painted(NamesForDisplay(line, display), TPaint::Heading, display.Style.Colour) + "\n";
}

// A name server's name as dig writes it between parentheses: without the
// trailing dot; a priming server known only by its address is that address.
std::string ServerLabel(const TTraceServer& server) {
    if (server.Name.empty()) return ShownText(server.Address);
    const std::string name = TraceNameText(server.Name);
    // The root is kept as \".\", since cutting its only character would leave an empty label.
    return name == "." ? name : name.substr(0, name.size() - 1);
}

// "127.0.0.6#53(ns1.clean.test)", as dig's Received line names a server.
std::string ServerAt(const TTraceExchange& exchange) {
    return ShownText(exchange.Server.Address) + "#" + std::to_string(exchange.Port) + "(" + ServerLabel(exchange.Server) +
           ")";
}

// Whole milliseconds, as dig counts them.
long long WholeMs(double milliseconds) { return static_cast<long long>(std::floor(std::max(0.0, milliseconds))); }

std::string QuestionText(const TTraceQuestion& question) {
    std::string text = TraceNameText(question.Name) + " " + TypeMnemonic(question.Type);
    // Class 1 is IN, the usual case, so it goes unsaid.
    if (question.Class != 1) text += " " + ClassMnemonic(question.Class);
    return text;
}

std::string StepHeading(const TTraceStep& step) {
    const std::size_t servers = step.Asked.size();
    // Counts the servers asked, not those that replied.
    const std::string from = " from " + std::to_string(servers) + (servers == 1 ? " server" : " servers");
    switch (step.Kind) {
        case TTraceStepKind::Priming: return ";; Priming: " + QuestionText(step.Question) + from;
        case TTraceStepKind::NameServerLookup:
            return ";; " + TraceNameText(step.Zone) + ": " + QuestionText(step.Question) + from +
                   ", looking up a name server of " + TraceNameText(step.ForZone);
        case TTraceStepKind::Main: break;
    }
    // Priming has no zone in its heading, and a name server lookup adds the zone it is made for; a
    // main step ends up here.
    return ";; " + TraceNameText(step.Zone) + ": " + QuestionText(step.Question) + from;
}

std::string ReceivedLine(const TTraceExchange& exchange) {
    std::string line = ";; Received " + std::to_string(exchange.Reply.size()) + " bytes from " +
                       ServerAt(exchange) + " in " + std::to_string(WholeMs(exchange.Milliseconds)) + " ms";
    if (exchange.Transport == TTransport::TCP) line += " over TCP";
    return line;
}

// Why a server gave no usable reply, in the words of a plain lookup.
std::string NoUsableReplyLine(const TTraceExchange& exchange) {
    // A timeout is told by the time alone, so its error text is left out. Any other error with no
    // bytes, such as a failed connection, is added after a colon.
    if (exchange.TimedOut || exchange.Reply.empty())
        return ";; No reply from " + ServerAt(exchange) + " in " + std::to_string(WholeMs(exchange.Milliseconds)) +
               " ms" + (exchange.Error.empty() || exchange.TimedOut ? "" : ": " + OneLineText(exchange.Error));
    return ";; Unusable reply of " + std::to_string(exchange.Reply.size()) + " bytes from " + ServerAt(exchange) +
           " in " + std::to_string(WholeMs(exchange.Milliseconds)) + " ms" +
           (exchange.Error.empty() ? "" : ": " + OneLineText(exchange.Error));
}

// The status line of a group's reply: an error status, or NOERROR without
// the records asked for where that is what the step found. None otherwise.
std::string StatusLine(const TShownReply& reply, const TTraceStep& step, bool chosen) {
    // An error status is shown for whichever group holds it. The NODATA line needs the chosen
    // group, because other groups may have answered differently from what the step concluded.
    if (reply.RCode != 0) return ";; status: " + RCodeName(reply.RCode);
    if (chosen && step.Conclusion == TTraceConclusion::NoData)
        return ";; status: NOERROR, no " + TypeMnemonic(step.Question.Type) + " records";
    return {};
}

std::string GroupText(const TTraceStep& step, const TTraceReplyGroup& group, const TDisplay& display) {
    std::vector<const TTraceExchange*> members;
    // Members are indexes into step.Asked; one out of range is skipped, and a group left with none
    // gives no text.
    for (const std::size_t member : group.Members)
        if (member < step.Asked.size()) members.push_back(&step.Asked[member]);
    if (members.empty()) return {};
    std::string text;
    for (const TTraceExchange* member : members) text += Comment(ReceivedLine(*member), display);
    // The first member's reply stands for the whole group, so the grouping must put only replies
    // with the same content to show together.
    const TShownReply reply = ReadShownReply(members.front()->Reply);
    // A negative ChosenReply means that none was chosen. It is tested first, because casting it to
    // an unsigned type would give a huge index.
    const bool chosen = step.ChosenReply >= 0 && std::find(group.Members.begin(), group.Members.end(),
                                                           static_cast<std::size_t>(step.ChosenReply)) != group.Members.end();
    // Only NOERROR without data reaches this with RCode 0, so it is painted as good and error
    // statuses as bad.
    if (const std::string status = StatusLine(reply, step, chosen); !status.empty())
        text += Painted(status, reply.RCode == 0 ? TPaint::Good : TPaint::Bad, display.Style.Colour) + "\n";
    // dig +trace's sections: the answer, and the authority that holds a
    // referral's NS records or the SOA of a name that is not there.
    std::vector<const TResultRecord*> records;
    // The records point into reply, which lives to the end of the function. Answer comes before
    // authority, and each depends on its own layout switch; the additional section is not printed.
    if (display.Layout.Answer) records = SectionRecords(reply, TSection::Answer);
    if (display.Layout.Authority) {
        const auto authority = SectionRecords(reply, TSection::Authority);
        records.insert(records.end(), authority.begin(), authority.end());
    }
    // --idnout turns the names of the records into Unicode there, never their strings.
    for (const std::string& line : RecordLines(records, display)) text += line + "\n";
    // The reason follows whatever was printed, so a cut reply is not mistaken for an empty one.
    if (!reply.Unreadable.empty()) text += Comment(";; The records shown end here: " + OneLineText(reply.Unreadable), display);
    return text;
}

std::string StepText(const TTraceStep& step, const TDisplay& display) {
    std::string text = Comment(StepHeading(step), display);
    for (const TTraceReplyGroup& group : step.Groups) text += GroupText(step, group, display);
    // Exchanges with a negative group have no place in the groups above, so they are listed here;
    // otherwise a silent server would vanish from the step.
    for (const TTraceExchange& exchange : step.Asked)
        if (exchange.Group < 0) text += Painted(NoUsableReplyLine(exchange), TPaint::Bad, display.Style.Colour) + "\n";
    return text + "\n";
}

}  // namespace

std::string TraceWarningLines(const TTraceResult& trace, const TDisplay& display) {
    std::string text;
    // A problem's text is forced onto one line, so that a line break in it cannot start a line
    // without the comment marks.
    for (const TTraceProblem& problem : trace.Problems)
        text += Painted(";; WARNING: " + OneLineText(problem.Text), TPaint::Bad, display.Style.Colour) + "\n";
    return text;
}

std::string TraceText(const TTraceResult& trace, const TDisplay& display) {
    std::string text;
    // The command lines depend on the layout; the steps and warnings are written in any case.
    if (display.Layout.Cmd) text += CommandLines(display.Arguments);
    for (const TTraceStep& step : trace.Steps) text += StepText(step, display);
    return text + TraceWarningLines(trace, display);
}

std::string TraceShortText(const TTraceResult& trace, const TDisplay& display) {
    std::string text;
    // Shared by the whole loop, so repeats are found across steps and not just within one reply.
    std::set<std::string> shown;
    for (std::size_t i = 0; i < trace.Steps.size(); ++i) {
        const TTraceStep& step = trace.Steps[i];
        const bool final = static_cast<int>(i) == trace.FinalStep;
        // Only aliases on the main path count; one met while looking up a name server is not part
        // of the answer, so its step is passed over.
        const bool alias = step.Kind == TTraceStepKind::Main && step.Conclusion == TTraceConclusion::Alias;
        // Such a step has no reply to print. The upper bound keeps a bad index from reading past
        // the end of Asked.
        if ((!final && !alias) || step.ChosenReply < 0 || static_cast<std::size_t>(step.ChosenReply) >= step.Asked.size())
            continue;
        const TShownReply reply = ReadShownReply(step.Asked[static_cast<std::size_t>(step.ChosenReply)].Reply);
        for (const TResultRecord* record : SectionRecords(reply, TSection::Answer)) {
            // An alias's reply may hold records of the answer too; each is written once.
            if (!shown.insert(PresentRecord(*record)).second) continue;
            text += NamesForDisplay(PresentData(*record), display) + "\n";
        }
    }
    // Warnings are added in the short form too, after the data.
    return text + TraceWarningLines(trace, display);
}

}  // namespace quenvar::cli
