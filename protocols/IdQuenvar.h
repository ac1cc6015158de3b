#pragma once
// The resolver: asks one DNS server for the records of a name and collects the
// reply's records as objects.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Exceptions.h"
#include "HostLookup.h"
#include "IdDNSCommon.h"
#include "QueryTypes.h"

namespace quenvar {

class TIdIOHandler;

// One resource record of a reply. Types without a class of their own keep only
// these fields; the others decode their data in ParseRData.
class TResultRecord {
public:
    TResultRecord() = default;
    virtual ~TResultRecord() = default;
    TResultRecord(const TResultRecord&) = delete;
    TResultRecord& operator=(const TResultRecord&) = delete;

    // The record class's name, as the window prints it.
    virtual const char* ClassName() const { return "TResultRecord"; }

    // Decodes the record's own data; position is its first data byte in reply.
    virtual void ParseRData(const TBytes& reply, std::int32_t position);

    // Copies what a record of this class takes from source; the plain record
    // takes nothing and raises EConvertError.
    virtual void Assign(const TResultRecord& source);

    TQueryRecordTypes RecordType = qtA;  // qtA also for every TYPE without an enumerator
    std::uint16_t RecordClass = 0;
    std::string Name;                    // owner name, dotted, no trailing dot
    std::uint32_t TTL = 0;
    TBytes RData;                        // the data bytes present in the reply
    std::int32_t RDataLength = 0;        // RDLENGTH as sent
    std::uint16_t TypeCode = 0;          // TYPE as sent, for presenting unknown types
};

// An IPv4 address in the record data.
class TRDATARecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TRDATARecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    void Assign(const TResultRecord& source) override;

    std::string IPAddress;  // dotted quad; empty when the data hold fewer than 4 bytes
};

class TARecord : public TRDATARecord {
public:
    const char* ClassName() const override { return "TARecord"; }
};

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
    void Clear() { records_.clear(); }

    // Reads the record at position, appends it and moves position behind it.
    TResultRecord& ParseRecord(const TBytes& reply, std::int32_t& position);

    // Reads a possibly compressed name at position and moves position behind
    // the bytes the name occupies there.
    static std::string ReadDomainName(const TBytes& reply, std::int32_t& position);

    // Reads one length-prefixed character-string (length 0 to 255).
    static std::string ReadCharacterString(const TBytes& reply, std::int32_t& position);

    std::string QuestionName;
    std::uint16_t QuestionClass = 0;
    std::uint16_t QuestionType = 0;

private:
    std::vector<std::unique_ptr<TResultRecord>> records_;
};

// The record object for a TYPE code: the class that decodes that type's data.
std::unique_ptr<TResultRecord> CreateRecordForType(std::uint16_t typeCode);

// The dotted name as length-prefixed labels, without the closing zero byte.
TBytes EncodeDomainName(const std::string& name);

// Raises EIdQuenvarError "Invalid host name: ..." naming the rule that name
// breaks: an empty label inside it (a leading dot, two dots in a row), a label
// over 63 bytes, or more than 255 bytes encoded. A trailing dot and the empty
// name (the root) are valid.
void CheckHostName(const std::string& name);

class TIdQuenvar {
public:
    TIdQuenvar() = default;
    TIdQuenvar(const TIdQuenvar&) = delete;
    TIdQuenvar& operator=(const TIdQuenvar&) = delete;

    // Configuration; writing one only stores the value.
    TQueryType QueryType;
    std::int32_t WaitingTime = 5000;  // ms; 0 no wait, -1 and -2 without limit
    bool AllowRecursiveQueries = true;
    std::string Host;
    std::int32_t Port = 53;
    TIdIPVersion IPVersion = Id_IPv4;
    TIdIOHandler* IOHandler = nullptr;  // used by TCP exchanges when set; not owned

    // Builds the query for name, exchanges it with Host:Port and collects the
    // reply's records into Results. Silence within WaitingTime is no error; a
    // name that CheckHostName refuses, or a reply that answers another query,
    // is.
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

private:
    // Sends PendingQuery and returns the reply that answers it (kept in
    // RawReply): one datagram each way, over TCP again for a truncated answer,
    // all within WaitingTime; empty when nothing came.
    TBytes ExchangeQuery();
    bool IsTruncatedAnswer(const TBytes& reply) const;
};

}  // namespace quenvar
