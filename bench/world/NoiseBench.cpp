#include <benchmark/benchmark.h>

#include <cstdint>

#include "exports/WorldExports.h"
#include "world/noise/FastNoise.h"
#include "world/noise/FastNoiseLite.h"
#include "world/noise/NoiseGeneratorRegistry.h"

// Noise samples per second (items_per_second) for every noise type, 2-D and 3-D, single
// and fractal with 3 octaves, to hold against the published libraries' speed. Positions
// walk a diagonal so that no two samples hit the same cell pattern.

namespace {

const char* const LITE_NAMES[] = {"OpenSimplex2", "OpenSimplex2S", "Cellular", "Perlin", "ValueCubic", "Value"};
const char* const LEGACY_NAMES[] = {"Value", "ValueFractal", "Perlin",     "PerlinFractal", "Simplex",
                                    "SimplexFractal", "Cellular", "WhiteNoise", "Cubic", "CubicFractal"};

FastNoiseLite liteFor(const benchmark::State& state) {
    FastNoiseLite noise;
    noise.setNoiseType(*FastNoiseLite::noiseTypeFromInt(static_cast<int32_t>(state.range(0))));
    noise.setFractalType(state.range(1) != 0 ? FastNoiseLite::FractalType::FBm : FastNoiseLite::FractalType::None);
    noise.setFractalOctaves(3);
    return noise;
}

void BM_FastNoiseLite2D(benchmark::State& state) {
    FastNoiseLite noise = liteFor(state);
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise.getNoise(x, x * 0.5f + 17.0f));
        x += 1.37f;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(std::string(LITE_NAMES[state.range(0)]) + (state.range(1) != 0 ? " FBm x3" : ""));
}
BENCHMARK(BM_FastNoiseLite2D)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->ArgNames({"type", "fractal"});

void BM_FastNoiseLite3D(benchmark::State& state) {
    FastNoiseLite noise = liteFor(state);
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise.getNoise(x, x * 0.5f + 17.0f, x * -0.25f));
        x += 1.37f;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(std::string(LITE_NAMES[state.range(0)]) + (state.range(1) != 0 ? " FBm x3" : ""));
}
BENCHMARK(BM_FastNoiseLite3D)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->ArgNames({"type", "fractal"});

// Warp steps per second; arg 1 is the fractal form (0 single, 4 progressive, 5 independent).
void BM_FastNoiseLiteDomainWarp2D(benchmark::State& state) {
    FastNoiseLite noise;
    noise.setDomainWarpType(*FastNoiseLite::domainWarpTypeFromInt(static_cast<int32_t>(state.range(0))));
    noise.setFractalType(*FastNoiseLite::fractalTypeFromInt(static_cast<int32_t>(state.range(1))));
    noise.setDomainWarpAmp(30.0f);
    float x = 0;
    for (auto _ : state) {
        float wx = x;
        float wy = x * 0.5f + 17.0f;
        noise.domainWarp(wx, wy);
        benchmark::DoNotOptimize(wx);
        benchmark::DoNotOptimize(wy);
        x += 1.37f;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FastNoiseLiteDomainWarp2D)->ArgsProduct({{0, 1, 2}, {0, 4, 5}})->ArgNames({"warp", "fractal"});

// The fractal noise types (1, 3, 5, 9) sum 3 FBM octaves; the others are single noise.
void BM_FastNoise2D(benchmark::State& state) {
    FastNoise noise;
    noise.setNoiseType(*FastNoise::noiseTypeFromInt(static_cast<int32_t>(state.range(0))));
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise.getNoise(x, x * 0.5f + 17.0f));
        x += 1.37f;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(LEGACY_NAMES[state.range(0)]);
}
BENCHMARK(BM_FastNoise2D)->DenseRange(0, 9)->ArgName("type");

void BM_FastNoise3D(benchmark::State& state) {
    FastNoise noise;
    noise.setNoiseType(*FastNoise::noiseTypeFromInt(static_cast<int32_t>(state.range(0))));
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise.getNoise(x, x * 0.5f + 17.0f, x * -0.25f));
        x += 1.37f;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(LEGACY_NAMES[state.range(0)]);
}
BENCHMARK(BM_FastNoise3D)->DenseRange(0, 9)->ArgName("type");

// A world-layer height sample: fractal gradient perturbation (3 octaves), then Perlin.
void BM_FastNoisePerturbedPerlin2D(benchmark::State& state) {
    FastNoise noise(1892709);
    noise.setNoiseType(FastNoise::NoiseType::Perlin);
    noise.setGradientPerturbAmp(30.0f);
    float x = 0;
    for (auto _ : state) {
        float px = x;
        float py = x * 0.5f + 17.0f;
        noise.gradientPerturbFractal(px, py);
        benchmark::DoNotOptimize(noise.getNoise(px, py));
        x += 1.37f;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FastNoisePerturbedPerlin2D);

}  // namespace

// The noise exports as the host calls them, each thread sampling its own generator:
// samples per second over all threads (1, 2, 4 and 8 threads), against the same samples
// taken straight from a generator object (BM_NoiseScaledDirect). The handle check on
// every sample must not make the threads wait on each other.
namespace {

void BM_NoiseExportScaled(benchmark::State& state) {
    NoiseGeneratorHandle handle = FastNoiseWrapper_createNoiseGenerator();
    const bool threeD = state.range(0) != 0;
    int32_t x = state.thread_index() * 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(threeD ? FastNoiseWrapper_getScaledNoiseXYZ(handle, x, x >> 1, -x, 1 << 20)
                                        : FastNoiseWrapper_getScaledNoiseXY(handle, x, x >> 1, 1 << 20));
        ++x;
    }
    FastNoiseWrapper_destroyNoiseGenerator(handle);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(threeD ? "OpenSimplex2 3-D" : "OpenSimplex2 2-D");
}
BENCHMARK(BM_NoiseExportScaled)->ArgName("3d")->Arg(0)->Arg(1)->ThreadRange(1, 8)->UseRealTime();

void BM_NoiseScaledDirect(benchmark::State& state) {
    FastNoiseLite noise;
    const bool threeD = state.range(0) != 0;
    int32_t x = state.thread_index() * 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(threeD ? scaledNoise(noise, x, x >> 1, -x, 1 << 20) : scaledNoise(noise, x, x >> 1, 1 << 20));
        ++x;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(threeD ? "OpenSimplex2 3-D" : "OpenSimplex2 2-D");
}
BENCHMARK(BM_NoiseScaledDirect)->ArgName("3d")->Arg(0)->Arg(1)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
