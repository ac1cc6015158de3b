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

}  // namespace

BENCHMARK_MAIN();
