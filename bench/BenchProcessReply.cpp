// Replies per second: checking and collecting a typical reply (no network).

#include <benchmark/benchmark.h>

#include "IdQuenvar.h"
#include "TypicalReply.h"

namespace {

// One iteration is one reply, so "items per second" are replies per second.
void BM_ProcessReply(benchmark::State& state) {
    const quenvar::TBytes reply = quenvar::bench::TypicalReply();
    quenvar::TIdQuenvar resolver;
    resolver.Header.ID = 0x1234;
    for (auto _ : state) {
        resolver.ProcessReply(reply, true, true);
        benchmark::DoNotOptimize(resolver.Results.Count());
    }
    if (resolver.Results.Count() != 8) state.SkipWithError("the typical reply did not give its eight records");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_ProcessReply);

// The same reply with an OPT record behind its additional records, checked
// with EDNS on: the OPT record is found while the records are collected.
void BM_ProcessReplyWithEdns(benchmark::State& state) {
    quenvar::TBytes reply = quenvar::bench::TypicalReply();
    reply[11] = 3;  // ARCOUNT
    const quenvar::TBytes opt = quenvar::FromHex("00 0029 04d0 00 00 0000 0000");
    reply.insert(reply.end(), opt.begin(), opt.end());
    quenvar::TIdQuenvar resolver;
    resolver.Header.ID = 0x1234;
    resolver.Edns.Enabled = true;
    for (auto _ : state) {
        resolver.ProcessReply(reply, true, true);
        benchmark::DoNotOptimize(resolver.Results.Count());
    }
    if (resolver.Results.Count() != 9 || !resolver.ReplyEdns)
        state.SkipWithError("the reply did not give its nine records and its OPT record");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_ProcessReplyWithEdns);

}  // namespace

BENCHMARK_MAIN();
