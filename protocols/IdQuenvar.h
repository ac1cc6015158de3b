#pragma once
// The resolver: asks one DNS server for the records of a name and collects the
// reply's records as objects.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "Deadline.h"
#include "DnssecVerdict.h"
#include "Edns.h"
#include "Exceptions.h"
#include "HostLookup.h"
#include "IdDNSCommon.h"
#include "MessageQuestion.h"
#include "QueryTypes.h"
#include "Records.h"
#include "TlsSettings.h"
#include "Transport.h"
#include "TsigKey.h"
#include "TypeRegistry.h"

namespace quenvar {

class TIdIOHandler;
struct TExchangeSettings;

// The records of the last reply collected, in the order of the message, and the
// reply's question.
class TQueryResult {
public:
    int Count() const { return static_cast<int>(records_.size()); }

    // The record at index 0 to Count() - 1; EListError for any other index.
    TResultRecord& Items(int index) const;

    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

    // Frees every record; the question fields keep their values.
    void Clear();

    // Reads the record at position, appends it and moves position behind it.
    TResultRecord& ParseRecord(const TBytes& reply, std::int32_t& position);

    // Reads a possibly compressed name at position and moves position behind
    // the bytes the name occupies there. The text is dotted, without a
    // trailing dot ("" for the root), each label's bytes as they are, except
    // that a "." inside a label is written "\." and a "\" is written "\\", so
    // that two different names never give the same text. A length byte of
    // 0x40 to 0xBF (an extended or reserved label type) raises
    // EIdMalformedReply "Invalid Packet Size 3", as a name over 255 bytes or a
    // looping pointer does.
    static std::string ReadDomainName(const TBytes& reply, std::int32_t& position);

    // The same, where the name's bytes at position must end before limit (the
    // end of a record's data); a name that would run on raises
    // EIdQuenvarError "Invalid Packet Size 3".
    static std::string ReadDomainName(const TBytes& reply, std::int32_t& position, std::int64_t limit);

    // The same, into name (whose buffer it uses when large enough).
    static void ReadDomainName(const TBytes& reply, std::int32_t& position, std::int64_t limit, std::string& name);

    // Reads one length-prefixed character-string (length 0 to 255).
    static std::string ReadCharacterString(const TBytes& reply, std::int32_t& position);

    std::string QuestionName;
    std::uint16_t QuestionClass = 0;
    std::uint16_t QuestionType = 0;

private:
    friend class TIdQuenvar;

    // The records from index first on go back to the stock: a reply's
    // records that are not taken after all.
    void DropFrom(std::size_t first);
    // The records before index first go to the stock: earlier replies'
    // records, once the reply collected behind them is taken instead.
    void DropBefore(std::size_t first);

    // The names of one reply that owner names point to, while CollectRecords
    // reads that reply: an owner that is a lone pointer to a name read before
    // takes its text without reading the labels again.
    struct TNameCache {
        const TBytes* Reply = nullptr;  // the reply being collected; none outside CollectRecords
        std::size_t Used = 0;
        std::array<std::pair<std::int64_t, std::string>, 8> Names;  // pointer target, the name's text
        const std::string* Find(std::int64_t target) const;
        void Add(std::int64_t target, const std::string& name);
    };
    TNameCache names_;

    // The records of cleared replies, kept whole with the buffers of their
    // strings and data, for the next reply's records of the same type: a
    // lookup after a lookup makes, frees and allocates little. Only small
    // records are kept, and only so many.
    struct TRecordStock {
        // One list per row of the registry, and a last one for the plain
        // records of codes without a row.
        std::vector<std::vector<std::unique_ptr<TResultRecord>>> BySlot;
        std::size_t Count = 0;
        // A record of the type's class, with TypeCode and RecordType set; its
        // other members are what the last record held, so they are all set
        // again by the one who takes it (ParseRecord and ParseRData).
        std::unique_ptr<TResultRecord> Take(std::uint16_t typeCode);
        void Keep(std::unique_ptr<TResultRecord>& record);
    };
    TRecordStock stock_;
    // The owner name being read: the buffer of the last record's old name.
    std::string nameBuffer_;
    // The question entry being read. Its name has a buffer of its own, the
    // same one for every reply whatever was read or raised before, so that a
    // reply read again finds the room it took the first time: a buffer handed
    // on to the records would leave the next reply a new one to allocate.
    TMessageQuestion question_;

    std::vector<std::unique_ptr<TResultRecord>> records_;
};

// The record object for a TYPE code: the class that decodes that type's data,
// with TypeCode and RecordType set (qtA where the code has no enumerator).
std::unique_ptr<TResultRecord> CreateRecordForType(std::uint16_t typeCode);

// The dotted name as length-prefixed labels, without the closing zero byte.
TBytes EncodeDomainName(const std::string& name);

// Names as zone-file text (NameText.cpp, RFC 1035, 5.1), the form in which
// users type them and dig reads them.

// The labels of the name text, split at every dot that no backslash escapes:
// "\." is a dot inside a label, "\\" a backslash, "\DDD" the byte of the
// decimal value DDD (exactly three digits, 000 to 255), "\X" the character X.
// A single dot at the end adds no label; "" and "." are the root, no label.
// Raises EIdInputRefused "Invalid host name: ..." for a backslash at the end,
// fewer than three digits, or a value over 255.
std::vector<std::string> NameTextLabels(std::string_view text);

// The name text as length-prefixed labels, without the closing zero byte:
// "a\.b.test" gives the two labels "a.b" and "test".
TBytes EncodeNameText(const std::string& text);

// The labels in the dotted form in which the resolver writes the names it
// reads: a "." or "\" inside a label with a backslash, every other byte as it
// is, no trailing dot. Labels none of which is empty (a name that the rules
// take) read back from it as name text.
std::string DottedName(const std::vector<std::string>& labels);

// Reverse-lookup names (ReverseNames.cpp), as labels without the closing zero byte.

// The four dot-separated parts of address in reverse order under in-addr.arpa,
// taken as they are: a missing part gives an empty label, a fifth one stays
// in the fourth label. A text holding ":" gives ReverseNameIPv6 of it.
TBytes ReverseNameIPv4(const std::string& address);

// The 32 hex digits of the address's full form, last first, one label each,
// under IP6.INT; raises EIdQuenvarError "Invalid IP V6 Address. <address>" for
// text that IsValidIPv6Address rejects.
TBytes ReverseNameIPv6(const std::string& address);

// The name bytes of a question of the given type. A PTR question for an IPv4
// address (four decimal numbers from 0 to 255, no leading zeros) asks for its
// in-addr.arpa name, one for a text holding ":" for its IP6.INT name (raising
// as ReverseNameIPv6 does); every other name, reverse names included, is
// encoded as it is, by encode.
TBytes QuestionNameBytes(const std::string& name, TQueryRecordTypes type,
                         TBytes (*encode)(const std::string& name) = EncodeDomainName);

// The dotted reverse-lookup name of an address as the DNS holds it today:
// "1.2.0.192.in-addr.arpa" for 192.0.2.1, the 32 nibbles of an IPv6 address
// under "ip6.arpa". Nothing for text that is no IPv4 or IPv6 address.
std::optional<std::string> ReverseLookupName(const std::string& address);

// Raises EIdQuenvarError "Invalid host name: ..." naming the rule that name
// breaks: an empty label inside it (a leading dot, two dots in a row), a label
// over 63 bytes, or more than 255 bytes encoded. A trailing dot and the empty
// name (the root) are valid.
void CheckHostName(const std::string& name);

// The same rules for a name given as zone-file text (NameTextLabels, which
// raises for a bad escape), on its labels as they go on the wire: an escape
// counts as the one byte it stands for. "." is the root here.
void CheckNameText(const std::string& text);

// How far a zone transfer has come, told after each message it read.
struct TTransferProgress {
    int Messages = 0;             // messages read so far
    std::uint64_t Records = 0;    // zone records (answer records) read so far
    int FirstOfMessage = 0;       // index in Results of the first record of the message just read
    int AnswersOfMessage = 0;     // how many records from there on are the message's answers: zone data
    std::uint64_t Bytes = 0;      // message bytes read so far, without their length prefixes
    bool Complete = false;        // the message just read ended the transfer
};

class TIdQuenvar {
public:
    TIdQuenvar() = default;
    TIdQuenvar(const TIdQuenvar&) = delete;
    TIdQuenvar& operator=(const TIdQuenvar&) = delete;

    // Configuration; writing one only stores the value.
    TQueryType QueryType;
    // Any TYPE codes (RFC 3597), asked instead of QueryType when not empty:
    // one question each, in the order given. 252 (AXFR) or 251 (IXFR) among
    // them makes the query a zone transfer of one question, as qtAXFR and
    // qtIXFR do in QueryType.
    std::vector<std::uint16_t> QueryTypeCodes;
    std::int32_t WaitingTime = 5000;  // ms; 0 no wait, -1 and -2 without limit
    // Over UDP: how often the query is sent within WaitingTime when no answer
    // comes (the same message each time; a reply to any of them counts). Each
    // send waits an even share of the time left, the last one all of it; a
    // WaitingTime of 0 or without limit leaves room for one send only.
    int UdpTries = 1;
    // When set, every query is signed with this key and every reply must
    // carry a TSIG that the key verifies (RFC 8945).
    std::optional<TTsigKey> Tsig;
    bool AllowRecursiveQueries = true;
    // When set, the names given to Resolve and ResolveTogether (and the SOA
    // names of an IXFR query's zone record) are zone-file text, read by
    // NameTextLabels and checked by CheckNameText: "a\.b.test" asks for the
    // labels "a.b" and "test", as the resolver's own dotted names write them.
    // Left clear, a name is split at every dot and its bytes are sent as they
    // are (EncodeDomainName).
    bool ZoneFileNames = false;
    // When set, queries carry the AD bit, which asks a validating resolver
    // to say whether it validated the answer (RFC 6840, 5.7). Off by
    // default: queries keep their bytes unless asked.
    bool QueryADFlag = false;
    // When set, queries carry the CD bit: a validating resolver hands over
    // what it found, bogus data included, for the caller to judge (RFC 4035,
    // 3.2.2). Off by default.
    bool QueryCDFlag = false;
    std::string Host;
    std::int32_t Port = 53;
    TIdIPVersion IPVersion = Id_IPv4;
    TIdIOHandler* IOHandler = nullptr;  // used by TCP exchanges when set; not owned

    // Zone transfers: each message read must come within WaitingTime (its
    // length prefix and its body together); the whole transfer within
    // TransferTimeLimit ms, where -1 sets no overall limit.
    std::int32_t TransferTimeLimit = -1;

    // When set, a zone transfer streams: after each message, with that
    // message's records (and nothing else) in Results, the handler is called;
    // then Results is emptied again, so that memory does not grow with the
    // zone. The zone data are the message's answer records; its other
    // records (OPT, TSIG) are none. An exception the handler raises ends the
    // transfer and leaves Resolve. Left empty, every record of every message
    // stays in Results.
    std::function<void(const TTransferProgress&)> OnTransferMessage;

    // Transports (Transport.h; their exchanges in MessageExchange.h).
    // How queries travel. TLS and HTTPS ask Host:Port (set Port to 853 or
    // 443); a zone transfer goes over TCP, or over TLS with TLS (RFC 9103),
    // and is refused with HTTPS.
    TTransport Transport = TTransport::UDP;
    // How TLS and HTTPS check the server. An empty Tls.Hostname stands for
    // Host (for HTTPS: the URL's host); an address there is checked against
    // the certificate's IP addresses.
    TTlsSettings Tls;
    // HTTPS: the URL asked, "https://HOST[:PORT]/PATH"; empty for
    // https://Host/dns-query. Its host and port are what the request names;
    // the connection goes to Host:Port.
    std::string HttpsUrl;
    bool HttpsGet = false;  // HTTPS: GET with ?dns= instead of POST
    // The TCP, TLS and HTTP/2 connections, opened by the first lookup that
    // needs one and left open for the next: resolvers given the same pool
    // share one connection per server. Made by Resolve when empty.
    std::shared_ptr<TConnectionPool> Connections;
    // The transport that carried the last reply (TCP after a truncated UDP answer).
    TTransport ReplyTransport = TTransport::UDP;

    // EDNS: what the queries carry beyond plain DNS. Off unless Enabled; a
    // server that answers an EDNS query with FORMERR or NOTIMP and no OPT
    // record is asked again once without it.
    TEdnsSettings Edns;
    // The cookies that queries with Edns.Cookie carry (drawn from the
    // system's secure random source when first needed).
    TCookieJar Cookies;
    // Whether the last lookup was asked again: its first answer was BADCOOKIE
    // with our client cookie and a fresh server cookie, so the query went
    // once more with that server cookie, in the same waiting time (RFC 7873,
    // 5.3); the reply kept is the answer to that second query.
    bool RetriedAfterBadCookie = false;

    // Looks name up for every resolver at once over one TCP, TLS or HTTPS
    // connection of the first one's pool (RFC 7766, 6.2.1.1): the queries,
    // each with an ID of its own (over HTTPS ID 0 and a stream of its own), go
    // out up to 64 at a time before the first reply is read, and each reply,
    // in whatever order it comes, is collected by the resolver whose query it
    // answers, as Resolve would (a server that refuses EDNS is asked once more
    // without it). The resolvers ask the first one's server over its
    // transport, with its checks and waiting time; another transport raises
    // EIdQuenvarError. What
    // each lookup raised is at its index (null: nothing).
    static std::vector<std::exception_ptr> ResolveTogether(const std::vector<TIdQuenvar*>& resolvers,
                                                           const std::string& name, std::uint16_t queryClass = 1);
    // The same with a question of its own for each resolver: names[i] in
    // class queryClasses[i] for resolvers[i] (a batch sent ahead).
    static std::vector<std::exception_ptr> ResolveTogether(const std::vector<TIdQuenvar*>& resolvers,
                                                           const std::vector<std::string>& names,
                                                           const std::vector<std::uint16_t>& queryClasses);

    // Builds the query for name, exchanges it with Host:Port and collects the
    // reply's records into Results. Silence within WaitingTime is no error; a
    // name that CheckHostName refuses, or a reply that answers another query,
    // is. With qtAXFR or qtIXFR the zone is transferred over TCP, every
    // message of it, to the end that the transfer rules set; a transfer that
    // ends early (EIdTransferCutShort) or breaks the rules (EIdMalformedReply)
    // raises, and Results then holds the records read so far. zoneRecord, a
    // TSOARecord holding the serial of the copy that the caller has, goes into
    // an IXFR query and decides whether a lone SOA means "current".
    void Resolve(const std::string& name, const TResultRecord* zoneRecord = nullptr, std::uint16_t queryClass = 1);

    void BuildQuery(const std::string& name, const TResultRecord* zoneRecord, std::uint16_t queryClass);
    void DiscardPendingQuery();
    void StorePendingQuery(const TBytes& message);
    void StoreRawReply(const TBytes& reply);
    void ProcessReply(const TBytes& reply, bool checkId, bool clearResults);
    void CollectRecords(const TDNSHeader& header, const TBytes& reply, bool clearResults, int recordCount);

    TBytes PendingQuery;
    std::int32_t PendingQueryLength = 0;
    TBytes RawReply;
    TQueryResult Results;
    TDNSHeader Header;
    // The OPT record of the last reply checked with EDNS on (even when its
    // RCODE raised); none when it had none or EDNS was off. The record also
    // stays in Results with the other additional records.
    std::optional<TEdnsData> ReplyEdns;
    // The DNSSEC verdict on the last lookup's answer, with every link of its
    // chain (ValidateAnswer, DnssecChain.h), where the lookup was validated;
    // none for a lookup that was not. Each new query clears it.
    std::optional<TDnssecVerdict> Validation;

private:
    // Whether the query asks for this type: through QueryTypeCodes when set,
    // otherwise through QueryType.
    bool Asks(TQueryRecordTypes type) const;
    // How a name given to this resolver becomes labels, and the rules it
    // must keep: by ZoneFileNames.
    using TNameEncoder = TBytes (*)(const std::string& name);
    TNameEncoder NameEncoder() const { return ZoneFileNames ? EncodeNameText : EncodeDomainName; }
    void CheckName(const std::string& name) const { ZoneFileNames ? CheckNameText(name) : CheckHostName(name); }
    // The question entries for name, in the order they go into the query.
    void AppendQuestions(TBytes& body, const std::string& name, std::uint16_t queryClass) const;
    void BuildQueryMessage(const std::string& name, const TResultRecord* zoneRecord, std::uint16_t queryClass,
                           bool withEdns);
    // ProcessReply's checks. With countsMustHold (the replies of Resolve's own
    // exchanges) a reply that is not truncated must hold every entry its header
    // counts, also when it ends with its header, where ProcessReply reads none.
    void CheckReply(const TBytes& reply, bool checkId, bool clearResults, bool ednsAsked, bool countsMustHold);
    // What a walk over a reply's entries notes beside the records, when the
    // reply is taken only after its OPT record and RCODE allow it: whether
    // the question entries were all read, and the OPT records passed.
    struct TEntryNotes {
        bool QuestionsRead = false;
        TOptPlaces Opts;
    };
    // With EDNS: the one walk collects the records behind those of earlier
    // replies and notes the OPT record; the reply is taken (the earlier
    // records dropped when clearResults, the question fields set) only when
    // its OPT record is sound and its RCODE of 12 bits is 0; otherwise its
    // records go again and Results stay as they were. collect says whether
    // the reply's entries are read at all.
    void CollectWithEdns(const TBytes& reply, bool clearResults, int recordCount, bool collect);
    // The reading of a reply's entries, a failure raised with the entry
    // named (RaiseInEntry); with notes, as CollectWithEdns needs it.
    void WalkEntries(const TDNSHeader& header, const TBytes& reply, int recordCount, TEntryNotes* notes);
    // WalkEntries' reading of the questions and records from position,
    // which it moves behind each entry read; kept apart from the handling of
    // its failures, so that the reading is compiled as if there were none.
    [[gnu::noinline]] void ReadEntries(const TDNSHeader& header, const TBytes& reply, int recordCount,
                                       std::int32_t& position, TEntryNotes* notes);
    // The question fields from the entry just read, for a one-question reply.
    void TakeQuestion(const TDNSHeader& header);

    // EDNS (ResolverEdns.cpp): the OPT record appended to PendingQuery; the
    // reply's OPT record in ReplyEdns judged, its server cookie kept, and
    // its RCODE of 12 bits; whether a reply refuses EDNS itself.
    void AppendOptRecord();
    std::uint16_t TakeReplyEdns();
    bool RefusesEdns(const TBytes& reply) const;
    std::size_t UdpReplyLimit() const;
    // The server cookie that a BADCOOKIE reply brought back with our client
    // cookie, which the query is to be sent again with; none for any other
    // reply, and after a retry already made.
    std::optional<TBytes> CookieToRetryWith(const TBytes& reply) const;
    // Asks again once with the server cookie that a BADCOOKIE reply brought,
    // by the same deadline; false, with nothing done, for any other reply.
    bool RetryAfterBadCookie(const TBytes& reply, const std::string& name, std::uint16_t queryClass,
                             const Deadline& deadline);
    bool queryHasOpt_ = false;
    TBytes clientCookieSent_;

    // TSIG (ResolverTsig.cpp): PendingQuery signed with Tsig, and signed
    // again after its ID changed; a reply checked against the query's MAC.
    void SignPendingQuery();
    void SignPendingQueryAgain();
    void VerifyReplyTsig(const TBytes& reply) const;
    TBytes tsigRequestMac_;
    std::size_t unsignedQueryLength_ = 0;

    // Sends PendingQuery over Transport and keeps the reply that answers it
    // in RawReply, all by the deadline; RawReply is empty when nothing came.
    void ExchangeQuery(const Deadline& deadline);
    // The reply kept in RawReply, once it is known to answer the query.
    void AcceptReply(const TBytes& reply);
    // What the exchanges need of this resolver's settings, its pool included.
    TExchangeSettings ExchangeSettings();
    TConnectionPool& OpenConnections();
    // PendingQuery with another ID, signed again.
    void SetPendingId(std::uint16_t id);

    // The zone transfer over TCP (transferType qtAXFR or qtIXFR): every
    // message read until the transfer is complete, all records into Results,
    // the first message kept in RawReply, the last one's header in Header.
    void TransferZone(TQueryRecordTypes transferType, const std::string& zone, const TResultRecord* zoneRecord);
    // The same on a stream of the run's QUIC connection (RFC 9250, 4.2.2).
    void TransferZoneOverQuic(TQueryRecordTypes transferType, const std::string& zone,
                              const TResultRecord* zoneRecord);
    // The next message of a transfer, read by the deadline given; the end of
    // the connection or stream raises EIdConnClosedGracefully.
    using TTransferReader = std::function<TBytes(const Deadline&)>;
    void ReadTransfer(const TTransferReader& nextMessage, TQueryRecordTypes transferType, const std::string& zone,
                      const TResultRecord* zoneRecord);
};

}  // namespace quenvar
