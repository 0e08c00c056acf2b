/*
 * Times caseInsensitiveStringHash on one fixed identifier of 23 characters, so the bytes processed
 * are 23 times the iterations.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/Log.h"

// Identifier hashing: bytes per second over typical template identifiers.
static void BM_CaseInsensitiveStringHash(benchmark::State& state) {
    const std::string identifier = "bot__base_baseStation01";
    for (auto _ : state) {
        benchmark::DoNotOptimize(caseInsensitiveStringHash(identifier));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(identifier.size()));
}
BENCHMARK(BM_CaseInsensitiveStringHash);
