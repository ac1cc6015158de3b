// libFuzzer target: TTransferEnd fed a sequence of messages.
//
// Input layout: byte 0 picks the kind (bit 0: incremental) and whether the
// client holds a serial (bit 1, the serial in byte 1). Every later byte is
// one answer record: bits 0-1 its kind (0 and 1: the zone's SOA, 2: another
// zone's SOA, 3: an A record), bits 2-6 an SOA's serial (a small space, so
// that serials repeat as real transfers repeat them), bit 7 set: the record
// starts a new message. At most 16 messages of 8 records each are taken, the
// bytes beyond left out. Records are built as wire bytes and collected by
// ProcessReply, as the resolver collects them.
//
// What must hold: only EIdMalformedReply is raised; a complete transfer stays
// complete, and any record given to it afterwards is refused; the records
// counted are those taken; a completed full transfer ended on the zone's SOA
// with the opening serial.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "IdQuenvar.h"
#include "SharedResolver.h"
#include "TransferEnd.h"

namespace {

using namespace quenvar;
using fuzz::SharedResolver;

// Enough for every way of ending or splitting a transfer; more only makes
// each input slower.
constexpr std::size_t MostMessages = 16;
constexpr std::size_t MostRecordsPerMessage = 8;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "TTransferEnd: %s\n", what);
    std::abort();
}

void AppendWord(TBytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendDWord(TBytes& out, std::uint32_t value) {
    AppendWord(out, value >> 16);
    AppendWord(out, value & 0xFFFF);
}

// One record of zone z. (or of zone y. for another zone's SOA).
void AppendRecord(TBytes& out, std::uint8_t code) {
    const unsigned kind = code & 3;
    out.insert(out.end(), {1, static_cast<std::uint8_t>(kind == 2 ? 'y' : 'z'), 0});
    if (kind == 3) {
        AppendWord(out, 1);
        AppendWord(out, 1);
        AppendDWord(out, 60);
        AppendWord(out, 4);
        out.insert(out.end(), {192, 0, 2, 1});
        return;
    }
    AppendWord(out, 6);
    AppendWord(out, 1);
    AppendDWord(out, 60);
    AppendWord(out, 22);
    out.insert(out.end(), {0, 0});
    AppendDWord(out, (code >> 2) & 0x1F);
    for (int i = 0; i < 4; ++i) AppendDWord(out, 0);
}

// The message of these records, written over the last one's bytes: the
// buffer keeps its memory from input to input.
const TBytes& MessageOf(std::span<const std::uint8_t> codes) {
    static TBytes message;
    message.assign({0, 0, 0x84, 0, 0, 0});
    AppendWord(message, static_cast<unsigned>(codes.size()));
    message.insert(message.end(), {0, 0, 0, 0});
    for (std::uint8_t code : codes) AppendRecord(message, code);
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool incremental = (data[0] & 1) != 0;
    std::optional<std::uint32_t> held;
    if ((data[0] & 2) != 0) held = data[1] & 0x1F;
    TTransferEnd end(incremental ? TTransferEnd::TKind::Incremental : TTransferEnd::TKind::Full, "z.", held);

    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t i = 2; i < size && messages.size() < MostMessages; ++i) {
        if (messages.empty() || (data[i] & 0x80) != 0) messages.emplace_back();
        if (messages.back().size() < MostRecordsPerMessage) messages.back().push_back(data[i]);
    }

    TIdQuenvar& resolver = SharedResolver::Get().Resolver;
    std::uint64_t taken = 0;
    bool wasComplete = false;
    for (const auto& codes : messages) {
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
            const auto& first = messages.front().front();
            if ((codes.back() & 3) > 1 || (codes.back() >> 2 & 0x1F) != (first >> 2 & 0x1F) ||
                last.TypeCode != 6)
                Fail("a full transfer completed on a record other than its opening SOA");
        }
    }
    SharedResolver::Get().Reset();
    return 0;
}
