#pragma once
// The record objects of a reply: the plain record that every type has, and one
// class per type whose data the resolver decodes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Bytes.h"
#include "QueryTypes.h"
#include "RecordFields.h"

namespace quenvar {

// One resource record of a reply. Types without a class of their own keep only
// these fields; the others decode their data in ParseRData.
class TResultRecord {
public:
    TResultRecord() = default;
    virtual ~TResultRecord() = default;
    TResultRecord(const TResultRecord&) = delete;
    TResultRecord& operator=(const TResultRecord&) = delete;

    // Records come and go by the dozen with every reply: their memory is kept
    // on a per-thread free list of their size and used again.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;

    // The record class's name, as the window prints it.
    virtual const char* ClassName() const { return "TResultRecord"; }

    // Decodes the record's own data; position is its first data byte in reply.
    // The data are read no further than RDataLength bytes from there.
    virtual void ParseRData(const TBytes& reply, std::int32_t position);

    // Copies what a record of this class takes from source; the plain record
    // takes nothing and raises EConvertError.
    virtual void Assign(const TResultRecord& source);

    // The decoded fields in the order of the data on the wire, as the type's
    // layout names them; none for a record whose data are not decoded.
    virtual std::vector<TRecordField> Fields() const { return {}; }

    // The decoded field of that name, when there is one.
    std::optional<TRecordField> Field(std::string_view name) const;

    // Whether ParseRData decoded the whole of the data into the fields, so
    // that they, and not the raw bytes, say what the record holds.
    bool HasDecodedData() const { return decoded_; }

    TQueryRecordTypes RecordType = qtA;  // qtA also for every TYPE without an enumerator
    std::uint16_t RecordClass = 0;
    std::string Name;                    // owner name, dotted as ReadDomainName writes it, no trailing dot
    std::uint32_t TTL = 0;
    TBytes RData;                        // the data bytes present in the reply
    std::int32_t RDataLength = 0;        // RDLENGTH as sent
    std::uint16_t TypeCode = 0;          // TYPE as sent, for presenting unknown types

protected:
    // The end of this record's data in reply, for a decoder starting at position.
    std::int64_t DataEnd(std::int32_t position) const { return std::int64_t{position} + RDataLength; }
    void SetDecoded(bool decoded) { decoded_ = decoded; }

private:
    bool decoded_ = false;
};

// An IPv4 address in the record data.
class TRDATARecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TRDATARecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    void Assign(const TResultRecord& source) override;
    std::vector<TRecordField> Fields() const override;

    // Dotted quad; empty when the data hold fewer than 4 bytes. Data of any
    // size but 4 are malformed: HasDecodedData() is false, and the address
    // taken from the first 4 of more bytes is no address of the record's.
    std::string IPAddress;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.IPAddress); }
};

class TARecord : public TRDATARecord {
public:
    const char* ClassName() const override { return "TARecord"; }
};

// A record whose data are one domain name: CNAME, and the base of NS and PTR.
class TNAMERecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TNAMERecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    void Assign(const TResultRecord& source) override;
    std::vector<TRecordField> Fields() const override;

    std::string HostName;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.HostName); }
};

class TNSRecord : public TNAMERecord {
public:
    const char* ClassName() const override { return "TNSRecord"; }
};

class TPTRRecord : public TNAMERecord {
public:
    const char* ClassName() const override { return "TPTRRecord"; }
};

class TMXRecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TMXRecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    void Assign(const TResultRecord& source) override;
    std::vector<TRecordField> Fields() const override;

    std::string ExchangeServer;
    std::uint16_t Preference = 0;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.Preference, self.ExchangeServer); }
};

// Character-strings up to the end of the record's data; an empty string inside
// the data is kept as an empty entry.
class TTextRecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TTextRecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    std::vector<TRecordField> Fields() const override;

    std::vector<std::string> Text;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.Text); }
};

class THINFORecord : public TTextRecord {
public:
    const char* ClassName() const override { return "THINFORecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    std::vector<TRecordField> Fields() const override;

    std::string CPU;
    std::string OS;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.CPU, self.OS); }
};

class TMINFORecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TMINFORecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    std::vector<TRecordField> Fields() const override;

    std::string ResponsibleMailbox;
    std::string ErrorMailbox;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.ResponsibleMailbox, self.ErrorMailbox); }
};

class TSOARecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TSOARecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    std::vector<TRecordField> Fields() const override;

    std::uint32_t Serial = 0;
    std::uint32_t MinimumTTL = 0;
    std::uint32_t Refresh = 0;
    std::uint32_t Retry = 0;
    std::string PrimaryNameServer;
    std::string ResponsibleMailbox;
    std::uint32_t Expire = 0;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.PrimaryNameServer, self.ResponsibleMailbox, self.Serial, self.Refresh, self.Retry, self.Expire, self.MinimumTTL); }
};

// Decoded from the record's own data copy: an IPv4 address, a protocol and the
// bit map of the ports served. Data of fewer than 5 bytes, or with a bit map
// longer than 8192 bytes (past port 65535), are malformed: HasDecodedData()
// is false.
class TWKSRecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TWKSRecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    std::vector<TRecordField> Fields() const override;

    static constexpr std::size_t LongestBitMap = 65536 / 8;  // a bit for each port, 0 to 65535

    TBytes BitMap;
    std::string IPAddress;      // empty when the data hold fewer than 5 bytes
    std::uint16_t Protocol = 0;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.IPAddress, self.Protocol, self.BitMap); }
};

// Decoded from the record's own data copy.
class TAAAARecord : public TResultRecord {
public:
    const char* ClassName() const override { return "TAAAARecord"; }
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    void Assign(const TResultRecord& source) override;
    std::vector<TRecordField> Fields() const override;

    // ":2001:0DB8:0000:..." : a colon before each of the eight groups, every
    // group four upper-case hex digits; empty for fewer than 16 data bytes.
    // Data of any size but 16 are malformed: HasDecodedData() is false.
    std::string IPv6Address;

private:
    // The members that hold the fields of the type's layout, in its order.
    template <typename Self>
    static auto Members(Self& self) { return std::tie(self.IPv6Address); }
};

// A record of a type that the registry lays out but that has no class of its
// own (SRV, DNSKEY, SVCB, ...; MD, MF, MB, MG, MR): it keeps the decoded
// fields of its type's layout. It reports the plain record's class name.
class TGenericRecord : public TResultRecord {
public:
    TGenericRecord() = default;
    ~TGenericRecord() override;
    void ParseRData(const TBytes& reply, std::int32_t position) override;
    std::vector<TRecordField> Fields() const override;

    // One per field of the layout that was decoded, in its order.
    const std::vector<TFieldValue>& Values() const { return values_; }

private:
    std::vector<TFieldValue> values_;
};

}  // namespace quenvar
