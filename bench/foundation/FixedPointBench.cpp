/*
 * Times single fixed-point operations on 1024 pseudo-random operands prepared before the loop. The
 * operation is a template argument, so each registered benchmark gets its own instantiation with a
 * direct call. Both templates call operands() first, which also sets the fixed-point constants
 * before anything is timed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/FixedPoint.h"

namespace {

// Operands spread over typical simulation magnitudes (fractions up to a few thousand).
std::vector<fpm> operands() {
    setWorkingFixedPointConstants();
    std::vector<fpm> values(1024);
    // A fixed xorshift seed gives every run the same operands. It must not be zero, because
    // xorshift would then yield only zeros.
    uint64_t state = 88172645463325252ULL;
    for (fpm& value : values) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        value = static_cast<fpm>(state % 40000000) - 20000000;
        if (value == 0) {
            value = 1;
        }
    }
    return values;
}

template <fpm (*Operation)(fpm, fpm)>
void binaryOperation(benchmark::State& state) {
    const std::vector<fpm> values = operands();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Operation(values[i & 1023], values[(i + 1) & 1023] % 100000 + 1));
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

template <fpm (*Operation)(fpm)>
void unaryOperation(benchmark::State& state) {
    const std::vector<fpm> values = operands();
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index at 1024, a power of two, and the remainder keeps the operand's
        // sign.
        benchmark::DoNotOptimize(Operation(values[i & 1023] % 200000));
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

// Operations per second.
BENCHMARK(binaryOperation<fpm_mul>)->Name("BM_FpmMul");
BENCHMARK(binaryOperation<fpm_mulRounded>)->Name("BM_FpmMulRounded");
BENCHMARK(binaryOperation<fpm_div>)->Name("BM_FpmDiv");
BENCHMARK(unaryOperation<fpm_sin>)->Name("BM_FpmSin");
BENCHMARK(unaryOperation<fpm_cos>)->Name("BM_FpmCos");
