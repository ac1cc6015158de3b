// Decoding speed beside libknot: ProcessReply and knot_pkt_parse on the same
// four replies (typical, mixed, large, modern), in one binary and one run,
// with the ratio of their times per reply printed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "IdQuenvar.h"

#ifdef QUENVAR_HAVE_LIBKNOT
extern "C" {
#include <libknot/libknot.h>
}
#endif

namespace {

using quenvar::TBytes;

const char* const ReplyNames[] = {"typical", "mixed", "large", "modern"};

TBytes ReadReply(const std::string& name) {
    std::ifstream file(std::string(QUENVAR_REPLIES_DIR) + "/" + name + ".bin", std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(file), {});
}

// The entries a decoder must find ("section owner type length" per line,
// "qd" for the question); owner and type are compared.
std::vector<std::pair<std::string, int>> ExpectedRecords(const std::string& name) {
    std::ifstream file(std::string(QUENVAR_REPLIES_DIR) + "/" + name + ".expect");
    std::vector<std::pair<std::string, int>> records;
    std::string section, owner;
    int type = 0, length = 0;
    while (file >> section >> owner >> type >> length)
        if (section != "qd") records.emplace_back(owner, type);
    return records;
}

// Whether ProcessReply finds exactly the expected owners and types ("." is
// the root, which the resolver names ""), and decodes the data of every
// record whose type the registry lays out, so that no type is timed as bytes
// it kept without reading them.
bool DecodesAsExpected(const std::string& name, const TBytes& reply) {
    quenvar::TIdQuenvar resolver;
    resolver.ProcessReply(reply, false, true);
    const auto expected = ExpectedRecords(name);
    if (expected.empty() || static_cast<std::size_t>(resolver.Results.Count()) != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& record = resolver.Results.Items(static_cast<int>(i));
        const std::string owner = expected[i].first == "." ? "" : expected[i].first;
        if (record.Name != owner || record.TypeCode != expected[i].second) return false;
        if (!quenvar::LayoutOf(record.TypeCode).empty() && !record.HasDecodedData()) {
            std::fprintf(stderr, "%s: record %zu (TYPE%d) is not decoded\n", name.c_str(), i, record.TypeCode);
            return false;
        }
    }
    return true;
}

void BM_Quenvar(benchmark::State& state, const std::string& name) {
    const TBytes reply = ReadReply(name);
    if (!DecodesAsExpected(name, reply)) {
        state.SkipWithError("ProcessReply does not find what the .expect file lists");
        return;
    }
    quenvar::TIdQuenvar resolver;
    resolver.Header.ID = static_cast<std::uint16_t>(reply[0] << 8 | reply[1]);
    for (auto _ : state) {
        resolver.ProcessReply(reply, true, true);
        benchmark::DoNotOptimize(resolver.Results.Count());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}

#ifdef QUENVAR_HAVE_LIBKNOT
void BM_Knot(benchmark::State& state, const std::string& name) {
    TBytes reply = ReadReply(name);
    const std::size_t expected = ExpectedRecords(name).size();
    for (auto _ : state) {
        knot_pkt_t* packet = knot_pkt_new(reply.data(), static_cast<std::uint16_t>(reply.size()), nullptr);
        const int result = knot_pkt_parse(packet, 0);
        if (result != KNOT_EOK || packet->rrset_count != expected) {
            knot_pkt_free(packet);
            state.SkipWithError("knot_pkt_parse failed on the reply");
            return;
        }
        benchmark::DoNotOptimize(packet->rrset_count);
        knot_pkt_free(packet);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
#endif

// Prints as usual and keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median of them; otherwise the one run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration && !medians_.contains(run.run_name.function_name))
                nanoseconds_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                nanoseconds_[run.run_name.function_name] = run.GetAdjustedCPUTime();
                medians_.insert(run.run_name.function_name);
            }
        }
    }

    void PrintRatios() const {
        std::printf("\n%-8s %14s %14s %8s\n", "reply", "quenvar cpu ns", "libknot cpu ns", "ratio");
        for (const char* name : ReplyNames) {
            const auto ours = nanoseconds_.find(std::string("Quenvar/") + name);
            const auto theirs = nanoseconds_.find(std::string("Knot/") + name);
            if (ours == nanoseconds_.end() || theirs == nanoseconds_.end()) continue;
            std::printf("%-8s %14.0f %14.0f %8.2f\n", name, ours->second, theirs->second, ours->second / theirs->second);
        }
        std::printf("(ratio: ProcessReply CPU time / knot_pkt_parse CPU time; below 1 is faster than libknot)\n");
    }

private:
    std::map<std::string, double> nanoseconds_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* name : ReplyNames) {
        benchmark::RegisterBenchmark((std::string("Quenvar/") + name).c_str(), BM_Quenvar, std::string(name));
#ifdef QUENVAR_HAVE_LIBKNOT
        benchmark::RegisterBenchmark((std::string("Knot/") + name).c_str(), BM_Knot, std::string(name));
#endif
    }
#ifndef QUENVAR_HAVE_LIBKNOT
    std::printf("libknot (libknot-dev) was not found when this was built: no comparison, our times only.\n");
#endif
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
