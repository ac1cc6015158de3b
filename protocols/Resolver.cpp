// The resolver: building the query, and the checking and collecting of the
// reply (the exchange with the server is in Exchange.cpp).

#include <algorithm>
#include <exception>

#include "IdQuenvar.h"
#include "Message.h"
#include "Random.h"
#include "WireFault.h"
#include "WireReader.h"
#include "WireWriter.h"

namespace quenvar {

namespace {

// Room for a query with a few questions, so that it is seldom moved while built.
constexpr std::size_t QueryBufferReserve = 512;

using TNameEncoder = TBytes (*)(const std::string& name);

void AppendName(TBytes& buffer, const std::string& name, TNameEncoder encode) {
    const TBytes encoded = encode(name);
    buffer.insert(buffer.end(), encoded.begin(), encoded.end());
    buffer.push_back(0);
}

void AppendQuestion(TBytes& buffer, const TBytes& encodedName, std::uint16_t type, std::uint16_t queryClass) {
    buffer.insert(buffer.end(), encodedName.begin(), encodedName.end());
    buffer.push_back(0);
    AppendWord(buffer, type);
    AppendWord(buffer, queryClass);
}

// The SOA that an incremental transfer query carries: the caller's record
// must be one, since its serial is what the server compares.
const TSOARecord& ZoneSOA(const TResultRecord& zoneRecord) {
    const auto* soa = dynamic_cast<const TSOARecord*>(&zoneRecord);
    if (soa == nullptr)
        throw EIdQuenvarError(std::string("Zone record is not an SOA record: an IXFR query carries the zone's "
                                          "TSOARecord, not a ") +
                              zoneRecord.ClassName());
    return *soa;
}

// The zone's SOA as a record of the authority section, uncompressed: it tells
// the server which version of the zone the client holds (RFC 1995, 3).
void AppendZoneSOA(TBytes& buffer, const TSOARecord& soa, std::uint16_t queryClass, TNameEncoder encode) {
    TBytes data;
    AppendName(data, soa.PrimaryNameServer, encode);
    AppendName(data, soa.ResponsibleMailbox, encode);
    AppendDWord(data, soa.Serial);
    AppendDWord(data, soa.Refresh);
    AppendDWord(data, soa.Retry);
    AppendDWord(data, soa.Expire);
    AppendDWord(data, soa.MinimumTTL);

    AppendName(buffer, soa.Name, encode);
    AppendWord(buffer, QueryTypeCode(qtSOA));
    AppendWord(buffer, queryClass);
    AppendDWord(buffer, soa.TTL);
    AppendWord(buffer, static_cast<std::uint16_t>(data.size()));
    buffer.insert(buffer.end(), data.begin(), data.end());
}

}  // namespace

bool TIdQuenvar::Asks(TQueryRecordTypes type) const {
    if (QueryTypeCodes.empty()) return QueryType.Contains(type);
    return std::find(QueryTypeCodes.begin(), QueryTypeCodes.end(), QueryTypeCode(type)) != QueryTypeCodes.end();
}

void TIdQuenvar::AppendQuestions(TBytes& body, const std::string& name, std::uint16_t queryClass) const {
    const TNameEncoder encode = NameEncoder();
    if (Asks(qtAXFR)) return AppendQuestion(body, encode(name), QueryTypeCode(qtAXFR), queryClass);
    if (Asks(qtIXFR)) return AppendQuestion(body, encode(name), QueryTypeCode(qtIXFR), queryClass);
    if (!QueryTypeCodes.empty()) {
        for (const std::uint16_t code : QueryTypeCodes) {
            const TQueryRecordTypes nameRule = code == QueryTypeCode(qtPTR) ? qtPTR : qtA;
            AppendQuestion(body, QuestionNameBytes(name, nameRule, encode), code, queryClass);
        }
        return;
    }
    for (int i = 0; i < QueryRecordTypeCount; ++i) {
        const auto type = static_cast<TQueryRecordTypes>(i);
        if (QueryType.Contains(type))
            AppendQuestion(body, QuestionNameBytes(name, type, encode), QueryTypeCode(type), queryClass);
    }
}

void TIdQuenvar::DiscardPendingQuery() {
    PendingQuery.clear();
    PendingQueryLength = 0;
}

void TIdQuenvar::StorePendingQuery(const TBytes& message) {
    PendingQueryLength = static_cast<std::int32_t>(message.size());
    PendingQuery = message;
    Header.ParseHeader(PendingQuery);
}

void TIdQuenvar::StoreRawReply(const TBytes& reply) { RawReply = reply; }

void TIdQuenvar::BuildQuery(const std::string& name, const TResultRecord* zoneRecord, std::uint16_t queryClass) {
    RetriedAfterBadCookie = false;  // a new lookup
    Validation.reset();
    BuildQueryMessage(name, zoneRecord, queryClass, Edns.Enabled);
}

void TIdQuenvar::BuildQueryMessage(const std::string& name, const TResultRecord* zoneRecord, std::uint16_t queryClass,
                                   bool withEdns) {
    queryHasOpt_ = false;
    Header.ID = RandomMessageId();
    Header.ClearFlags();
    Header.ANCount = 0;
    Header.NSCount = 0;
    Header.ARCount = 0;
    Header.SetRecursionDesired(AllowRecursiveQueries);
    Header.SetFlag0020(QueryADFlag);
    Header.SetCheckingDisabled(QueryCDFlag);

    const TSOARecord* zoneSOA = nullptr;
    if (Asks(qtAXFR) && Asks(qtIXFR)) {
        if (zoneRecord == nullptr)
            throw EIdQuenvarError("Zone record missing: an AXFR and IXFR query needs the zone's SOA record");
        Header.SetFlag0020(true);
    } else if (Asks(qtIXFR) && zoneRecord != nullptr) {
        zoneSOA = &ZoneSOA(*zoneRecord);
    }
    const bool zoneTransfer = Asks(qtAXFR) || Asks(qtIXFR);
    const int asked = QueryTypeCodes.empty() ? QueryType.Count() : static_cast<int>(QueryTypeCodes.size());
    const int count = zoneTransfer ? 1 : asked;
    Header.QDCount = static_cast<std::uint16_t>(count);
    Header.NSCount = zoneSOA != nullptr ? 1 : 0;
    if (count == 0) {
        DiscardPendingQuery();
        return;
    }

    if (withEdns) Header.ARCount = 1;  // the OPT record
    // The questions go behind the header in one buffer, room made once. Until
    // they are all there, PendingQuery holds the header alone: a question
    // that cannot be built leaves no query half made.
    TBytes message;
    message.reserve(QueryBufferReserve);
    Header.GenerateHeader(message);
    StorePendingQuery(message);

    AppendQuestions(message, name, queryClass);

    if (zoneSOA != nullptr) AppendZoneSOA(message, *zoneSOA, queryClass, NameEncoder());

    PendingQuery = std::move(message);
    if (withEdns) AppendOptRecord();
    // The TSIG goes last, behind the OPT record (RFC 8945, 5.1).
    if (Tsig) SignPendingQuery();
    PendingQueryLength = static_cast<std::int32_t>(PendingQuery.size());
    Header.ParseHeader(PendingQuery);
}

void TIdQuenvar::Resolve(const std::string& name, const TResultRecord* zoneRecord, std::uint16_t queryClass) {
    BuildQuery(name, Asks(qtIXFR) ? zoneRecord : nullptr, queryClass);
    if (PendingQueryLength == 0) throw EIdQuenvarError(FormatText(texts::InvalidQueryCount, 0));
    // The name as given: reverse names made for PTR questions always keep the rules.
    CheckName(name);
    if (Asks(qtAXFR) || Asks(qtIXFR)) {
        // The zone as the resolver writes the names it reads, so that its
        // SOA records are known for the zone's whatever the escapes typed.
        const std::string zone = ZoneFileNames ? DottedName(NameTextLabels(name)) : name;
        if (Asks(qtAXFR)) return TransferZone(qtAXFR, zone, nullptr);
        return TransferZone(qtIXFR, zone, zoneRecord);
    }

    const Deadline deadline(WaitingTime);
    ExchangeQuery(deadline);
    if (queryHasOpt_ && RefusesEdns(RawReply)) {
        // A server from before EDNS: asked once more, plainly, in the time left.
        BuildQueryMessage(name, nullptr, queryClass, false);
        ExchangeQuery(deadline);
    } else {
        RetryAfterBadCookie(RawReply, name, queryClass, deadline);
    }
    if (RawReply.size() > 4) {
        VerifyReplyTsig(RawReply);
        CheckReply(RawReply, true, true, queryHasOpt_, true);
    }
}

void TIdQuenvar::ProcessReply(const TBytes& reply, bool checkId, bool clearResults) {
    CheckReply(reply, checkId, clearResults, Edns.Enabled, false);
}

void TIdQuenvar::CheckReply(const TBytes& reply, bool checkId, bool clearResults, bool ednsAsked,
                            bool countsMustHold) {
    if (reply.size() < static_cast<std::size_t>(TDNSHeader::Size))
        throw EIdMalformedReply(ResolverErrorText(5, 29));
    const std::uint16_t replyId = TWireReader(reply).Word(0);
    if (checkId && replyId != Header.ID) throw EIdForeignReply(ResolverErrorText(4, Header.ID));
    Header.ParseHeader(reply);
    ReplyEdns.reset();

    const int recordCount = Header.ANCount + Header.NSCount + Header.ARCount;
    // A reply of its header alone holds none of the records it counts. Only
    // a truncated one may say so (the rest of it comes over TCP); from any
    // other the collecting raises, as for a reply that ends after a few.
    const bool headerAlone = reply.size() == static_cast<std::size_t>(TDNSHeader::Size);
    const bool collect = recordCount > 0 && (!headerAlone || (countsMustHold && !Header.Truncated()));
    // With EDNS the OPT record's upper RCODE bits join the header's four.
    if (ednsAsked) return CollectWithEdns(reply, clearResults, recordCount, collect);
    if (Header.RCode() != 0) throw EIdServerError(Header.RCode(), RCodeText(Header.RCode()));
    if (collect) CollectRecords(Header, reply, clearResults, recordCount);
}

void TIdQuenvar::CollectWithEdns(const TBytes& reply, bool clearResults, int recordCount, bool collect) {
    const std::size_t earlier = static_cast<std::size_t>(Results.Count());
    TEntryNotes notes;
    std::exception_ptr fault;
    if (collect) {
        try {
            WalkEntries(Header, reply, recordCount, &notes);
        } catch (...) {
            // Raised once the OPT record and the RCODE have had their say.
            fault = std::current_exception();
        }
    }
    std::uint16_t rcode = 0;
    try {
        // A walk that failed has not passed the entries behind the failure,
        // which the search for the OPT record steps over as far as it can.
        const TOptPlaces opts = fault ? FindOptRecords(reply, Header) : notes.Opts;
        ReplyEdns = ReadOptRecordAt(reply, Header, opts);
        rcode = TakeReplyEdns();
    } catch (...) {
        Results.DropFrom(earlier);
        throw;
    }
    if (rcode != 0) {
        Results.DropFrom(earlier);
        throw EIdServerError(rcode, ExtendedRCodeText(rcode));
    }
    // A reply whose entries are not read leaves the results as they were.
    if (collect && clearResults) Results.DropBefore(earlier);
    if (notes.QuestionsRead) TakeQuestion(Header);
    if (fault) std::rethrow_exception(fault);
}

void TIdQuenvar::CollectRecords(const TDNSHeader& header, const TBytes& reply, bool clearResults, int recordCount) {
    if (clearResults) Results.Clear();
    WalkEntries(header, reply, recordCount, nullptr);
}

void TIdQuenvar::WalkEntries(const TDNSHeader& header, const TBytes& reply, int recordCount, TEntryNotes* notes) {
    // Names read from this reply serve its later owner names, and only while
    // it is being collected.
    struct TCacheScope {
        TQueryResult::TNameCache& Names;
        TCacheScope(TQueryResult::TNameCache& names, const TBytes& reply) : Names(names) {
            Names.Reply = &reply;
            Names.Used = 0;
        }
        ~TCacheScope() { Names.Reply = nullptr; }
    } cacheScope(Results.names_, reply);
    // A failure leaves position inside the entry that failed (at its start,
    // or behind a question's name), which is all its text needs.
    std::int32_t position = TDNSHeader::Size;
    try {
        ReadEntries(header, reply, recordCount, position, notes);
    } catch (const Exception&) {
        RaiseInEntry(reply, header, position);
    }
}

void TIdQuenvar::ReadEntries(const TDNSHeader& header, const TBytes& reply, int recordCount, std::int32_t& position,
                             TEntryNotes* notes) {
    // Question entries: the fields keep the question of a one-question reply;
    // every entry is stepped over so that records are never read from it.
    TMessageQuestion& question = Results.question_;
    for (int i = 0; i < header.QDCount; ++i) {
        ReadMessageQuestion(reply, position, question);
        if (i == 0) Results.names_.Add(question.At, question.Name);
    }
    if (notes == nullptr) {
        TakeQuestion(header);
        for (int i = 0; i < recordCount; ++i) Results.ParseRecord(reply, position);
        return;
    }
    notes->QuestionsRead = true;
    for (int i = 0; i < recordCount; ++i) {
        const TResultRecord& record = Results.ParseRecord(reply, position);
        NoteOptRecord(notes->Opts, i, record, position);
    }
}

void TIdQuenvar::TakeQuestion(const TDNSHeader& header) {
    if (header.QDCount != 1) return;
    Results.QuestionName.assign(Results.question_.Name);
    Results.QuestionType = Results.question_.Type;
    Results.QuestionClass = Results.question_.Class;
}

}  // namespace quenvar
