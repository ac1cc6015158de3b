// libFuzzer target: TTransferEnd fed a sequence of messages.
//
// Input layout: byte 0 picks the kind (bit 0: incremental) and whether the
// client holds a serial (bit 1, the serial in byte 1). Every later byte is
// one answer record: bits 0-1 its kind (0 and 1: the zone's SOA, 2: another
// zone's SOA, 3: an A record), bits 2-6 an SOA's serial (a small space, so
// that serials repeat as real transfers repeat them), bit 7 set: the record
// starts a new message. At most 16 messages of 8 records each are taken, the
// bytes beyond left out. Records are built as wire bytes and collected by
// ProcessReply, as the resolver collects them. Their decoding is the same from
// input to input, so in the fuzz build it carries no coverage counters (the
// library's unguided copy, fuzz/CMakeLists.txt) while TTransferEnd keeps its
// own; the sanitizers watch both.
//
// What must hold: only EIdMalformedReply is raised; a complete transfer stays
// complete, and any record given to it afterwards is refused; the records
// counted are those taken; a completed full transfer ended on the zone's SOA
// with the opening serial.

#include <cstddef>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "IdQuenvar.h"
#include "NoCoverage.h"
#include "SharedResolver.h"
#include "TransferEnd.h"

namespace {

using namespace quenvar;
using fuzz::SharedResolver;

// Enough for every way of ending or splitting a transfer; more only makes
// each input slower.
constexpr std::size_t MostMessages = 16;
constexpr std::size_t MostRecordsPerMessage = 8;

// A record's bytes depend on its code's low seven bits alone: 128 records,
// at most 35 bytes each (an SOA of root names), behind a 12-byte header.
constexpr std::size_t RecordKinds = 128;
constexpr std::size_t LongestRecord = 35;
constexpr std::size_t HeaderSize = 12;
constexpr std::size_t LongestMessage = HeaderSize + MostRecordsPerMessage * LongestRecord;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "TTransferEnd: %s\n", what);
    std::abort();
}

struct TRecordBytes {
    std::array<std::uint8_t, LongestRecord> Bytes{};
    std::size_t Size = 0;

    void Word(unsigned value) {
        Bytes[Size++] = static_cast<std::uint8_t>(value >> 8);
        Bytes[Size++] = static_cast<std::uint8_t>(value);
    }
    void DWord(std::uint32_t value) {
        Word(value >> 16);
        Word(value & 0xFFFF);
    }
    void Byte(std::uint8_t value) { Bytes[Size++] = value; }
};

// One record of zone z. (or of zone y. for another zone's SOA).
TRecordBytes RecordOf(std::uint8_t code) {
    TRecordBytes record;
    const unsigned kind = code & 3;
    record.Byte(1);
    record.Byte(static_cast<std::uint8_t>(kind == 2 ? 'y' : 'z'));
    record.Byte(0);
    if (kind == 3) {
        record.Word(1);
        record.Word(1);
        record.DWord(60);
        record.Word(4);
        for (const std::uint8_t byte : {192, 0, 2, 1}) record.Byte(byte);
        return record;
    }
    record.Word(6);
    record.Word(1);
    record.DWord(60);
    record.Word(22);
    record.Byte(0);
    record.Byte(0);
    record.DWord((code >> 2) & 0x1F);
    for (int i = 0; i < 4; ++i) record.DWord(0);
    return record;
}

// Every record, built once: building them anew for each input, byte by byte
// into a growing vector, took more of each run than the code under test.
const std::array<TRecordBytes, RecordKinds>& Records() {
    static const std::array<TRecordBytes, RecordKinds> records = [] {
        std::array<TRecordBytes, RecordKinds> all;
        for (std::size_t code = 0; code < RecordKinds; ++code) all[code] = RecordOf(static_cast<std::uint8_t>(code));
        return all;
    }();
    return records;
}

// The message of these records, in a buffer of its own size: in one kept
// from message to message, AddressSanitizer would see a read past a shorter
// message's end only where the buffer's memory ends.
NO_COVERAGE_COUNTERS TBytes MessageOf(std::span<const std::uint8_t> codes) {
    std::array<std::uint8_t, LongestMessage> bytes;
    const std::uint8_t header[HeaderSize] = {0, 0, 0x84, 0, 0, 0, 0, static_cast<std::uint8_t>(codes.size()), 0, 0, 0, 0};
    std::memcpy(bytes.data(), header, HeaderSize);
    std::size_t size = HeaderSize;
    const auto& records = Records();
    for (const std::uint8_t code : codes) {
        const TRecordBytes& record = records[code & 0x7F];
        std::memcpy(bytes.data() + size, record.Bytes.data(), record.Size);
        size += record.Size;
    }
    return TBytes(bytes.data(), bytes.data() + size);
}

// The input's messages, each the run of record codes up to the next byte with
// bit 7 set, cut to its first MostRecordsPerMessage; they point into the input.
struct TMessages {
    std::array<std::span<const std::uint8_t>, MostMessages> Codes;
    std::size_t Count = 0;
};

NO_COVERAGE_COUNTERS TMessages MessagesOf(const std::uint8_t* data, std::size_t size) {
    TMessages messages;
    std::size_t i = 0;
    while (i < size && messages.Count < MostMessages) {
        const std::size_t start = i++;
        while (i < size && (data[i] & 0x80) == 0) ++i;
        messages.Codes[messages.Count++] = {data + start, std::min(i - start, MostRecordsPerMessage)};
    }
    return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool incremental = (data[0] & 1) != 0;
    std::optional<std::uint32_t> held;
    if ((data[0] & 2) != 0) held = data[1] & 0x1F;
    TTransferEnd end(incremental ? TTransferEnd::TKind::Incremental : TTransferEnd::TKind::Full, "z.", held);

    const TMessages messages = MessagesOf(data + 2, size - 2);

    TIdQuenvar& resolver = SharedResolver::Get().Resolver;
    std::uint64_t taken = 0;
    bool wasComplete = false;
    for (std::size_t m = 0; m < messages.Count; ++m) {
        const std::span<const std::uint8_t> codes = messages.Codes[m];
        resolver.ProcessReply(MessageOf(codes), false, true);
        try {
            end.AddMessage(resolver.Results, 0, resolver.Results.Count());
        } catch (const EIdMalformedReply&) {
            if (end.Records() < taken) Fail("counted fewer records than before");
            SharedResolver::Get().Reset();
            return 0;
        }
        if (wasComplete && !codes.empty()) Fail("took records behind the end");
        taken += codes.size();
        if (end.Records() != taken) Fail("counted another number of records than it took");
        if (wasComplete && !end.Complete()) Fail("a complete transfer became incomplete");
        wasComplete = end.Complete();
        if (end.Complete() && !end.Current() && !incremental) {
            const auto& last = resolver.Results.Items(resolver.Results.Count() - 1);
            const std::uint8_t first = messages.Codes[0].front();
            if ((codes.back() & 3) > 1 || (codes.back() >> 2 & 0x1F) != (first >> 2 & 0x1F) ||
                last.TypeCode != 6)
                Fail("a full transfer completed on a record other than its opening SOA");
        }
    }
    SharedResolver::Get().Reset();
    return 0;
}
