// Queries per second: building the query message for a name (no network).

#include <benchmark/benchmark.h>

#include "IdQuenvar.h"

namespace {

// Argument 1: one type (the window's A lookup); 3: A, AAAA and MX, one
// question each.
void BM_BuildQuery(benchmark::State& state) {
    quenvar::TIdQuenvar resolver;
    resolver.QueryType = state.range(0) == 1 ? quenvar::TQueryType{quenvar::qtA}
                                             : quenvar::TQueryType{quenvar::qtA, quenvar::qtAAAA, quenvar::qtMX};
    for (auto _ : state) {
        resolver.BuildQuery("pool.quenvar.test", nullptr, 1);
        benchmark::DoNotOptimize(resolver.PendingQuery.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildQuery)->ArgName("types")->Arg(1)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
