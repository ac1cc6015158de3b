#include "TraceReply.h"

#include "ErrorReply.h"
#include "MalformedData.h"
#include "OptPseudoSection.h"

namespace quenvar::cli {

TShownReply ReadShownReply(const TBytes& reply) {
    TShownReply shown;
    shown.Resolver = std::make_unique<TIdQuenvar>();
    TIdQuenvar& resolver = *shown.Resolver;
    // The OPT record is read into ReplyEdns, as the queries of a trace carry one.
    resolver.Edns.Enabled = true;
    resolver.ZoneFileNames = true;
    resolver.StoreRawReply(reply);
    try {
        resolver.ProcessReply(reply, false, true);
    } catch (const EIdServerError&) {
        if (std::string failure; !CollectErrorReplyRecords(resolver, &failure)) shown.Unreadable = failure;
    } catch (const Exception& error) {
        shown.Unreadable = error.what();
        resolver.Results.Clear();
    }
    shown.RCode = ReplyRCode(resolver.Header.RCode(), resolver.ReplyEdns);
    if (shown.Unreadable.empty()) {
        if (const TResultRecord* malformed = FirstMalformedRecord(resolver.Results)) {
            shown.Unreadable = MalformedDataText(*malformed, "the reply");
            resolver.Results.Clear();
        }
    }
    return shown;
}

std::vector<const TResultRecord*> SectionRecords(const TShownReply& reply, TSection section) {
    std::vector<const TResultRecord*> records;
    const TIdQuenvar& resolver = *reply.Resolver;
    int index = 0;
    for (const auto& record : resolver.Results) {
        if (SectionOf(index++, resolver.Header) != section) continue;
        if (IsShownAsPseudoSection(*record, resolver.ReplyEdns)) continue;
        records.push_back(record.get());
    }
    return records;
}

}  // namespace quenvar::cli
